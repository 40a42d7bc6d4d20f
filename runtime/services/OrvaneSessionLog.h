#pragma once

#include "ProductRecords.h"
#include "SessionEventType.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>
#include <mutex>

namespace orvane::dsp
{

// A small diagnostic record of one instance's session: the latest 96 events, written as one
// line of JSON to a live file every five seconds. A clean shutdown renames the live file to
// "last-session.json"; a live file left behind by another process becomes "pending-crash.json".
class OrvaneSessionLog : private juce::Timer
{
public:
    static constexpr int sessionEventCapacity = 96;
    static constexpr int maximumDetailCharacters = 160;

    explicit OrvaneSessionLog (ProductDescriptor descriptor);
    ~OrvaneSessionLog() override;

    // Waits for the lock. Not for the audio thread.
    void log (int type, const juce::String& detail);

    // Appends only when the lock is free; otherwise drops the event. Never waits and never
    // allocates: safe on the audio thread. detail is UTF-8.
    void tryLog (int type, const char* detail) noexcept;

    void flush();

    juce::File getDiagnosticsDirectory() const;
    juce::File getPendingCrashFile() const;
    juce::String getSessionJson() const;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (OrvaneSessionLog)
};

} // namespace orvane::dsp
