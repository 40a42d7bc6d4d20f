/*
 * Builds the services in declaration order, which the hub client needs: it takes the privacy
 * settings by address and the session log's pending crash file, so both exist first.
 */
#include "PlatformServices.h"

namespace orvane::dsp
{

PlatformServices::PlatformServices (ProductDescriptor descriptor, ChannelIdentity identity)
    : productDescriptor (std::move (descriptor)),
      channelIdentity (std::move (identity)),
      assetLibrary (productDescriptor),
      sessionLog (productDescriptor),
      privacySettings(),
      hubClient (productDescriptor, channelIdentity, &privacySettings, sessionLog.getPendingCrashFile())
{
}

PlatformServices::~PlatformServices() = default;

} // namespace orvane::dsp
