#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace orvane::dsp
{

// The editor's per-user settings: the finish and the user's artwork of the hardware panel, kept
// in JUCE's XML properties format in ~/OrvaneDSP/OrvaneDSP-Tarn.settings on Linux and shared by
// every Tarn of that user. One object serves every editor of the process. Message thread only.
//
// JUCE's PropertiesFile opens its file with a blocking open and waits for its process lock
// without a time limit, so the file is read and written here instead: read like every file from
// the user's folders (a regular file only, never blocking, size-capped), replaced whole through
// a temporary file, under a lock of that user beside it. The lock is waited for only briefly: a
// change made while it cannot be had takes effect in this process at once and is written at the
// next chance (a later change, a retry timer, an editor opening, the end of the process).
//
// The retry timer lives only as long as the message loop that runs it: the last plug-in
// instance shuts JUCE down and takes it along, and the next change or opening that finds the
// lock taken starts a new one on the new loop.
class EditorSettingsFile
{
public:
    // Stored finish: integer text, 0 to 2.
    static constexpr const char* finishKey = "finish";
    // Full path of the last appearance-pack manifest loaded. The single artwork files are
    // stored under the keys of UserArtwork::settingsKeys.
    static constexpr const char* manifestPathKey = "manifestPath";

    // The longest a change waits for another process to release the lock.
    static constexpr int lockWaitMilliseconds = 250;
    // How often a change that found the lock taken is tried again.
    static constexpr int retryMilliseconds = 250;
    // The longest the write at the end of the process waits: many processes ending at once
    // take the lock in turns, and this is the last chance for their changes.
    static constexpr int exitLockWaitMilliseconds = 2000;
    // A handful of keys and paths; a larger file is treated as damaged.
    static constexpr std::size_t maximumFileBytes = 64 * 1024;

    // The framework's options for this file; they name where it is.
    static void makeSettingsOptions (juce::PropertiesFile::Options& options);

    // The process-wide settings, created on first use and kept until the process ends.
    static EditorSettingsFile& get();

    // Settings kept in the given file. Nothing is read before reload.
    explicit EditorSettingsFile (const juce::File& file);

    // Writes what is still unwritten when the lock can be had within exitLockWaitMilliseconds.
    ~EditorSettingsFile();

    const juce::File& getFile() const noexcept { return file; }
    juce::File getLockFile() const;

    // The values this process knows: as last read, with its own changes applied.
    juce::String getValue (const juce::String& key, const juce::String& defaultValue = {}) const;
    int getIntValue (const juce::String& key, int defaultValue = 0) const;

    // Reads the file again, so values another process wrote since are picked up; what cannot be
    // read (missing, damaged, not a regular file, too large) leaves the known values. Changes
    // of this process that are still unwritten stay applied.
    void reload();

    // Changes recorded by update, applied and written in order.
    class Changes
    {
    public:
        void setValue (const juce::String& key, const juce::var& value);
        void removeValue (const juce::String& key);

    private:
        friend class EditorSettingsFile;
        struct Change
        {
            juce::String key;
            std::optional<juce::String> value; // none: removed
        };
        std::vector<Change> list;
    };

    // Applies the changes at once, then re-reads the file and writes it with them under the
    // lock, so processes do not drop each other's keys. The file is written even when nothing
    // changed, so a damaged one is replaced by a sound one. Write failures are not reported;
    // the changes stay unwritten and are tried again.
    void update (const std::function<void (Changes&)>& edit);
    void store (const juce::String& key, const juce::var& value);
    void remove (const juce::String& key);

    bool hasUnwrittenChanges() const noexcept { return ! unwritten.empty(); }

    // Tries to write the unwritten changes now, waiting for the lock at most the given time.
    // True when nothing is left unwritten.
    bool writeUnwrittenChanges (int maximumLockWaitMilliseconds);

private:
    class RetryTimer;
    // The tests' support code drops what the process-wide settings know between tests.
    friend struct EditorSettingsFileTestAccess;

    enum class Outcome
    {
        written,
        lockNotAvailable,
        notWritten
    };

    void retry();
    void stopRetrying();
    Outcome writeUnderLock (int maximumLockWaitMilliseconds);
    void readKeepingKnownValues();
    void applyUnwritten();
    void retryWhenLockNotAvailable (Outcome outcome);

    const juce::File file;
    juce::PropertySet values;
    std::vector<Changes::Change> unwritten;
    RetryTimer* retryTimer = nullptr; // owned; deleted by JUCE at its shutdown or by this object

    JUCE_DECLARE_NON_COPYABLE (EditorSettingsFile)
};

} // namespace orvane::dsp
