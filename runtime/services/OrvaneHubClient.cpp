#include "OrvaneHubClient.h"

#include "FileLock.h"
#include "OrvaneSessionLog.h"
#include "PlatformPaths.h"
#include "SafeFileReader.h"
#include "SafeFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace orvane::dsp
{

namespace
{
// A report renamed to this prefix in the diagnostics folder is being copied to the hub.
constexpr const char* claimPrefix = "forwarding-";

// Makes the renames in folder durable.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

OrvaneHubClient::OrvaneHubClient (ProductDescriptor productDescriptor, ChannelIdentity identity,
                                  OrvanePrivacySettings* settings, juce::File crashFile)
    : descriptor (std::move (productDescriptor)),
      channelIdentity (std::move (identity)),
      privacySettings (settings),
      pendingCrashFile (std::move (crashFile))
{
    privacySettings->addChangeListener (this);
    applySettings();
}

OrvaneHubClient::~OrvaneHubClient()
{
    stopTimer();
    privacySettings->removeChangeListener (this);

    // Waits for a poll that another thread may still be running.
    const std::lock_guard<std::recursive_mutex> lock (operationMutex);
}

HubStatus OrvaneHubClient::getStatus() const
{
    const juce::ScopedLock lock (statusLock);
    return status;
}

void OrvaneHubClient::timerCallback()
{
    // The first tick after the flags were applied forwards the crash report, so that reading
    // it never delays the plug-in's creation (a host's scan included); then the polls go on.
    if (crashReportDue.exchange (false))
    {
        forwardCrashReport();
        startTimer (hubPollIntervalMs);
        return;
    }

    poll();
}

void OrvaneHubClient::changeListenerCallback (juce::ChangeBroadcaster*)
{
    applySettings();
}

void OrvaneHubClient::applySettings()
{
    const std::lock_guard<std::recursive_mutex> lock (operationMutex);

    stopTimer();
    const auto flags = privacySettings->getFlags();

    if (flags.localHubCommunication)
    {
        if (flags.productDiscovery)
            writeDiscoveryFile();
        else
            getDiscoveryFile().deleteFile();

        crashReportDue = flags.shareCrashReports;
        poll();
        startTimer (crashReportDue ? 1 : hubPollIntervalMs);
    }
    else
    {
        getDiscoveryFile().deleteFile();
        poll();
    }
}

void OrvaneHubClient::poll()
{
    const std::lock_guard<std::recursive_mutex> lock (operationMutex);

    const auto flags = privacySettings->getFlags();

    HubStatus fresh;
    fresh.polledAtMillis = juce::Time::currentTimeMillis();

    if (flags.localHubCommunication)
    {
        const auto heartbeat = getHubDirectory().getChildFile ("hub-heartbeat.json");

        if (const auto modified = SafeFileReader::modificationTimeMillis (heartbeat))
            fresh.hubConnected = isHeartbeatFresh (*modified, fresh.polledAtMillis);

        juce::var hubStatus;

        switch (SafeFileReader::readJsonObject (getStatusFile(), maximumStatusFileBytes, hubStatus))
        {
            case SafeFileReader::Status::ok:
                fresh.latestVersion = hubStatus.getProperty ("latestVersion", {}).toString();
                fresh.updateAvailable = hubStatus.getProperty ("updateAvailable", false);
                fresh.releaseSummary = hubStatus.getProperty ("releaseSummary", {}).toString();

                if (flags.announcements)
                    fresh.announcement = hubStatus.getProperty ("announcement", {}).toString();

                break;

            case SafeFileReader::Status::rejected:
            {
                // Probably caught mid-write by the hub: keep what the last good read said.
                const juce::ScopedLock statusScope (statusLock);
                fresh.latestVersion = status.latestVersion;
                fresh.updateAvailable = status.updateAvailable;
                fresh.releaseSummary = status.releaseSummary;

                if (flags.announcements)
                    fresh.announcement = status.announcement;

                break;
            }

            case SafeFileReader::Status::missing:
                break;
        }
    }

    {
        const juce::ScopedLock statusScope (statusLock);
        status = fresh;
    }

    sendChangeMessage();
}

void OrvaneHubClient::writeDiscoveryFile()
{
    const std::lock_guard<std::recursive_mutex> lock (operationMutex);

    if (! privacySettings->getFlags().productDiscovery)
        return;

    juce::DynamicObject::Ptr discovery (new juce::DynamicObject());
    discovery->setProperty ("platformRuntime", juce::String::fromUTF8 (channelIdentity.platformRuntime.c_str()));
    discovery->setProperty ("product", productIdText());
    discovery->setProperty ("schemaVersion", 1);
    discovery->setProperty ("version", juce::String::fromUTF8 (descriptor.version.c_str()));

    const auto file = getDiscoveryFile();
    file.getParentDirectory().createDirectory();

    SafeFileWriter::removeStaleTemporaryFiles (file.getParentDirectory(), [name = file.getFileName().toStdString()] (std::string_view candidate) {
        return candidate == name;
    });

    SafeFileWriter::writeText (file, juce::JSON::toString (juce::var (discovery.get()), true, 15));
}

void OrvaneHubClient::forwardCrashReport()
{
    const std::lock_guard<std::recursive_mutex> lock (operationMutex);

    const auto flags = privacySettings->getFlags();

    if (! flags.localHubCommunication || ! flags.shareCrashReports)
        return;

    const auto pending = OrvaneSessionLog::findPendingCrashFiles (pendingCrashFile);

    if (pending.isEmpty())
        return;

    const auto inbox = getCrashInboxDirectory();

    if (inbox.createDirectory().failed())
        return;

    // What copies killed midway left.
    SafeFileWriter::removeStaleTemporaryFiles (inbox, [prefix = descriptor.productId + "-"] (std::string_view name) {
        return name.starts_with (prefix) && name.ends_with (".json");
    });

    const auto diagnostics = pendingCrashFile.getParentDirectory();

    // A report claimed for copying by a forwarder that was killed before it finished may or may
    // not have reached the hub: it is never forwarded again. One still locked is being copied.
    for (const auto& leftover : diagnostics.findChildFiles (juce::File::findFiles, false, claimPrefix + juce::String ("*.json")))
    {
        FileLock claim;

        if (claim.tryLock (leftover))
            leftover.deleteFile();
    }

    for (const auto& file : pending)
    {
        // The claim: instances starting together all see the same reports, and only the one
        // holding a report's lock hands it over. The lock is checked to still be on the file of
        // that name, so a report already handed over is never claimed again.
        FileLock claim;

        if (! claim.tryLock (file))
            continue;

        // Anyone can plant a file there: only our own session log of this product is passed on,
        // read from the locked file itself, whatever its name leads to by now.
        std::string content;

        if (SafeFileReader::readSingleLinkFile (claim.getDescriptor(), OrvaneSessionLog::maximumFileBytes, content) != SafeFileReader::Status::ok
            || ! OrvaneSessionLog::isSessionJson (content, descriptor.productId))
            continue;

        if (! handOver (claim, file, content, inbox))
            return;
    }
}

bool OrvaneHubClient::handOver (const FileLock& claim, const juce::File& report, const std::string& content, const juce::File& inbox) const
{
    // Reports forwarded in the same millisecond, here or by another instance, must not replace
    // one another: a name already taken moves on by a millisecond.
    const auto firstFreeName = [&] (const std::function<NewFileResult (const juce::File&)>& place) {
        const auto now = juce::Time::currentTimeMillis();
        auto result = NewFileResult::alreadyExists;

        for (juce::int64 offset = 0; offset < 1000 && result == NewFileResult::alreadyExists; ++offset)
        {
            const auto target = inbox.getChildFile (productIdText() + "-" + juce::String (now + offset) + ".json");

            if (! target.exists())
                result = place (target);
        }

        return result;
    };

    // Hub files are the owner's alone, like the copies below. Set on the claimed file itself:
    // the report's name may have been swapped for a link since it was checked.
    ::fchmod (claim.getDescriptor(), 0600);

    // One rename, where both folders are on one file system: the report is either still
    // waiting or in the inbox, whenever the process dies, so it is forwarded exactly once.
    juce::File movedTo;
    const auto moved = firstFreeName ([&] (const juce::File& target) {
        movedTo = target;
        return SafeFileWriter::moveToNewName (report, target);
    });

    if (moved == NewFileResult::created)
    {
        // A swapped name moved something else: it goes back, and never stays in the inbox.
        if (! claim.isLockedFileAt (movedTo))
        {
            if (SafeFileWriter::moveToNewName (movedTo, report) != NewFileResult::created)
                ::unlink (movedTo.getFullPathName().toRawUTF8());

            return true;
        }

        syncFolder (inbox);
        syncFolder (report.getParentDirectory());
        return true;
    }

    // Otherwise a copy, at most once: the report is first renamed to a claimed name (kept
    // locked, and durable before any byte is copied); a claimed report is never forwarded
    // again, even when the copy did not finish. A report that cannot be renamed (a read-only
    // folder) is not forwarded at all, so it can never be forwarded twice; it waits.
    const auto claimed = report.getSiblingFile (claimPrefix + report.getFileName());

    if (SafeFileWriter::moveToNewName (report, claimed) != NewFileResult::created)
        return true;

    if (! claim.isLockedFileAt (claimed))
    {
        SafeFileWriter::moveToNewName (claimed, report);
        return true;
    }

    syncFolder (report.getParentDirectory());

    // The copy is what was read from the locked file, never what a name leads to.
    const auto copied = firstFreeName ([&] (const juce::File& target) {
        return SafeFileWriter::createOwnerOnly (target, content.data(), content.size());
    });

    if (copied != NewFileResult::created)
    {
        // Nothing reached the hub: the report waits again for the next start, under a free name
        // if another session's report has taken its own meanwhile.
        OrvaneSessionLog::moveToFreePendingName (claimed, report, {});
        return false;
    }

    if (claim.isLockedFileAt (claimed))
        claimed.deleteFile();

    return true;
}

juce::File OrvaneHubClient::getHubDirectory() const
{
    return PlatformPaths::hubDirectory();
}

juce::File OrvaneHubClient::getDiscoveryFile() const
{
    return getHubDirectory().getChildFile ("Products").getChildFile (productIdText() + ".json");
}

juce::File OrvaneHubClient::getStatusFile() const
{
    return getHubDirectory().getChildFile ("Status").getChildFile (productIdText() + ".json");
}

juce::File OrvaneHubClient::getCrashInboxDirectory() const
{
    return getHubDirectory().getChildFile ("Inbox").getChildFile ("CrashReports");
}

bool OrvaneHubClient::isHeartbeatFresh (juce::int64 modifiedAtMillis, juce::int64 nowMillis) noexcept
{
    const auto age = nowMillis - modifiedAtMillis;
    return age >= 0 && age < hubHeartbeatTimeoutMs;
}

juce::String OrvaneHubClient::productIdText() const
{
    return juce::String::fromUTF8 (descriptor.productId.c_str());
}

} // namespace orvane::dsp
