#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace tarn::host
{

// What an open editor costs while the audio plays: the process's CPU time per second of played
// audio and, when asked for, the longest time the message thread went without running a short
// timer (a paint or any other message-thread task that long froze the window). Both are taken
// from the moment the given number of seconds has been played until finish(). The short timer
// wakes the message thread 500 times a second, which costs CPU time itself: the CPU time is
// measured without it.
class EditorLoadMeter final : private juce::Timer
{
public:
    struct Result
    {
        double fromSeconds = 0.0;
        double playedSeconds = 0.0; // audio played while measuring
        double cpuSeconds = 0.0; // process CPU time (all threads, user and system) meanwhile
        double longestGapMs = 0.0; // longest time between two timer callbacks meanwhile
        double longestGapEndedAt = 0.0; // seconds of audio played when it ended
        // The most CPU time the message thread spent between two timer callbacks: the longest
        // stretch of work that held the window up, without the time other processes on a busy
        // machine took the core from it.
        double longestBusyMs = 0.0;
        double longestBusyEndedAt = 0.0;
        // The same two within the first second of measuring (what happens first, for example
        // when the output starts to clip there, apart from what goes on afterwards).
        double firstSecondGapMs = 0.0;
        double firstSecondBusyMs = 0.0;
        int timerPeriodMs = 0; // 0 when stalls were not watched

        bool measured() const noexcept { return playedSeconds > 0.0; }
        double cpuMillisecondsPerSecond() const noexcept { return measured() ? cpuSeconds * 1000.0 / playedSeconds : 0.0; }
    };

    static constexpr int stallTimerPeriodMs = 2;
    static constexpr int startTimerPeriodMs = 20;

    EditorLoadMeter (double fromSeconds, bool watchStalls, std::function<double()> secondsPlayed);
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
    double startCpu = 0.0, startPlayed = 0.0, lastCallbackMs = 0.0, lastThreadCpuMs = 0.0;
};

} // namespace tarn::host
