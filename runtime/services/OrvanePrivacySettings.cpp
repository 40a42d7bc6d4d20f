#include "OrvanePrivacySettings.h"

#include "PlatformPaths.h"
#include "SafeFileReader.h"
#include "SafeFileWriter.h"
#include "UserLockFile.h"

#include <array>

namespace orvane::dsp
{

namespace
{
constexpr std::array<bool PrivacyFlags::*, 5> everyFlag { &PrivacyFlags::localHubCommunication,
                                                          &PrivacyFlags::productDiscovery,
                                                          &PrivacyFlags::announcements,
                                                          &PrivacyFlags::shareCrashReports,
                                                          &PrivacyFlags::anonymousTelemetry };
} // namespace

OrvanePrivacySettings::OrvanePrivacySettings()
{
    readFile (flags);
}

OrvanePrivacySettings::~OrvanePrivacySettings() = default;

PrivacyFlags OrvanePrivacySettings::getFlags() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return flags;
}

bool OrvanePrivacySettings::setFlags (const PrivacyFlags& newFlags)
{
    // Another process may be between reading and replacing the file: without the lock our
    // replacement could undo its change.
    UserLockFile fileLock;
    const bool locked = lockFile (fileLock);
    bool saved = false;

    {
        const std::lock_guard<std::mutex> lock (mutex);

        for (const auto flag : everyFlag)
            if (newFlags.*flag != flags.*flag)
                unsaved.*flag = true;

        // Other instances may have changed other flags since we read the file.
        auto merged = flags;
        readFile (merged);

        for (const auto flag : everyFlag)
            if (unsaved.*flag)
                merged.*flag = newFlags.*flag;

        flags = merged;

        if (locked && writeFile (flags))
        {
            saved = true;
            unsaved = { false, false, false, false, false };
        }
    }

    fileLock.unlock();
    sendChangeMessage();
    return saved;
}

juce::File OrvanePrivacySettings::getSettingsFile() const
{
    return PlatformPaths::privacyFile();
}

juce::File OrvanePrivacySettings::getLockFile() const
{
    const auto file = getSettingsFile();
    return file.getSiblingFile (file.getFileName() + ".lock");
}

void OrvanePrivacySettings::load()
{
    const std::lock_guard<std::mutex> lock (mutex);
    auto fromFile = flags;

    if (! readFile (fromFile))
        return;

    // Changes not written yet are still this instance's latest choice.
    for (const auto flag : everyFlag)
        if (! (unsaved.*flag))
            flags.*flag = fromFile.*flag;
}

bool OrvanePrivacySettings::save()
{
    UserLockFile fileLock;

    if (! lockFile (fileLock))
        return false;

    const std::lock_guard<std::mutex> lock (mutex);

    if (! writeFile (flags))
        return false;

    unsaved = { false, false, false, false, false };
    return true;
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

bool OrvanePrivacySettings::lockFile (UserLockFile& fileLock) const
{
    getSettingsFile().getParentDirectory().createDirectory();
    return fileLock.lock (getLockFile(), lockTimeoutMs);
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
