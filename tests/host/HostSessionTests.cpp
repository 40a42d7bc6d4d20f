// The diagnostics session files of the built plug-in, seen from hosts: the live file while an
// instance runs, "last-session.json" after a clean shutdown and "pending-crash.json" after a host
// was killed.
#include "ChildProcess.h"
#include "HostedPlugin.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using tarn::host::HostedPlugin;

// Both paths come from build definitions: the plug-in bundle and the tarn-host tool.
const juce::File bundle { juce::String (TARN_PLUGIN_BUNDLE) };
const std::string hostTool { TARN_HOST_TOOL };

// Generous: only a hung child ever waits this long.
constexpr int childTimeoutMs = 120000;

// Returns null after a non-fatal failure. Callers must ASSERT_NE before using the result.
std::unique_ptr<HostedPlugin> loadTarn()
{
    juce::String error;
    auto plugin = HostedPlugin::load (bundle, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

struct SessionEvent
{
    juce::String type;
    juce::String detail;
};

// Yields an empty list when the file does not parse or has no "events" array. A missing "type" or
// "detail" becomes an empty string.
std::vector<SessionEvent> eventsIn (const juce::File& sessionFile)
{
    std::vector<SessionEvent> events;
    const auto json = juce::JSON::parse (sessionFile.loadFileAsString());

    if (auto* list = json["events"].getArray())
        for (const auto& event : *list)
            events.push_back ({ event["type"].toString(), event["detail"].toString() });

    return events;
}

class HostSessionTest : public ::testing::Test
{
protected:
    // Inside the temporary home's application data directory, so tests never see each other's
    // session files.
    juce::File diagnostics() const
    {
        return juce::File (home.applicationDataDirectory().string()).getChildFile ("Orvane DSP/Tarn/Diagnostics");
    }

    // Searches only this folder, not subfolders. Passing a pattern with a process ID narrows the
    // search to one process's files.
    juce::Array<juce::File> liveFiles (const juce::String& pattern = "session-*.live") const
    {
        return diagnostics().findChildFiles (juce::File::findFiles, false, pattern);
    }

    juce::File pendingCrash() const { return diagnostics().getChildFile ("pending-crash.json"); }
    juce::File lastSession() const { return diagnostics().getChildFile ("last-session.json"); }

    // Starts tarn-host holding one instance, and waits until it is up.
    void startHoldingHost (tarn::test::ChildProcess& child)
    {
        // Runs the tool's "hold" mode, which keeps one instance loaded.
        ASSERT_TRUE (child.start (hostTool, { "hold", "--plugin", bundle.getFullPathName().toStdString() }));
        const auto line = child.readLine (childTimeoutMs);
        ASSERT_TRUE (line.has_value()) << "the host never became ready";
        // The child's first output line must be exactly "ready"; only then are its session files
        // inspected.
        ASSERT_EQ (*line, "ready");
    }

    tarn::test::TemporaryHome home;
};

TEST_F (HostSessionTest, AnInstanceKeepsALiveFileUntilItEndsCleanly)
{
    {
        auto plugin = loadTarn();
        ASSERT_NE (plugin, nullptr);
        // Preparing makes the instance log the sample rate and block size that the "host" event
        // checked below holds.
        plugin->prepare (48000.0, 256);

        const auto live = liveFiles();
        ASSERT_EQ (live.size(), 1);

        // The name is "session-", this test process's ID (the instance runs in-process), a dash,
        // eight lowercase hex digits, then ".live".
        const std::regex name ("session-" + std::to_string (::getpid()) + "-[0-9a-f]{8}\\.live");
        EXPECT_TRUE (std::regex_match (live[0].getFileName().toStdString(), name)) << live[0].getFileName();

        const auto events = eventsIn (live[0]);
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events[0].type, "session_start");
        EXPECT_EQ (events[0].detail, "1.0.0");
    }

    // Leaving the scope destroys the instance. The live file must then be gone and
    // last-session.json written, with no pending crash.
    EXPECT_TRUE (liveFiles().isEmpty());
    EXPECT_FALSE (pendingCrash().exists());
    ASSERT_TRUE (lastSession().existsAsFile());

    const auto events = eventsIn (lastSession());
    // At least three events: start, host, and the clean end.
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events.front().type, "session_start");
    EXPECT_EQ (events[1].type, "host");
    EXPECT_TRUE (events[1].detail.startsWith ("48000 Hz / 256 samples / ")) << events[1].detail;
    EXPECT_EQ (events.back().type, "session_end");
    EXPECT_EQ (events.back().detail, "clean");
}

TEST_F (HostSessionTest, AKilledHostLeavesALiveFileThatTheNextInstanceRecoversAsPendingCrash)
{
    tarn::test::ChildProcess child;
    startHoldingHost (child);
    // Finds the child's own live file by the process ID in its name.
    const auto childLiveFiles = liveFiles ("session-" + juce::String (child.pid()) + "-*.live");
    ASSERT_EQ (childLiveFiles.size(), 1);

    // SIGKILL ends the child without any chance to run its own shutdown, so its live file stays
    // behind.
    ASSERT_TRUE (child.sendSignal (SIGKILL));
    const auto status = child.waitForExit (childTimeoutMs);
    ASSERT_TRUE (status.has_value());
    ASSERT_TRUE (WIFSIGNALED (*status) && WTERMSIG (*status) == SIGKILL);

    // The content is read now because the next instance moves this file away.
    const auto crashedSession = childLiveFiles[0].loadFileAsString();
    ASSERT_TRUE (crashedSession.isNotEmpty());
    EXPECT_FALSE (pendingCrash().exists());

    {
        auto plugin = loadTarn();
        ASSERT_NE (plugin, nullptr);

        // Loading a new instance turns the dead process's live file into pending-crash.json, byte
        // for byte.
        EXPECT_FALSE (childLiveFiles[0].exists());
        ASSERT_TRUE (pendingCrash().existsAsFile());
        EXPECT_EQ (pendingCrash().loadFileAsString(), crashedSession);

        const auto events = eventsIn (pendingCrash());
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events.front().type, "session_start");
        // A killed session never wrote its end event.
        EXPECT_NE (events.back().type, "session_end");

        // Meanwhile the new instance keeps its own live file.
        EXPECT_EQ (liveFiles ("session-" + juce::String (::getpid()) + "-*.live").size(), 1);
    }

    EXPECT_TRUE (liveFiles().isEmpty());
    EXPECT_TRUE (lastSession().existsAsFile());
    // The new instance's clean end leaves the recovered crash file unchanged.
    EXPECT_EQ (pendingCrash().loadFileAsString(), crashedSession);
}

TEST_F (HostSessionTest, AHostThatQuitsNormallyLeavesTheLastSession)
{
    tarn::test::ChildProcess child;
    startHoldingHost (child);

    ASSERT_TRUE (child.sendSignal (SIGTERM));
    // After SIGTERM the tool must print "closed" before it exits.
    EXPECT_EQ (child.readLine (childTimeoutMs), std::optional<std::string> ("closed"));

    const auto status = child.waitForExit (childTimeoutMs);
    ASSERT_TRUE (status.has_value());
    // A normal exit with status 0, unlike the killed host above.
    EXPECT_TRUE (WIFEXITED (*status) && WEXITSTATUS (*status) == 0);

    EXPECT_TRUE (liveFiles().isEmpty());
    EXPECT_FALSE (pendingCrash().exists());
    ASSERT_TRUE (lastSession().existsAsFile());

    const auto events = eventsIn (lastSession());
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back().type, "session_end");
    EXPECT_EQ (events.back().detail, "clean");
}

TEST_F (HostSessionTest, TwoInstancesInOneHostDoNotRecoverEachOther)
{
    auto first = loadTarn();
    ASSERT_NE (first, nullptr);
    const auto firstLive = liveFiles();
    ASSERT_EQ (firstLive.size(), 1);

    auto second = loadTarn();
    ASSERT_NE (second, nullptr);

    EXPECT_TRUE (firstLive[0].existsAsFile());
    EXPECT_FALSE (pendingCrash().exists());
    // Both live files carry the same process ID. Loading the second must not recover the first's
    // file as a crash.
    EXPECT_EQ (liveFiles ("session-" + juce::String (::getpid()) + "-*.live").size(), 2);

    first.reset();
    second.reset();

    EXPECT_TRUE (liveFiles().isEmpty());
    EXPECT_FALSE (pendingCrash().exists());
    EXPECT_TRUE (lastSession().existsAsFile());
}

} // namespace
