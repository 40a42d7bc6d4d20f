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
// processes share the file, so a store re-reads it and applies only this instance's changes on
// top, all under a lock that the user's processes take in turns ("privacy.json.lock").
class OrvanePrivacySettings : public juce::ChangeBroadcaster
{
public:
    // Files larger than this are not privacy files and are ignored.
    static constexpr std::size_t maximumFileBytes = 64 * 1024;

    // Stores run on the message thread: never wait longer than this for another process.
    static constexpr int lockTimeoutMs = 250;

    OrvanePrivacySettings();
    ~OrvanePrivacySettings() override;

    PrivacyFlags getFlags() const;

    // Stores the flags that differ from this instance's current ones on top of the file's
    // current content, saves, then sends a change message (also when nothing changed).
    // Returns false when the file could not be written, or not within lockTimeoutMs because
    // another process held the lock; the flags are stored in memory anyway, and the changes
    // not written go into the file with this instance's next store.
    bool setFlags (const PrivacyFlags& newFlags);

    juce::File getLockFile() const;

    juce::File getSettingsFile() const;

    // Reads the file into the flags, as construction does, without resetting them first.
    void load();

    // Writes the current flags; false when the file could not be written.
    bool save();

private:
    // Fills flags from the file when it holds a JSON object; otherwise leaves them.
    bool readFile (PrivacyFlags& flags) const;

    // Creates the file's folder and takes the lock shared with the other processes.
    bool lockFile (UserLockFile& fileLock) const;
    bool writeFile (const PrivacyFlags& flags) const;

    // Host calls, timers and the editor reach this from different threads on Linux.
    mutable std::mutex mutex;
    PrivacyFlags flags;

    // The flags this instance changed that are not in the file yet (set means changed).
    PrivacyFlags unsaved { false, false, false, false, false };

    JUCE_DECLARE_NON_COPYABLE (OrvanePrivacySettings)
};

} // namespace orvane::dsp
