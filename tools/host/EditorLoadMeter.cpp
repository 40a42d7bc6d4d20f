/*
 * Measures what an open editor costs, using a JUCE timer. Until the played-seconds callback
 * reaches the start time, the timer only polls. It then records the process CPU time and the
 * played seconds as a baseline, which finish() subtracts. While stalls are watched, each later
 * callback compares the wall-clock time and the message thread's own CPU time with those at the
 * previous callback and keeps the largest differences. Otherwise the timer stops at the baseline,
 * so it costs nothing while measuring.
 */
#include "EditorLoadMeter.h"

#include <sys/resource.h>

#include <algorithm>
#include <ctime>

namespace tarn::host
{

EditorLoadMeter::EditorLoadMeter (double fromSeconds, bool watchStalls, std::function<double()> played)
    : secondsPlayed (std::move (played))
{
    result.fromSeconds = fromSeconds;
    // 0 here marks that stalls are not watched; timerCallback reads it to stop the timer once
    // measuring has started.
    result.timerPeriodMs = watchStalls ? stallTimerPeriodMs : 0;
    startTimer (watchStalls ? stallTimerPeriodMs : startTimerPeriodMs);
}

EditorLoadMeter::~EditorLoadMeter()
{
    stopTimer();
}

double EditorLoadMeter::processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) * 1e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

namespace
{
// CPU time in milliseconds of the calling thread, which is the message thread when the timer calls
// it.
double threadCpuMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) * 1000.0 + static_cast<double> (t.tv_nsec) * 1e-6;
}
} // namespace

void EditorLoadMeter::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto threadCpu = threadCpuMilliseconds();

    if (! started)
    {
        if (secondsPlayed() < result.fromSeconds)
            return;

        started = true;
        startCpu = processCpuSeconds();
        startPlayed = secondsPlayed();
        lastCallbackMs = now;
        lastThreadCpuMs = threadCpu;
        if (result.timerPeriodMs == 0)
            stopTimer();
        return;
    }

    // Example: with fromSeconds 5, callbacks up to 6 s of played audio also feed the first-second
    // maxima.
    if (secondsPlayed() <= result.fromSeconds + 1.0)
    {
        result.firstSecondGapMs = std::max (result.firstSecondGapMs, now - lastCallbackMs);
        result.firstSecondBusyMs = std::max (result.firstSecondBusyMs, threadCpu - lastThreadCpuMs);
    }
    if (now - lastCallbackMs > result.longestGapMs)
    {
        result.longestGapMs = now - lastCallbackMs;
        result.longestGapEndedAt = secondsPlayed();
    }
    if (threadCpu - lastThreadCpuMs > result.longestBusyMs)
    {
        result.longestBusyMs = threadCpu - lastThreadCpuMs;
        result.longestBusyEndedAt = secondsPlayed();
    }
    lastCallbackMs = now;
    lastThreadCpuMs = threadCpu;
}

EditorLoadMeter::Result EditorLoadMeter::finish()
{
    if (! finished)
    {
        finished = true;
        stopTimer();

        // If the start time was never reached, playedSeconds stays 0 and measured() is false.
        if (started)
        {
            result.cpuSeconds = processCpuSeconds() - startCpu;
            result.playedSeconds = secondsPlayed() - startPlayed;
        }
    }

    return result;
}

} // namespace tarn::host
