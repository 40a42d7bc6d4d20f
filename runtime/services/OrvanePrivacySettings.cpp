#include "OrvanePrivacySettings.h"

#include "PlatformPaths.h"
#include "SafeFileReader.h"
#include "SafeFileWriter.h"
#include "UserLockFile.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace orvane::dsp
{

namespace
{
constexpr std::array<bool PrivacyFlags::*, 5> everyFlag { &PrivacyFlags::localHubCommunication,
                                                          &PrivacyFlags::productDiscovery,
                                                          &PrivacyFlags::announcements,
                                                          &PrivacyFlags::shareCrashReports,
                                                          &PrivacyFlags::anonymousTelemetry };

constexpr PrivacyFlags noFlags { false, false, false, false, false };

// The changes this process made to one privacy file that are not in it yet, and the instances
// that read that file.
struct UnwrittenChanges
{
    PrivacyFlags values;
    PrivacyFlags changed = noFlags; // set means changed
    std::vector<OrvanePrivacySettings*> instances;

    bool any() const { return ! (changed == noFlags); }

    PrivacyFlags over (PrivacyFlags base) const
    {
        for (const auto flag : everyFlag)
            if (changed.*flag)
                base.*flag = values.*flag;

        return base;
    }
};

struct ProcessChanges
{
    std::mutex mutex;
    std::map<juce::String, UnwrittenChanges> byFile;
};

// Goes with the module's other statics: hosts destroy their instances before they unload the
// module, and nothing of it may stay behind an unload.
ProcessChanges& processChanges()
{
    static ProcessChanges changes;
    return changes;
}
} // namespace

OrvanePrivacySettings::OrvanePrivacySettings()
    : settingsFile (PlatformPaths::privacyFile())
{
    readFile (flags);

    auto& shared = processChanges();
    const std::lock_guard<std::mutex> sharedLock (shared.mutex);
    auto& changes = shared.byFile[settingsFile.getFullPathName()];
    changes.instances.push_back (this);

    // Left by instances that went before their changes could be written.
    if (changes.any())
        startTimer (retryIntervalMs);
}

OrvanePrivacySettings::~OrvanePrivacySettings()
{
    {
        auto& shared = processChanges();
        const std::lock_guard<std::mutex> sharedLock (shared.mutex);
        const auto entry = shared.byFile.find (settingsFile.getFullPathName());
        auto& changes = entry->second;

        // Out of the list before the timer stops: an instance going on another thread hands the
        // retry only to instances that stay, never to this one.
        std::erase (changes.instances, this);
        stopTimer();

        if (! changes.any())
        {
            if (changes.instances.empty())
                shared.byFile.erase (entry);

            return;
        }

        // Another instance of the process goes on trying.
        if (! changes.instances.empty())
        {
            changes.instances.front()->startTimer (retryIntervalMs);
            return;
        }
    }

    // The process's last instance: the last chance to write them.
    writeUnwrittenChanges (finalLockTimeoutMs);
}

std::mutex& OrvanePrivacySettings::processMutex()
{
    return processChanges().mutex;
}

PrivacyFlags OrvanePrivacySettings::getFlags() const
{
    auto& shared = processChanges();
    const std::lock_guard<std::mutex> sharedLock (shared.mutex);
    const std::lock_guard<std::mutex> lock (mutex);
    return shared.byFile[settingsFile.getFullPathName()].over (flags);
}

bool OrvanePrivacySettings::hasUnwrittenChanges() const
{
    auto& shared = processChanges();
    const std::lock_guard<std::mutex> sharedLock (shared.mutex);
    return shared.byFile[settingsFile.getFullPathName()].any();
}

bool OrvanePrivacySettings::setFlags (const PrivacyFlags& newFlags)
{
    // Another process may be between reading and replacing the file: without the lock our
    // replacement could undo its change.
    UserLockFile fileLock;
    const bool locked = lockFile (fileLock, lockTimeoutMs);

    {
        auto& shared = processChanges();
        const std::lock_guard<std::mutex> sharedLock (shared.mutex);
        const std::lock_guard<std::mutex> lock (mutex);
        auto& changes = shared.byFile[settingsFile.getFullPathName()];
        const auto current = changes.over (flags);

        for (const auto flag : everyFlag)
        {
            if (newFlags.*flag != current.*flag)
            {
                changes.changed.*flag = true;
                changes.values.*flag = newFlags.*flag;
            }
        }
    }

    const bool saved = storeChanges (locked);
    fileLock.unlock();

    if (! saved && ! isTimerRunning())
        startTimer (retryIntervalMs);

    sendChangeMessage();
    return saved;
}

void OrvanePrivacySettings::timerCallback()
{
    if (! hasUnwrittenChanges())
    {
        stopTimer();
        return;
    }

    const auto before = getFlags();

    // The message thread never waits for another process here: a held lock is tried again at
    // the next tick.
    if (writeUnwrittenChanges (0))
        stopTimer();

    // Changes of other processes read on the way.
    if (getFlags() != before)
        sendChangeMessage();
}

bool OrvanePrivacySettings::writeUnwrittenChanges (int timeoutMs)
{
    UserLockFile fileLock;

    if (! lockFile (fileLock, timeoutMs))
        return false;

    return storeChanges (true);
}

bool OrvanePrivacySettings::storeChanges (bool locked)
{
    auto& shared = processChanges();
    const std::lock_guard<std::mutex> sharedLock (shared.mutex);
    auto& changes = shared.byFile[settingsFile.getFullPathName()];

    PrivacyFlags fromFile;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        fromFile = flags;
    }

    // Other processes may have changed other flags since we read the file.
    const bool read = readFile (fromFile);
    const auto merged = changes.over (fromFile);
    const bool written = locked && writeFile (merged);

    if (written)
        changes.changed = noFlags;

    // Every instance of the process learns what the file holds now.
    const auto stored = written ? merged : fromFile;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        flags = stored;
    }

    if (written || read)
    {
        for (auto* instance : changes.instances)
        {
            if (instance != this)
            {
                const std::lock_guard<std::mutex> lock (instance->mutex);
                instance->flags = stored;
            }
        }
    }

    return written;
}

juce::File OrvanePrivacySettings::getSettingsFile() const
{
    return settingsFile;
}

juce::File OrvanePrivacySettings::getLockFile() const
{
    const auto file = getSettingsFile();
    return file.getSiblingFile (file.getFileName() + ".lock");
}

void OrvanePrivacySettings::load()
{
    auto& shared = processChanges();
    const std::lock_guard<std::mutex> sharedLock (shared.mutex);
    const std::lock_guard<std::mutex> lock (mutex);

    // Unusable content leaves the flags; changes not written yet stay over them either way.
    auto fromFile = flags;

    if (readFile (fromFile))
        flags = fromFile;
}

bool OrvanePrivacySettings::readFile (PrivacyFlags& target) const
{
    juce::var object;

    if (SafeFileReader::readJsonObject (getSettingsFile(), maximumFileBytes, object) != SafeFileReader::Status::ok)
        return false;

    // A missing key reads as false, also for the flags whose default is true.
    target.localHubCommunication = object.getProperty ("localHubCommunication", false);
    target.productDiscovery = object.getProperty ("productDiscovery", false);
    target.announcements = object.getProperty ("announcements", false);
    target.shareCrashReports = object.getProperty ("shareCrashReports", false);
    target.anonymousTelemetry = object.getProperty ("anonymousTelemetry", false);
    return true;
}

bool OrvanePrivacySettings::lockFile (UserLockFile& fileLock, int timeoutMs) const
{
    getSettingsFile().getParentDirectory().createDirectory();
    return fileLock.lock (getLockFile(), timeoutMs);
}

bool OrvanePrivacySettings::writeFile (const PrivacyFlags& source) const
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    object->setProperty ("anonymousTelemetry", source.anonymousTelemetry);
    object->setProperty ("announcements", source.announcements);
    object->setProperty ("localHubCommunication", source.localHubCommunication);
    object->setProperty ("productDiscovery", source.productDiscovery);
    object->setProperty ("shareCrashReports", source.shareCrashReports);
    object->setProperty ("schemaVersion", 1);

    const auto file = getSettingsFile();

    // What writes killed midway left beside the file.
    SafeFileWriter::removeStaleTemporaryFiles (file.getParentDirectory(), [name = file.getFileName().toStdString()] (std::string_view candidate) {
        return candidate == name;
    });

    return SafeFileWriter::writeText (file, juce::JSON::toString (juce::var (object.get()), true, 15));
}

} // namespace orvane::dsp
