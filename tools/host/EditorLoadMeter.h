#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace tarn::host
{

// What an open editor costs while the audio plays: the process's CPU time per second of played
// audio, and the longest time the message thread went without running a short timer (a paint
// or any other message-thread task that long froze the window). Both are taken from the moment
// the given number of seconds has been played until finish().
class EditorLoadMeter final : private juce::Timer
{
public:
    struct Result
    {
        double fromSeconds = 0.0;
        double playedSeconds = 0.0; // audio played while measuring
        double cpuSeconds = 0.0; // process CPU time (all threads, user and system) meanwhile
        double longestGapMs = 0.0; // longest time between two timer callbacks meanwhile
        int timerPeriodMs = 0;

        bool measured() const noexcept { return playedSeconds > 0.0; }
        double cpuMillisecondsPerSecond() const noexcept { return measured() ? cpuSeconds * 1000.0 / playedSeconds : 0.0; }
    };

    static constexpr int timerPeriodMs = 2;

    EditorLoadMeter (double fromSeconds, std::function<double()> secondsPlayed);
    ~EditorLoadMeter() override;

    // Stops measuring; later calls return the same result.
    Result finish();

    // Process CPU time so far, user and system, all threads.
    static double processCpuSeconds();

private:
    void timerCallback() override;

    std::function<double()> secondsPlayed;
    Result result;
    bool started = false, finished = false;
    double startCpu = 0.0, startPlayed = 0.0, lastCallbackMs = 0.0;
};

} // namespace tarn::host
