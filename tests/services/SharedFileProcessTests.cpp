// Files that the plug-in's processes share, changed by several processes at the same moment:
// the privacy flags and the crash reports of sessions that did not end cleanly.
#include "ChildProcess.h"
#include "ServicesTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <set>

using namespace tarn::test;

namespace
{

const std::string worker { TARN_SERVICES_WORKER };

// Generous: only a hung child ever waits this long.
constexpr int childTimeoutMs = 60000;

const char* const flagNames[] = { "localHubCommunication", "productDiscovery", "announcements", "shareCrashReports",
                                  "anonymousTelemetry" };

class SharedFileProcessTest : public ::testing::Test
{
protected:
    TemporaryHome home;
    std::filesystem::path goFile = home.path() / "go";
    std::filesystem::path privacyFile = vendorFolder (home) / "Platform" / "privacy.json";

    // Starts one worker per argument list and waits until each is ready.
    std::vector<std::unique_ptr<ChildProcess>> startWorkers (const std::vector<std::vector<std::string>>& argumentLists)
    {
        std::vector<std::unique_ptr<ChildProcess>> workers;

        for (const auto& arguments : argumentLists)
        {
            workers.push_back (std::make_unique<ChildProcess>());
            EXPECT_TRUE (workers.back()->start (worker, arguments));
        }

        for (auto& w : workers)
            EXPECT_EQ (w->readLine (childTimeoutMs), std::optional<std::string> ("ready"));

        return workers;
    }

    static std::vector<std::string> lastLines (std::vector<std::unique_ptr<ChildProcess>>& workers)
    {
        std::vector<std::string> lines;

        for (auto& w : workers)
        {
            lines.push_back (w->readLine (childTimeoutMs).value_or ("<nothing>"));
            const auto status = w->waitForExit (childTimeoutMs);
            EXPECT_TRUE (status.has_value() && WIFEXITED (*status) && WEXITSTATUS (*status) == 0);
        }

        return lines;
    }
};

// Every process turns a flag off at the same moment. However long the others keep the lock, no
// change is dropped: each is in the file once its process has ended.
class PrivacyFromSeveralProcesses : public SharedFileProcessTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (PrivacyFromSeveralProcesses, NoChangeIsLostOrUndone)
{
    const int processes = GetParam();
    const int rounds = processes == 2 ? 20 : 10;
    int saved = 0;

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        writeBytes (privacyFile, "{\"anonymousTelemetry\":true,\"announcements\":true,\"localHubCommunication\":true,"
                                 "\"productDiscovery\":true,\"shareCrashReports\":true,\"schemaVersion\":1}");
        std::filesystem::remove (goFile);

        // Two processes change the two flags of crash sharing and telemetry; more share the flags.
        std::vector<std::vector<std::string>> arguments;

        for (int i = 0; i < processes; ++i)
            arguments.push_back ({ "privacy", flagNames[processes == 2 ? 3 + i : i % 5], "0", goFile.string() });

        auto workers = startWorkers (arguments);
        writeBytes (goFile, "go");
        const auto results = lastLines (workers);

        const auto stored = parseJson (readBytes (privacyFile));
        ASSERT_NE (stored.getDynamicObject(), nullptr) << readBytes (privacyFile);

        for (int i = 0; i < processes; ++i)
        {
            const auto* name = arguments[static_cast<std::size_t> (i)][1].c_str();
            const auto& result = results[static_cast<std::size_t> (i)];
            EXPECT_TRUE (result == "saved" || result == "not saved") << result;
            EXPECT_FALSE (stored.getProperty (name, true)) << name << " (" << result << ") is on again";
            saved += result == "saved" ? 1 : 0;
        }
    }

    // The wait for the other processes is bounded, but ample for a few small writes: the first
    // process of a round never waits.
    EXPECT_GE (saved, rounds);
}

INSTANTIATE_TEST_SUITE_P (TwoFiveAndTwelve, PrivacyFromSeveralProcesses, ::testing::Values (2, 5, 12));

// Another process holds the privacy lock while an instance revokes crash sharing: the store
// fails, the revocation is written as the process ends, and the next start forwards nothing.
TEST_F (SharedFileProcessTest, ARevocationTheLockKeptOutIsWrittenAsTheProcessEnds)
{
    const auto endFile = home.path() / "end";
    const auto lockFile = privacyFile.parent_path() / "privacy.json.lock";
    const auto inbox = hubFolder (home) / "Inbox" / "CrashReports";
    writeBytes (privacyFile, "{\"localHubCommunication\":true,\"productDiscovery\":true,\"shareCrashReports\":true}");
    writeBytes (lockFile, "");
    writeBytes (diagnosticsFolder (home) / "pending-crash.json", crashedSessionJson());

    auto revoking = startWorkers ({ { "privacy", "shareCrashReports", "0", goFile.string(), endFile.string() } });

    {
        ChildProcessLock otherProcess (lockFile);
        ASSERT_TRUE (otherProcess.isLocked());
        writeBytes (goFile, "go");
        EXPECT_EQ (revoking.front()->readLine (childTimeoutMs), std::optional<std::string> ("not saved"));
    }

    writeBytes (endFile, "end");
    const auto status = revoking.front()->waitForExit (childTimeoutMs);
    EXPECT_TRUE (status.has_value() && WIFEXITED (*status) && WEXITSTATUS (*status) == 0);
    EXPECT_FALSE (parseJson (readBytes (privacyFile)).getProperty ("shareCrashReports", true)) << readBytes (privacyFile);

    std::filesystem::remove (goFile);
    auto next = startWorkers ({ { "start", goFile.string() } });
    writeBytes (goFile, "go");
    EXPECT_EQ (lastLines (next), std::vector<std::string> { "done" });
    EXPECT_FALSE (std::filesystem::exists (inbox) && ! std::filesystem::is_empty (inbox));
}

// Hosts with several instances die; eight new instances then start at the same moment with
// crash sharing on. Every crashed session reaches the hub exactly once.
TEST_F (SharedFileProcessTest, EveryCrashedSessionIsForwardedExactlyOnce)
{
    const auto diagnostics = diagnosticsFolder (home);
    const auto inbox = hubFolder (home) / "Inbox" / "CrashReports";
    writeBytes (privacyFile, "{\"localHubCommunication\":true,\"productDiscovery\":true,\"shareCrashReports\":true}");

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::filesystem::remove_all (inbox);
        std::filesystem::remove (goFile);

        // Three hosts with three instances each, killed.
        std::set<std::string> crashed;
        std::vector<std::vector<std::string>> hosts;

        for (int host = 0; host < 3; ++host)
        {
            const auto label = "round" + std::to_string (round) + "-host" + std::to_string (host);
            hosts.push_back ({ "crash", "3", label });

            for (int instance = 0; instance < 3; ++instance)
                crashed.insert (label + "-" + std::to_string (instance));
        }

        auto dying = startWorkers (hosts);

        for (auto& host : dying)
        {
            ASSERT_TRUE (host->sendSignal (SIGKILL));
            host->waitForExit (childTimeoutMs);
        }

        ASSERT_EQ (liveFileNames (diagnostics).size(), 9u);

        auto starting = startWorkers (std::vector<std::vector<std::string>> (8, { "start", goFile.string() }));
        writeBytes (goFile, "go");

        for (const auto& line : lastLines (starting))
            EXPECT_EQ (line, "done");

        std::map<std::string, int> forwarded;

        for (const auto& entry : std::filesystem::directory_iterator (inbox))
        {
            const auto events = parseJson (readBytes (entry.path())).getProperty ("events", {});
            ASSERT_TRUE (events.isArray()) << entry.path();
            ++forwarded[events[1].getProperty ("detail", {}).toString().toStdString()];
        }

        for (const auto& session : crashed)
            EXPECT_EQ (forwarded[session], 1) << session;

        EXPECT_EQ (forwarded.size(), crashed.size());
        EXPECT_TRUE (liveFileNames (diagnostics).empty());

        for (const auto& entry : std::filesystem::directory_iterator (diagnostics))
            EXPECT_EQ (entry.path().filename().string().rfind ("pending-crash", 0), std::string::npos) << entry.path();
    }
}

} // namespace
