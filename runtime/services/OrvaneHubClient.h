#pragma once

#include "OrvanePrivacySettings.h"
#include "ProductRecords.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

namespace orvane::dsp
{

class FileLock;

// What the hub client last learned about the companion application.
struct HubStatus
{
    bool hubConnected = false;
    bool updateAvailable = false;
    juce::String latestVersion;
    juce::String releaseSummary;
    juce::String announcement;
    juce::int64 polledAtMillis = 0;
};

// Talks to the companion application (the hub) through files in a shared folder
// ("Orvane DSP/Hub"): announces the product, watches the hub's heartbeat, reads the hub's
// status for this product and hands over a pending crash report. Everything follows the
// privacy flags and is re-applied whenever they change. Broadcasts a change after every poll.
class OrvaneHubClient : public juce::ChangeBroadcaster,
                        public juce::Timer,
                        public juce::ChangeListener
{
public:
    static constexpr int hubPollIntervalMs = 5000;
    static constexpr juce::int64 hubHeartbeatTimeoutMs = 15000;

    // Status files larger than this are ignored.
    static constexpr std::size_t maximumStatusFileBytes = 64 * 1024;

    // privacySettings must outlive the client.
    OrvaneHubClient (ProductDescriptor descriptor, ChannelIdentity identity,
                     OrvanePrivacySettings* privacySettings, juce::File pendingCrashFile);
    ~OrvaneHubClient() override;

    // Any thread.
    HubStatus getStatus() const;

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void applySettings();
    void poll();
    void writeDiscoveryFile();
    void forwardCrashReport();

    juce::File getHubDirectory() const;
    juce::File getDiscoveryFile() const;
    juce::File getStatusFile() const;
    juce::File getCrashInboxDirectory() const;

    // Whether a heartbeat modified at modifiedAtMillis counts as alive at nowMillis.
    static bool isHeartbeatFresh (juce::int64 modifiedAtMillis, juce::int64 nowMillis) noexcept;

private:
    juce::String productIdText() const;

    // Moves one claimed, checked report into the inbox (see the definition): only the very
    // file claim locks, whose content is given; false when the inbox took nothing and the
    // remaining reports should wait for the next start.
    bool handOver (const FileLock& claim, const juce::File& report, const std::string& content, const juce::File& inbox) const;

    ProductDescriptor descriptor;
    ChannelIdentity channelIdentity;
    OrvanePrivacySettings* privacySettings;
    juce::File pendingCrashFile;
    HubStatus status;
    juce::CriticalSection statusLock;

    // The constructor runs on a host thread, timers and change messages on the message
    // thread: one operation on the hub files at a time.
    std::recursive_mutex operationMutex;

    // Set when the flags are applied with crash-report sharing on; the next tick forwards.
    std::atomic<bool> crashReportDue { false };

    JUCE_DECLARE_NON_COPYABLE (OrvaneHubClient)
};

} // namespace orvane::dsp
