#include "EditorLoadMeter.h"

#include <sys/resource.h>

#include <algorithm>

namespace tarn::host
{

EditorLoadMeter::EditorLoadMeter (double fromSeconds, std::function<double()> played)
    : secondsPlayed (std::move (played))
{
    result.fromSeconds = fromSeconds;
    result.timerPeriodMs = timerPeriodMs;
    startTimer (timerPeriodMs);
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

void EditorLoadMeter::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (! started)
    {
        if (secondsPlayed() < result.fromSeconds)
            return;

        started = true;
        startCpu = processCpuSeconds();
        startPlayed = secondsPlayed();
        lastCallbackMs = now;
        return;
    }

    result.longestGapMs = std::max (result.longestGapMs, now - lastCallbackMs);
    lastCallbackMs = now;
}

EditorLoadMeter::Result EditorLoadMeter::finish()
{
    if (! finished)
    {
        finished = true;
        stopTimer();

        if (started)
        {
            result.cpuSeconds = processCpuSeconds() - startCpu;
            result.playedSeconds = secondsPlayed() - startPlayed;
        }
    }

    return result;
}

} // namespace tarn::host
