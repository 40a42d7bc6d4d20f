#pragma once

#include <juce_events/juce_events.h>

#include <cstddef>
#include <mutex>

namespace orvane::dsp
{

class UserLockFile;

// The user's consent to the platform's optional services.
struct PrivacyFlags
{
    bool localHubCommunication = true;
    bool productDiscovery = true;
    bool announcements = false;
    bool shareCrashReports = false;
    bool anonymousTelemetry = false;

    bool operator== (const PrivacyFlags&) const = default;
};

// The consent flags, kept in one file shared by every Orvane product ("privacy.json" in
// "Orvane DSP/Platform"). Broadcasts a change message after every store. Instances in several
// processes share the file, so a store re-reads it and applies only this process's changes on
// top, all under a lock that the user's processes take in turns ("privacy.json.lock").
//
// A change is never dropped: one that could not be written is held by the whole process (every
// instance reads it over the file's flags, so a revocation holds at once everywhere in it),
// retried by a timer of an instance until written, and written when the process's last
// instance goes, waiting up to finalLockTimeoutMs there.
class OrvanePrivacySettings : public juce::ChangeBroadcaster,
                              private juce::Timer
{
public:
    // Files larger than this are not privacy files and are ignored.
    static constexpr std::size_t maximumFileBytes = 64 * 1024;

    // A store waits at most this long for another process; retries do not wait at all.
    static constexpr int lockTimeoutMs = 250;

    // The last instance's destruction writes what is still unwritten, waiting this long at most.
    static constexpr int finalLockTimeoutMs = 2000;

    // How often changes not written yet are tried again.
    static constexpr int retryIntervalMs = 500;

    OrvanePrivacySettings();
    ~OrvanePrivacySettings() override;

    // The file's flags as this instance last read them, with the process's unwritten changes
    // over them.
    PrivacyFlags getFlags() const;

    // Stores the flags that differ from getFlags() on top of the file's current content,
    // saves, then sends a change message (also when nothing changed). Returns false when the
    // file could not be written, or not within lockTimeoutMs because another process held the
    // lock; the changes hold in this process anyway and are retried until written.
    bool setFlags (const PrivacyFlags& newFlags);

    // Whether this process holds changes to the flags that are not in the file yet.
    bool hasUnwrittenChanges() const;

    juce::File getLockFile() const;

    juce::File getSettingsFile() const;

    // Reads the file into the flags, as construction does, without resetting them first.
    void load();

private:
    void timerCallback() override;

    // Writes the process's unwritten changes (and whatever the file holds) when the lock can be
    // had within timeoutMs; true when none remain.
    bool writeUnwrittenChanges (int timeoutMs);

    // Re-reads the file, puts the process's changes on top and writes it when locked; true when
    // written. Takes the process's lock over the shared changes.
    bool storeChanges (bool locked);

    // Fills flags from the file when it holds a JSON object; otherwise leaves them.
    bool readFile (PrivacyFlags& flags) const;

    // Creates the file's folder and takes the lock shared with the other processes.
    bool lockFile (UserLockFile& fileLock, int timeoutMs) const;
    bool writeFile (const PrivacyFlags& flags) const;

    // The lock over every instance's unwritten changes in this process.
    static std::mutex& processMutex();

    // Lets tests hold the process's lock and see whether an instance retries.
    friend struct PrivacySettingsTestAccess;

    const juce::File settingsFile;

    // Host calls, timers and the editor reach this from different threads on Linux. Taken after
    // the process-wide lock over the unwritten changes when both are needed.
    mutable std::mutex mutex;

    // The file's flags as last read or written here.
    PrivacyFlags flags;

    JUCE_DECLARE_NON_COPYABLE (OrvanePrivacySettings)
};

} // namespace orvane::dsp
