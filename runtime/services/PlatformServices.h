#pragma once

#include "AssetLibrary.h"
#include "OrvaneHubClient.h"
#include "OrvanePrivacySettings.h"
#include "OrvaneSessionLog.h"
#include "ProductRecords.h"

namespace orvane::dsp
{

// The product-independent services one processor owns besides its audio path, built in this
// order and destroyed in reverse: asset library, session log, privacy settings, hub client.
class PlatformServices
{
public:
    PlatformServices (ProductDescriptor descriptor, ChannelIdentity identity);
    ~PlatformServices();

    const ChannelIdentity& getChannelIdentity() const noexcept { return channelIdentity; }
    AssetLibrary& getAssetLibrary() noexcept { return assetLibrary; }
    OrvaneSessionLog& getSessionLog() noexcept { return sessionLog; }
    OrvanePrivacySettings& getPrivacySettings() noexcept { return privacySettings; }
    OrvaneHubClient& getHubClient() noexcept { return hubClient; }

private:
    ProductDescriptor productDescriptor;
    ChannelIdentity channelIdentity;
    AssetLibrary assetLibrary;
    OrvaneSessionLog sessionLog;
    OrvanePrivacySettings privacySettings;
    OrvaneHubClient hubClient;

    JUCE_DECLARE_NON_COPYABLE (PlatformServices)
};

} // namespace orvane::dsp
