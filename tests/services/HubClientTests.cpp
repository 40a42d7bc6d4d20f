/*
 * Tests for OrvaneHubClient in a temporary home: it writes a discovery file for the product, polls
 * the hub's heartbeat and status files on a timer, and moves or copies pending crash reports from
 * the diagnostics folder into the hub's crash inbox, each part gated by the OrvanePrivacySettings
 * flags. Each test builds the settings first and hands the client a pointer to them, then runs the
 * message loop for a short window so that queued work and the first timer tick happen before
 * anything is checked. Results are read back from disk: which files exist, their bytes, inode
 * numbers and permission bits. FrozenFolder makes the diagnostics folder unrenameable for the test
 * that needs a report that cannot be claimed.
 */
#include "ServicesTestSupport.h"

#include "MessageLoop.h"
#include "OrvaneHubClient.h"
#include "OrvanePrivacySettings.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>

using namespace orvane::dsp;
using namespace tarn::test;

namespace
{

// Timer ticks and change messages only run on the message loop, so every check that follows a
// start or a flag change first runs the loop for 50 ms.
void deliverMessages()
{
    tarn::test::runMessageLoopFor (50);
}

class HubClientTest : public ::testing::Test
{
protected:
    TemporaryHome home;
    // The paths where the client is expected to write or read, all under the temporary home so
    // that each test starts empty.
    std::filesystem::path hub = hubFolder (home);
    std::filesystem::path discovery = hub / "Products" / "tarn.json";
    std::filesystem::path statusFile = hub / "Status" / "tarn.json";
    std::filesystem::path heartbeat = hub / "hub-heartbeat.json";
    std::filesystem::path inbox = hub / "Inbox" / "CrashReports";
    std::filesystem::path pendingCrash = diagnosticsFolder (home) / "pending-crash.json";

    // Declared before the client, and reset after it in TearDown, because the client is given a
    // raw pointer to these settings.
    std::unique_ptr<OrvanePrivacySettings> settings;
    std::unique_ptr<OrvaneHubClient> client;

    // The client goes first so that it never outlives the settings it points to; the loop tests
    // below keep the same order by hand.
    void TearDown() override
    {
        client.reset();
        settings.reset();
    }

    // Stored flags are set before the client exists, so its constructor already sees them; with
    // none given, the PrivacyFlags defaults apply, which announce the product and start polling.
    void start (std::optional<PrivacyFlags> storedFlags = std::nullopt)
    {
        settings = std::make_unique<OrvanePrivacySettings>();

        if (storedFlags)
            settings->setFlags (*storedFlags);

        client = std::make_unique<OrvaneHubClient> (tarnDescriptor(), tarnIdentity(), settings.get(), toFile (pendingCrash));
        deliverMessages();
    }

    // Changes only the fields the lambda touches, writes the whole set back, then runs the loop so
    // the client can react to the change.
    void changeFlags (const std::function<void (PrivacyFlags&)>& change)
    {
        auto flags = settings->getFlags();
        change (flags);
        settings->setFlags (flags);
        deliverMessages();
    }

    // Every other field keeps its PrivacyFlags default.
    static PrivacyFlags withAnnouncements()
    {
        PrivacyFlags flags;
        flags.announcements = true;
        return flags;
    }

    void writeStatus (const std::string& json) { writeBytes (statusFile, json); }

    // Carries every field the client reads plus an unknown key, "other", which must not stop the
    // known fields from being read.
    static constexpr const char* fullStatus =
        "{\"latestVersion\":\"1.2.0\",\"updateAvailable\":true,\"releaseSummary\":\"Fixes\",\"announcement\":\"Sale\",\"other\":5}";
};

// The discovery bytes are compared exactly, so any change of key order or spacing in the writer
// fails here; polledAtMillis lying between before and now shows that start already ran one poll.
TEST_F (HubClientTest, DefaultFlagsAnnounceTheProductAndStartPolling)
{
    const auto before = juce::Time::currentTimeMillis();
    start();

    EXPECT_EQ (readBytes (discovery),
               "{\"platformRuntime\": \"1.1.1\", \"product\": \"tarn\", \"schemaVersion\": 1, \"version\": \"1.0.0\"}");
    EXPECT_TRUE (client->isTimerRunning());
    EXPECT_EQ (client->getTimerInterval(), OrvaneHubClient::hubPollIntervalMs);

    const auto status = client->getStatus();
    EXPECT_FALSE (status.hubConnected);
    EXPECT_FALSE (status.updateAvailable);
    EXPECT_TRUE (status.latestVersion.isEmpty());
    EXPECT_GE (status.polledAtMillis, before);
    EXPECT_LE (status.polledAtMillis, juce::Time::currentTimeMillis());

    EXPECT_EQ (client->getDiscoveryFile(), toFile (discovery));
    EXPECT_EQ (client->getStatusFile(), toFile (statusFile));
    EXPECT_EQ (client->getCrashInboxDirectory(), toFile (inbox));
}

// The boundary is exclusive: 14999 ms old is fresh, 15000 ms is not. A time in the future, even 1
// ms ahead, is never fresh, so a clock running ahead cannot fake a live hub.
TEST_F (HubClientTest, HeartbeatCountsWhenYoungerThanFifteenSeconds)
{
    const juce::int64 now = 1700000000000;
    const struct
    {
        juce::int64 modified;
        bool fresh;
    } cases[] = {
        { now, true },
        { now - 14999, true },
        { now - 15000, false },
        { now - 600000, false },
        { now + 1, false },
        { now + 1000, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (OrvaneHubClient::isHeartbeatFresh (c.modified, now), c.fresh) << (now - c.modified);
}

// The heartbeat's bytes do not matter, only its modification time: 2 s old connects, 60 s old or
// 60 s ahead does not, and a removed file disconnects.
TEST_F (HubClientTest, PollReadsTheHeartbeatModificationTime)
{
    start();
    writeBytes (heartbeat, "anything");

    const struct
    {
        juce::int64 offset;
        bool connected;
    } cases[] = {
        { -2000, true },
        { -60000, false },
        { 60000, false },
    };

    for (const auto& c : cases)
    {
        setModificationTime (heartbeat, juce::Time::currentTimeMillis() + c.offset);
        client->poll();
        EXPECT_EQ (client->getStatus().hubConnected, c.connected) << c.offset;
    }

    std::filesystem::remove (heartbeat);
    client->poll();
    EXPECT_FALSE (client->getStatus().hubConnected);
}

// The status file is read even though the hub is not connected; the announcement is held back
// until the flag allows it and hidden again when revoked, while the other fields stay.
TEST_F (HubClientTest, StatusIsReadWithoutHeartbeatAndAnnouncementOnlyWhenAllowed)
{
    writeStatus (fullStatus);
    start();

    auto status = client->getStatus();
    EXPECT_FALSE (status.hubConnected);
    EXPECT_TRUE (status.updateAvailable);
    EXPECT_EQ (status.latestVersion, "1.2.0");
    EXPECT_EQ (status.releaseSummary, "Fixes");
    EXPECT_TRUE (status.announcement.isEmpty());

    changeFlags ([] (PrivacyFlags& flags) { flags.announcements = true; });
    EXPECT_EQ (client->getStatus().announcement, "Sale");

    changeFlags ([] (PrivacyFlags& flags) { flags.announcements = false; });
    EXPECT_TRUE (client->getStatus().announcement.isEmpty());
    EXPECT_EQ (client->getStatus().latestVersion, "1.2.0");
}

// Each bad file, whether empty, not JSON, an array, cut off, padded to 70000 bytes or nested 60000
// brackets deep, leaves the last good values in place rather than clearing them.
TEST_F (HubClientTest, BadStatusFilesKeepTheLastGoodValues)
{
    writeStatus (fullStatus);
    start (withAnnouncements());

    const std::string huge = "{\"latestVersion\":\"9.9.9\",\"padding\":\"" + std::string (70000, 'p') + "\"}";
    const std::string bad[] = { "", "not json", "[\"1.3.0\"]", "{\"latestVersion\":\"1.3", huge, "{\"a\":" + std::string (60000, '[') };

    for (const auto& content : bad)
    {
        writeStatus (content);
        client->poll();

        const auto status = client->getStatus();
        EXPECT_EQ (status.latestVersion, "1.2.0") << content.substr (0, 40);
        EXPECT_TRUE (status.updateAvailable);
        EXPECT_EQ (status.releaseSummary, "Fixes");
        EXPECT_EQ (status.announcement, "Sale");
    }

    // A missing file means the hub has nothing to say.
    std::filesystem::remove (statusFile);
    client->poll();
    EXPECT_TRUE (client->getStatus().latestVersion.isEmpty());
    EXPECT_FALSE (client->getStatus().updateAvailable);
}

// With no earlier good read to fall back on, a status file that is an array gives empty values.
TEST_F (HubClientTest, BadStatusFileGivesEmptyValuesToANewClient)
{
    writeStatus ("[1, 2, 3]");
    start (withAnnouncements());

    const auto status = client->getStatus();
    EXPECT_FALSE (status.updateAvailable);
    EXPECT_TRUE (status.latestVersion.isEmpty());
    EXPECT_TRUE (status.releaseSummary.isEmpty());
    EXPECT_TRUE (status.announcement.isEmpty());
}

// Turning the hub off removes the discovery file, stops the timer and clears the status, though
// polledAtMillis never moves back; turning it on restores all of it within the same loop run.
TEST_F (HubClientTest, TurningHubCommunicationOffAndOnFollowsAtOnce)
{
    writeStatus (fullStatus);
    writeBytes (heartbeat, "beat");
    start();
    ASSERT_TRUE (client->getStatus().hubConnected);
    const auto firstPoll = client->getStatus().polledAtMillis;

    changeFlags ([] (PrivacyFlags& flags) { flags.localHubCommunication = false; });

    EXPECT_FALSE (std::filesystem::exists (discovery));
    EXPECT_FALSE (client->isTimerRunning());
    auto status = client->getStatus();
    EXPECT_FALSE (status.hubConnected);
    EXPECT_FALSE (status.updateAvailable);
    EXPECT_TRUE (status.latestVersion.isEmpty());
    EXPECT_GE (status.polledAtMillis, firstPoll);

    changeFlags ([] (PrivacyFlags& flags) { flags.localHubCommunication = true; });

    EXPECT_TRUE (std::filesystem::exists (discovery));
    EXPECT_TRUE (client->isTimerRunning());
    EXPECT_TRUE (client->getStatus().hubConnected);
    EXPECT_EQ (client->getStatus().latestVersion, "1.2.0");

    // Discovery off removes only the file; polling goes on because the hub is still allowed.
    changeFlags ([] (PrivacyFlags& flags) { flags.productDiscovery = false; });
    EXPECT_FALSE (std::filesystem::exists (discovery));
    EXPECT_TRUE (client->isTimerRunning());
}

// One explicit poll gives exactly one change callback, counted after the loop has delivered the
// asynchronous change message.
TEST_F (HubClientTest, EveryPollIsBroadcast)
{
    start();

    struct Counter : juce::ChangeListener
    {
        int changes = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    } counter;

    client->addChangeListener (&counter);
    client->poll();
    deliverMessages();
    client->removeChangeListener (&counter);

    EXPECT_EQ (counter.changes, 1);
}

// A report is forwarded only when both the hub and sharing are on; otherwise it stays where it was
// and the inbox stays empty.
TEST_F (HubClientTest, PendingCrashReportIsHandedOverOnlyWithConsent)
{
    const struct
    {
        const char* name;
        bool hub;
        bool share;
        bool forwarded;
    } cases[] = {
        { "sharing on", true, true, true },
        { "sharing off", true, false, false },
        { "hub off", false, true, false },
    };

    for (const auto& c : cases)
    {
        std::filesystem::remove_all (inbox);
        writeBytes (pendingCrash, crashedSessionJson());

        PrivacyFlags flags;
        flags.localHubCommunication = c.hub;
        flags.shareCrashReports = c.share;
        start (flags);

        std::vector<std::filesystem::path> reports;

        if (std::filesystem::is_directory (inbox))
            for (const auto& entry : std::filesystem::directory_iterator (inbox))
                reports.push_back (entry.path());

        if (c.forwarded)
        {
            ASSERT_EQ (reports.size(), 1u) << c.name;
            const auto name = reports.front().filename().string();
            // The inbox name must be "tarn-", then digits only, then ".json", as the next two
            // checks complete.
            EXPECT_EQ (name.rfind ("tarn-", 0), 0u) << name;
            EXPECT_TRUE (juce::String (name).fromFirstOccurrenceOf ("tarn-", false, false).upToLastOccurrenceOf (".json", false, false).containsOnly ("0123456789")) << name;
            EXPECT_EQ (name.substr (name.size() - 5), ".json");
            EXPECT_EQ (readBytes (reports.front()), crashedSessionJson());
            EXPECT_FALSE (std::filesystem::exists (pendingCrash)) << c.name;
        }
        else
        {
            EXPECT_TRUE (reports.empty()) << c.name;
            EXPECT_TRUE (std::filesystem::exists (pendingCrash)) << c.name;
        }

        // Each case gets a fresh client, since the report is rewritten and the inbox cleared at
        // the top of the loop.
        client.reset();
        settings.reset();
    }
}

TEST_F (HubClientTest, EveryPendingReportIsHandedOverUnderItsOwnName)
{
    const auto diagnostics = pendingCrash.parent_path();
    writeBytes (pendingCrash, crashedSessionJson ("tarn", "first"));
    writeBytes (diagnostics / "pending-crash-1-aaaaaaaa.json", crashedSessionJson ("tarn", "second"));
    writeBytes (diagnostics / "pending-crash-2-bbbbbbbb.json", crashedSessionJson ("tarn", "third"));

    // Another instance is handing this one over right now: it is theirs.
    const auto claimed = diagnostics / "pending-crash-3-cccccccc.json";
    writeBytes (claimed, crashedSessionJson ("tarn", "claimed"));
    // A lock held by a child process marks this report as claimed by another instance, so this
    // client must leave it alone.
    ChildProcessLock otherInstance (claimed);
    ASSERT_TRUE (otherInstance.isLocked());

    PrivacyFlags sharing;
    sharing.shareCrashReports = true;
    start (sharing);

    std::multiset<std::string> forwarded;
    std::set<std::string> names;

    for (const auto& entry : std::filesystem::directory_iterator (inbox))
    {
        forwarded.insert (readBytes (entry.path()));
        names.insert (entry.path().filename().string());
    }

    const std::multiset<std::string> expected { crashedSessionJson ("tarn", "first"), crashedSessionJson ("tarn", "second"),
                                                crashedSessionJson ("tarn", "third") };
    EXPECT_EQ (forwarded, expected);
    // Three distinct names show that no report overwrote another in the inbox.
    EXPECT_EQ (names.size(), 3u);

    EXPECT_EQ (pendingCrashNames (diagnostics), std::vector<std::string> { "pending-crash-3-cccccccc.json" });
}

// Where the diagnostics and the hub share a file system, a report is renamed into the inbox:
// whenever the process dies it is either still waiting or handed over, never both.
TEST_F (HubClientTest, AReportIsMovedIntoTheInboxNotCopied)
{
    writeBytes (pendingCrash, crashedSessionJson());
    const auto waiting = std::filesystem::status (pendingCrash);
    struct ::stat before
    {
    };
    ASSERT_EQ (::stat (pendingCrash.c_str(), &before), 0);
    // The report starts readable by others, so finding 0600 below shows the client tightened it
    // rather than keeping the original bits.
    ASSERT_NE (waiting.permissions() & std::filesystem::perms::others_read, std::filesystem::perms::none);

    PrivacyFlags sharing;
    sharing.shareCrashReports = true;
    start (sharing);

    ASSERT_TRUE (std::filesystem::is_directory (inbox));
    const auto report = std::filesystem::directory_iterator (inbox)->path();
    struct ::stat after
    {
    };
    ASSERT_EQ (::stat (report.c_str(), &after), 0);
    // The same inode proves a rename, not a copy: the report never exists both waiting and handed
    // over.
    EXPECT_EQ (after.st_ino, before.st_ino);
    EXPECT_EQ (after.st_mode & 0777, 0600u);
    EXPECT_EQ (readBytes (report), crashedSessionJson());
    EXPECT_FALSE (std::filesystem::exists (pendingCrash));
}

// Where a rename cannot reach the inbox (another file system), the report is claimed by a
// rename in its own folder before it is copied; a claim left by a forwarder killed midway is
// never forwarded again, and one still held is left to its forwarder.
TEST_F (HubClientTest, AReportCopiedToAnotherFileSystemIsForwardedAtMostOnce)
{
    const std::filesystem::path otherFileSystem = "/dev/shm";
    struct ::stat shm
    {
    };
    struct ::stat ours
    {
    };
    std::filesystem::create_directories (hub / "Inbox");

    // Skips unless /dev/shm and the temporary home sit on different devices, since only then does
    // a rename into the inbox fail.
    if (::stat (otherFileSystem.c_str(), &shm) != 0 || ::stat (home.path().c_str(), &ours) != 0 || shm.st_dev == ours.st_dev)
        GTEST_SKIP() << "no second file system at " << otherFileSystem;

    const auto elsewhere = otherFileSystem / ("tarn-inbox-" + std::to_string (::getpid()));
    std::filesystem::remove_all (elsewhere);
    std::filesystem::create_directories (elsewhere);
    // The inbox becomes a link to the folder on the other file system, so its path stays the same
    // while renames across it fail.
    std::filesystem::create_directory_symlink (elsewhere, inbox);

    const auto diagnostics = pendingCrash.parent_path();
    writeBytes (pendingCrash, crashedSessionJson ("tarn", "waiting"));
    // A claimed name with no lock on it stands for a forwarder killed midway: it must be removed,
    // not forwarded again.
    writeBytes (diagnostics / "forwarding-pending-crash-1-aaaaaaaa.json", crashedSessionJson ("tarn", "killed midway"));
    const auto held = diagnostics / "forwarding-pending-crash-2-bbbbbbbb.json";
    writeBytes (held, crashedSessionJson ("tarn", "being copied"));
    // This claim is locked by a live child process, so it must survive untouched.
    ChildProcessLock otherInstance (held);
    ASSERT_TRUE (otherInstance.isLocked());

    PrivacyFlags sharing;
    sharing.shareCrashReports = true;
    start (sharing);

    std::vector<std::string> forwarded;

    for (const auto& entry : std::filesystem::directory_iterator (elsewhere))
        forwarded.push_back (readBytes (entry.path()));

    std::filesystem::remove_all (elsewhere);

    // Only the unclaimed report arrives, once; neither claim nor the waiting report's own claim
    // name is left behind.
    EXPECT_EQ (forwarded, std::vector<std::string> { crashedSessionJson ("tarn", "waiting") });
    EXPECT_FALSE (std::filesystem::exists (pendingCrash));
    EXPECT_FALSE (std::filesystem::exists (diagnostics / "forwarding-pending-crash-1-aaaaaaaa.json"));
    EXPECT_FALSE (std::filesystem::exists (diagnostics / "forwarding-pending-crash.json"));
    EXPECT_TRUE (std::filesystem::exists (held));
}

// A report that cannot be claimed by a rename (a read-only diagnostics folder) is not handed
// over at all, rather than at every start; it goes once the folder is writable again.
namespace
{
// A folder nothing can be renamed into or out of while this lives: read-only, and where that does
// not stop this user (root), immutable as well.
class FrozenFolder
{
public:
    // Write permission is removed first; only when the folder is still writable, as it is for
    // root, is the immutable flag set, and whether that worked is remembered for the destructor.
    explicit FrozenFolder (const std::filesystem::path& folder) : path (folder)
    {
        std::filesystem::permissions (path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        if (::access (path.c_str(), W_OK) == 0)
            immutable = setImmutable (true);
    }

    // The immutable flag is cleared before permissions are restored, because an immutable folder's
    // mode cannot be changed.
    ~FrozenFolder()
    {
        if (immutable)
            setImmutable (false);
        std::filesystem::permissions (path, std::filesystem::perms::owner_all);
    }

    // True when this folder cannot be renamed into or out of by this user, by either means.
    bool holds() const { return ::access (path.c_str(), W_OK) != 0 || immutable; }

private:
    // Reads the current attribute flags and changes only the immutable bit, so other flags on the
    // folder are kept; false when the open or either ioctl fails.
    bool setImmutable (bool on) const
    {
        const auto fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        auto done = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close (fd);
        return done;
    }

    std::filesystem::path path;
    bool immutable = false;
};
} // namespace

TEST_F (HubClientTest, AReportThatCannotBeClaimedIsNotForwardedAgainAndAgain)
{
    const auto diagnostics = pendingCrash.parent_path();
    writeBytes (pendingCrash, crashedSessionJson());
    // Optional so that the folder can be thawed partway through by resetting it.
    auto frozen = std::make_optional<FrozenFolder> (diagnostics);
    ASSERT_TRUE (frozen->holds()) << "neither permissions nor the immutable flag stop this user";

    PrivacyFlags sharing;
    sharing.shareCrashReports = true;

    const auto inboxCount = [&] {
        return std::filesystem::is_directory (inbox)
            ? static_cast<int> (std::distance (std::filesystem::directory_iterator (inbox), {}))
            : 0;
    };

    // Three separate starts, each with a fresh settings and client pair, stand for the plug-in
    // loaded again and again.
    for (int start = 0; start < 3; ++start)
    {
        settings = std::make_unique<OrvanePrivacySettings>();
        settings->setFlags (sharing);
        client = std::make_unique<OrvaneHubClient> (tarnDescriptor(), tarnIdentity(), settings.get(), toFile (pendingCrash));
        deliverMessages();
        client.reset();
        settings.reset();
    }

    // At most one report reaches the inbox across all three starts, and the report stays waiting.
    EXPECT_LE (inboxCount(), 1);
    EXPECT_TRUE (std::filesystem::exists (pendingCrash));

    // Thawing the folder lets the next start claim and hand over the report, leaving one report in
    // the inbox.
    frozen.reset();
    start (sharing);
    EXPECT_EQ (inboxCount(), 1);
    EXPECT_FALSE (std::filesystem::exists (pendingCrash));
}

// A revocation that this process could not write yet holds for every instance in it: a new
// instance forwards nothing although the file still says sharing is on.
TEST_F (HubClientTest, AnUnwrittenRevocationInThisProcessForwardsNothing)
{
    const auto privacyFile = vendorFolder (home) / "Platform" / "privacy.json";
    const auto lockFile = privacyFile.parent_path() / "privacy.json.lock";
    writeBytes (privacyFile, "{\"localHubCommunication\":true,\"productDiscovery\":true,\"shareCrashReports\":true}");
    writeBytes (lockFile, "");
    writeBytes (pendingCrash, crashedSessionJson());

    auto revoking = std::make_unique<OrvanePrivacySettings>();

    {
        ChildProcessLock otherProcess (lockFile);
        ASSERT_TRUE (otherProcess.isLocked());

        auto revoked = revoking->getFlags();
        revoked.shareCrashReports = false;
        // The child process holds the lock file, so the revocation cannot be written and setFlags
        // returns false.
        ASSERT_FALSE (revoking->setFlags (revoked));

        // The instance that revoked goes; its change stays with the process.
        revoking.reset();

        // A new instance is built with no flags of its own while the file still says sharing is
        // on, and forwarding is asked for directly as well as on the tick.
        start();
        client->forwardCrashReport();
    }

    // The inbox may exist, but it must hold nothing.
    EXPECT_FALSE (std::filesystem::exists (inbox) && ! std::filesystem::is_empty (inbox));
    EXPECT_TRUE (std::filesystem::exists (pendingCrash));
}

// Leftover temporary files are removed only when they match this product's discovery or inbox
// names and are old: 120 s old goes, 1 s old stays, and another product's files always stay.
TEST_F (HubClientTest, TemporaryFilesOfKilledWritesGoOnceAMinuteOld)
{
    const struct
    {
        std::filesystem::path path;
        juce::int64 ageMs;
        bool removed;
    } cases[] = {
        { hub / "Products" / ".tarn.json.Ab12Cd.tmp", 120000, true },
        { hub / "Products" / ".tarn.json.Ef34Gh.tmp", 1000, false },
        { hub / "Products" / ".other.json.Ab12Cd.tmp", 120000, false },
        { inbox / ".tarn-1765500000000.json.Ab12Cd.tmp", 120000, true },
        { inbox / ".tarn-1765500000000.json.Ef34Gh.tmp", 1000, false },
        { inbox / ".other-1765500000000.json.Ab12Cd.tmp", 120000, false },
    };

    for (const auto& c : cases)
        plantOldFile (c.path, c.ageMs);

    // The inbox is written when there is a report to hand over.
    writeBytes (pendingCrash, crashedSessionJson());
    PrivacyFlags sharing;
    sharing.shareCrashReports = true;
    // A pending report is written first, since the inbox is cleaned only when there is a report to
    // hand over.
    start (sharing);

    for (const auto& c : cases)
        EXPECT_EQ (std::filesystem::exists (c.path), ! c.removed) << c.path;
}

// Destroying the client leaves the discovery file in place.
TEST_F (HubClientTest, UnloadingLeavesTheDiscoveryFile)
{
    start();
    client.reset();
    EXPECT_TRUE (std::filesystem::exists (discovery));
}

} // namespace

// Whatever part of this file the parser accepts, the client ends with an empty status.
TEST_F (HubClientTest, HostileStatusFileGivesAnEmptyStatus)
{
    // Single-quoted text and deep nesting that a bracket-counting guard missed.
    writeStatus ("{\"latestVersion\":\"9\",\"x\":['\"'," + std::string (65000, '[') + "}");
    start();

    EXPECT_TRUE (client->getStatus().latestVersion.isEmpty());
    EXPECT_FALSE (client->getStatus().updateAvailable);
}

// Files that another program can plant as "pending-crash.json": none of them is ever copied,
// and none is read while the client is being created.
TEST_F (HubClientTest, OnlyOurOwnSessionFileIsForwardedAndOnlyAfterCreation)
{
    PrivacyFlags sharing;
    sharing.localHubCommunication = true;
    sharing.shareCrashReports = true;

    const auto secret = home.path() / "secret.txt";
    const auto sessionWithSecret = crashedSessionJson ("tarn", "private");

    // Each planted thing takes the report's name in turn; none may reach the inbox, and each must
    // still be there afterwards.
    const struct
    {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        { "symbolic link to our own kind of file", [&] {
             writeBytes (secret, sessionWithSecret);
             std::filesystem::create_symlink (secret, pendingCrash);
         } },
        { "hard link to another file", [&] {
             writeBytes (secret, sessionWithSecret);
             std::filesystem::create_hard_link (secret, pendingCrash);
         } },
        { "huge file", [&] {
             writeBytes (pendingCrash, crashedSessionJson());
             // Extends the file to 2 << 30 = 2147483648 bytes, far larger than any session file.
             std::filesystem::resize_file (pendingCrash, std::uintmax_t { 2 } << 30);
         } },
        { "something other than a session file", [&] { writeBytes (pendingCrash, "{\"crash\":1}"); } },
        { "another product's session file", [&] { writeBytes (pendingCrash, crashedSessionJson ("other")); } },
        { "a folder", [&] { std::filesystem::create_directories (pendingCrash); } },
    };

    std::filesystem::create_directories (pendingCrash.parent_path());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::filesystem::remove_all (inbox);
        std::filesystem::remove_all (pendingCrash);
        std::filesystem::remove (secret);
        c.plant();

        settings = std::make_unique<OrvanePrivacySettings>();
        settings->setFlags (sharing);
        client = std::make_unique<OrvaneHubClient> (tarnDescriptor(), tarnIdentity(), settings.get(), toFile (pendingCrash));
        deliverMessages();

        EXPECT_FALSE (std::filesystem::exists (inbox) && ! std::filesystem::is_empty (inbox));
        // symlink_status tests the name itself, so a planted link counts as left in place without
        // following it.
        EXPECT_TRUE (std::filesystem::exists (std::filesystem::symlink_status (pendingCrash)));

        client.reset();
        settings.reset();
    }

    // Our own session file: forwarded on the first tick after creation, readable by the owner only.
    std::filesystem::remove_all (inbox);
    std::filesystem::remove_all (pendingCrash);
    // The description holds a JSON escape sequence, so the forwarded bytes must match exactly,
    // with nothing decoded or re-encoded.
    writeBytes (pendingCrash, crashedSessionJson ("tarn", "Kick \\ud83e\\udd41"));

    settings = std::make_unique<OrvanePrivacySettings>();
    settings->setFlags (sharing);
    client = std::make_unique<OrvaneHubClient> (tarnDescriptor(), tarnIdentity(), settings.get(), toFile (pendingCrash));
    // Straight after construction nothing has moved: the report is first read on the message loop,
    // not in the constructor.
    EXPECT_TRUE (std::filesystem::exists (pendingCrash));
    EXPECT_FALSE (std::filesystem::exists (inbox));

    deliverMessages();

    ASSERT_TRUE (std::filesystem::is_directory (inbox));
    const auto report = std::filesystem::directory_iterator (inbox)->path();
    EXPECT_EQ (readBytes (report), crashedSessionJson ("tarn", "Kick \\ud83e\\udd41"));
    // Readable and writable by the owner only, whatever the source's mode was.
    EXPECT_EQ (std::filesystem::status (report).permissions() & std::filesystem::perms::all,
               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE (std::filesystem::exists (pendingCrash));
    // Forwarding the report leaves the timer at the normal poll interval.
    EXPECT_EQ (client->getTimerInterval(), OrvaneHubClient::hubPollIntervalMs);
}
