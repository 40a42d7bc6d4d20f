#pragma once

#include "FileLock.h"
#include "ProductRecords.h"
#include "SessionEventType.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace orvane::dsp
{

// A small diagnostic record of one instance's session: the latest 96 events, written as one
// line of JSON to a live file every five seconds. A clean shutdown renames the live file to
// "last-session.json"; a live file left behind by a session that did not end cleanly becomes a
// pending crash report: "pending-crash.json", or "pending-crash-<session>.json" when that one
// is still waiting, so that no crashed session is lost before it is forwarded.
class OrvaneSessionLog : private juce::Timer
{
public:
    static constexpr int sessionEventCapacity = 96;
    static constexpr int maximumDetailCharacters = 160;

    // A full ring of the longest details, escaped as JUCE writes them, stays near 100 KB.
    static constexpr std::size_t maximumFileBytes = 256 * 1024;

    // Reports nobody forwards (sharing is off by default) would pile up for ever: beyond this
    // many the oldest go, and the new session logs how many, also in getDroppedReportsFile(),
    // which outlives the session (a host's scan instance ends at once and the next clean end
    // replaces its last session).
    static constexpr int maximumPendingCrashReports = 100;

    // Waiting for another process's dropped-reports event is bounded; past it the event is kept
    // in the session only.
    static constexpr int droppedReportsLockTimeoutMs = 1000;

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

    // "dropped-crash-reports.json" beside the sessions: the latest 96 "Dropped N older crash
    // reports" events of every session, in the session file's format.
    juce::File getDroppedReportsFile() const;
    juce::String getSessionJson() const;

    // Whether text is a session file of the given product as this class writes it, so that
    // nothing else is ever passed on as a crash report.
    static bool isSessionJson (std::string_view text, const std::string& productId);

    // Every pending crash report beside pendingCrashFile ("pending-crash.json" and the
    // "pending-crash-*.json" of further crashed sessions), oldest first.
    static juce::Array<juce::File> findPendingCrashFiles (const juce::File& pendingCrashFile);

    // Moves report in one rename to the first free name of a pending crash report: preferred,
    // else "pending-crash-<tag>.json" beside it, else such a name with a random suffix. Never
    // replaces a report that is there; false when no name could be had.
    static bool moveToFreePendingName (const juce::File& report, const juce::File& preferred, const juce::String& tag);

private:
    // One ring entry. The detail lives inside the entry (zero-terminated valid UTF-8, at most
    // 160 code points of up to four bytes), so appending never allocates.
    struct SessionEvent
    {
        juce::int64 time = 0;
        int type = 0;
        std::array<char, maximumDetailCharacters * 4 + 1> detail {};
    };

    void timerCallback() override;

    void appendEvent (int type, const char* detail) noexcept;
    juce::String createSessionJson() const;
    // Returns how many of the oldest pending reports were dropped to keep the limit.
    int recoverStaleSessions();
    void keepAsPendingCrash (const juce::File& staleLiveFile) const;
    void keepDroppedReportsEvent (const std::string& detail) const;
    int dropOldestPendingCrashes() const;
    static bool endedCleanly (const juce::File& sessionFile);
    static const char* sessionEventTypeName (int type) noexcept;

    ProductDescriptor productDescriptor;
    juce::File liveFile;
    juce::File pendingCrashFile;
    std::array<SessionEvent, sessionEventCapacity> events {};
    std::uint64_t writeIndex = 0;
    std::uint64_t eventCount = 0;
    mutable std::mutex mutex;

    // Serialises writers of the live file; held while the file and its lock are replaced.
    std::mutex fileMutex;

    // Held on the live file for the session's life: it tells other sessions this file is not
    // a crash.
    FileLock liveFileLock;

    // Lets tests hold the ring's lock to show that tryLog gives way.
    friend struct SessionLogTestAccess;

    JUCE_DECLARE_NON_COPYABLE (OrvaneSessionLog)
};

} // namespace orvane::dsp
