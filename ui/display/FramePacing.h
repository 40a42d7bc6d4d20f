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

    // A frame's work, from its blank to the end of its painting, in seconds.
    void framePainted (double workSeconds, double refreshPeriodSeconds) noexcept
    {
        skipNext = workSeconds > busiestShare * refreshPeriodSeconds;
    }

private:
    static constexpr double busiestShare = 0.75;
    bool skipNext = false;
};

} // namespace orvane::dsp::ui
