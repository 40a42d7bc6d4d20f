/*
 * Runs the platform services end to end in one temporary home. Before construction it plants a
 * crashed earlier session and consent to share crash reports. It then checks what construction
 * exposes, and that the recovered crash reaches the hub inbox once the message loop runs. Finally
 * it checks what teardown leaves behind. The order matters: the pending crash file must exist
 * before messages are delivered, and last-session.json appears only when the services are
 * destroyed.
 */
#include "MessageLoop.h"
#include "ServicesTestSupport.h"

#include "PlatformServices.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orvane::dsp;
using namespace tarn::test;

namespace
{

TEST (PlatformServicesTest, BuildsAndTearsDownTheServicesInOrder)
{
    TemporaryHome home;
    const auto diagnostics = diagnosticsFolder (home);
    const auto inbox = hubFolder (home) / "Inbox" / "CrashReports";

    // A session of an earlier host that crashed, and consent to share crash reports.
    writeBytes (diagnostics / "session-0-deadbeef.live", crashedSessionJson());
    writeBytes (vendorFolder (home) / "Platform" / "privacy.json",
                "{\"localHubCommunication\":true,\"productDiscovery\":true,\"shareCrashReports\":true}");

    auto services = std::make_unique<PlatformServices> (tarnDescriptor(), tarnIdentity());

    EXPECT_EQ (services->getChannelIdentity(), tarnIdentity());
    EXPECT_EQ (services->getAssetLibrary().getStatusLabel(), "Vector fallback");
    EXPECT_TRUE (services->getPrivacySettings().getFlags().shareCrashReports);
    // The hub client's timer is what later moves the pending crash into the inbox, so it must
    // already run straight after construction.
    EXPECT_TRUE (services->getHubClient().isTimerRunning());

    // The session log recovered the crash; the hub client forwards it once messages run.
    EXPECT_TRUE (std::filesystem::exists (diagnostics / "pending-crash.json"));
    tarn::test::runMessageLoopFor (50);
    std::vector<std::filesystem::path> reports;

    for (const auto& entry : std::filesystem::directory_iterator (inbox))
        reports.push_back (entry.path());

    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (readBytes (reports.front()), crashedSessionJson());
    EXPECT_FALSE (std::filesystem::exists (diagnostics / "pending-crash.json"));
    // One live file remains, the one this running session holds; the planted crashed session has
    // become the pending report and then an inbox entry.
    EXPECT_EQ (liveFileNames (diagnostics).size(), 1u);

    services->getSessionLog().log (SessionEventType::preset, "load Wide");
    services.reset();

    EXPECT_TRUE (liveFileNames (diagnostics).empty());
    const auto last = parseJson (readBytes (diagnostics / "last-session.json"));
    const auto* events = last.getProperty ("events", {}).getArray();
    ASSERT_NE (events, nullptr);
    // Three events: session_start, the preset load logged just above, and session_end written
    // during reset.
    ASSERT_EQ (events->size(), 3);
    EXPECT_EQ ((*events)[1].getProperty ("detail", {}).toString(), "load Wide");
    EXPECT_EQ (events->getLast().getProperty ("type", {}).toString(), "session_end");
    EXPECT_TRUE (std::filesystem::exists (hubFolder (home) / "Products" / "tarn.json"));
}

} // namespace
