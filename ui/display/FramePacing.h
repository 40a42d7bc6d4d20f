#pragma once

namespace orvane::dsp::ui
{

// Leaves the message thread a turn when frames take most of a refresh period. The framework calls
// a timer again at once when its callback outlasted the period, and drains the plug-in's messages
// in one go: frames that take as long as the refresh would run back to back, and the host's own
// messages (the rest of its interface) would wait all that time. After a frame that took most of
// a period one vertical blank is let pass, never two in a row; cheaper frames go at every blank.
class FramePacing
{
public:
    // At a vertical blank: whether a frame may start.
    bool mayStartFrame() noexcept
    {
        const auto skip = skipNext;
        skipNext = false;
        return ! skip;
    }

    // A blank's work, from the blank to the end of its painting, in seconds: the display's frame,
    // or a change drawn in a blank of its own.
    void framePainted (double workSeconds, double refreshPeriodSeconds, bool displayFrame) noexcept
    {
        if (displayFrame)
            lastWorkSeconds = workSeconds;
        periodSeconds = refreshPeriodSeconds;
        skipNext = workSeconds > busiestShare * refreshPeriodSeconds;
    }

    // Whether a display frame like the last one, with extraSeconds more work, would take most of a
    // refresh period: a change that costs that much is better drawn in a blank of its own.
    bool wouldCrowd (double extraSeconds) const noexcept { return lastWorkSeconds + extraSeconds > busiestShare * periodSeconds; }

private:
    static constexpr double busiestShare = 0.75;
    bool skipNext = false;
    double lastWorkSeconds = 0.0, periodSeconds = 0.01;
};

} // namespace orvane::dsp::ui
