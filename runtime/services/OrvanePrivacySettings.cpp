#include "OrvanePrivacySettings.h"

#include "PlatformPaths.h"
#include "SafeFileReader.h"
#include "SafeFileWriter.h"

namespace orvane::dsp
{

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
    bool saved = false;

    {
        const std::lock_guard<std::mutex> lock (mutex);

        // Another instance may have changed other flags since we read the file.
        auto merged = flags;
        readFile (merged);

        const auto takeChange = [this, &newFlags, &merged] (bool PrivacyFlags::*flag) {
            if (newFlags.*flag != flags.*flag)
                merged.*flag = newFlags.*flag;
        };

        takeChange (&PrivacyFlags::localHubCommunication);
        takeChange (&PrivacyFlags::productDiscovery);
        takeChange (&PrivacyFlags::announcements);
        takeChange (&PrivacyFlags::shareCrashReports);
        takeChange (&PrivacyFlags::anonymousTelemetry);

        flags = merged;
        saved = writeFile (flags);
    }

    sendChangeMessage();
    return saved;
}

juce::File OrvanePrivacySettings::getSettingsFile() const
{
    return PlatformPaths::privacyFile();
}

void OrvanePrivacySettings::load()
{
    const std::lock_guard<std::mutex> lock (mutex);
    readFile (flags);
}

bool OrvanePrivacySettings::save()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return writeFile (flags);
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
    file.getParentDirectory().createDirectory();

    return SafeFileWriter::writeText (file, juce::JSON::toString (juce::var (object.get()), true, 15));
}

} // namespace orvane::dsp
