/*
 * Tests the privacy settings kept in privacy.json in the Platform folder of a temporary home.
 * Instances read the file when constructed or when load is called, and write it in setFlags.
 * setFlags returns whether the file was written and notifies change listeners through the message
 * loop, so tests run the loop before counting changes. Several tests hold privacy.json.lock from a
 * child process to show that a store gives up, keeps the change in memory and writes it later.
 */
#include "ServicesTestSupport.h"

#include "MessageLoop.h"
#include "OrvanePrivacySettings.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <functional>

using namespace orvane::dsp;
using namespace tarn::test;

namespace
{

// Counts change notifications; the count is only meaningful after the message loop has delivered
// them.
struct ChangeCounter : juce::ChangeListener
{
    int changes = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
};

void deliverMessages()
{
    // Change broadcasts arrive asynchronously, so 50 ms of message loop runs before any listener
    // count is checked.
    tarn::test::runMessageLoopFor (50);
}

// The parameter order follows the aggregate order of PrivacyFlags, the same order storedFlags
// further down uses for the JSON keys.
PrivacyFlags flagsOf (bool hub, bool discovery, bool announcements, bool crashes, bool telemetry)
{
    return { hub, discovery, announcements, crashes, telemetry };
}

class PrivacySettingsTest : public ::testing::Test
{
protected:
    TemporaryHome home;
    // Each test gets a fresh home, so this file starts out absent.
    std::filesystem::path file = vendorFolder (home) / "Platform" / "privacy.json";
};

TEST_F (PrivacySettingsTest, NoFileGivesDefaultsAndWritesNothing)
{
    OrvanePrivacySettings settings;

    // With no file, hub communication and product discovery are on and everything else is off;
    // construction must not create the file.
    EXPECT_EQ (settings.getFlags(), flagsOf (true, true, false, false, false));
    EXPECT_EQ (settings.getSettingsFile(), toFile (file));
    EXPECT_FALSE (std::filesystem::exists (file));
}

TEST_F (PrivacySettingsTest, FileContentDecidesTheFlags)
{
    // Content that cannot be used falls back to these defaults, while a parsed object simply reads
    // each missing key as false, as the empty object row shows.
    const auto defaults = flagsOf (true, true, false, false, false);
    // About 70 kB of padding makes valid JSON whose announcements key must still be ignored, so
    // the defaults here show that size alone rejects a file.
    const std::string huge = "{\"announcements\":true,\"padding\":\"" + std::string (70000, 'p') + "\"}";

    // In the numbers row, non-zero values 1 and 2 count as true and 0 as false; in the all on row,
    // the unknown key schemaVersion changes nothing.
    const struct
    {
        const char* name;
        std::string content;
        PrivacyFlags expected;
    } cases[] = {
        { "empty object", "{}", flagsOf (false, false, false, false, false) },
        { "only hub", "{\"localHubCommunication\": true}", flagsOf (true, false, false, false, false) },
        { "all on", "{\"anonymousTelemetry\":true,\"announcements\":true,\"localHubCommunication\":true,"
                    "\"productDiscovery\":true,\"shareCrashReports\":true,\"schemaVersion\":7}",
          flagsOf (true, true, true, true, true) },
        { "numbers", "{\"announcements\":1,\"shareCrashReports\":0,\"productDiscovery\":2}",
          flagsOf (false, true, true, false, false) },
        { "array", "[true, true]", defaults },
        { "not json", "privacy please", defaults },
        { "truncated", "{\"localHubCommunication\": fal", defaults },
        { "empty file", "", defaults },
        { "too large", huge, defaults },
        { "too deep", "{\"a\":" + std::string (50000, '['), defaults },
    };

    for (const auto& c : cases)
    {
        // Each case overwrites the file, and a fresh instance is built below because reading
        // happens at construction.
        writeBytes (file, c.content);
        OrvanePrivacySettings settings;
        EXPECT_EQ (settings.getFlags(), c.expected) << c.name;
        // Reading must leave the file byte for byte as it was, even when its content is rejected.
        EXPECT_EQ (readBytes (file), c.content) << c.name << ": reading never writes";
    }
}

TEST_F (PrivacySettingsTest, SavedFileListsKeysAlphabeticallyOnOneLine)
{
    OrvanePrivacySettings settings;
    ChangeCounter counter;
    settings.addChangeListener (&counter);

    // True means the file was written; the change notification still has to be delivered by the
    // message loop.
    EXPECT_TRUE (settings.setFlags (flagsOf (true, false, true, false, true)));
    deliverMessages();

    // Flag keys come out sorted, with schemaVersion after them, all on one line separated by a
    // comma and a space.
    EXPECT_EQ (readBytes (file),
               "{\"anonymousTelemetry\": true, \"announcements\": true, \"localHubCommunication\": true, "
               "\"productDiscovery\": false, \"shareCrashReports\": false, \"schemaVersion\": 1}");
    EXPECT_EQ (counter.changes, 1);

    // Storing the same flags rewrites the file and still announces a change.
    const auto before = readBytes (file);
    // The file is removed first so the identical store can be seen to really write it, rather than
    // skipping an unchanged value.
    std::filesystem::remove (file);
    EXPECT_TRUE (settings.setFlags (settings.getFlags()));
    deliverMessages();

    EXPECT_EQ (readBytes (file), before);
    // Storing unchanged flags still counts as a change: two notifications after two stores.
    EXPECT_EQ (counter.changes, 2);

    // A new instance reads back exactly what the first one stored.
    OrvanePrivacySettings reread;
    EXPECT_EQ (reread.getFlags(), flagsOf (true, false, true, false, true));

    // The counter is declared after settings and so is destroyed first; removing it here keeps
    // settings from holding a dangling listener.
    settings.removeChangeListener (&counter);
}

TEST_F (PrivacySettingsTest, FailedSaveIsReportedButTheChangeStillApplies)
{
    std::filesystem::create_directories (file); // a folder where the file belongs

    OrvanePrivacySettings settings;
    ChangeCounter counter;
    settings.addChangeListener (&counter);

    // False means the file was not written, yet the flags in memory change and listeners are still
    // told.
    EXPECT_FALSE (settings.setFlags (flagsOf (false, true, false, false, false)));
    deliverMessages();

    EXPECT_EQ (settings.getFlags(), flagsOf (false, true, false, false, false));
    EXPECT_EQ (counter.changes, 1);
    // The failed write is remembered so that a later store can write it.
    EXPECT_TRUE (settings.hasUnwrittenChanges());
    // The failed store did not replace the folder sitting at the file's path.
    EXPECT_TRUE (std::filesystem::is_directory (file));

    settings.removeChangeListener (&counter);
}

TEST_F (PrivacySettingsTest, TwoInstancesDoNotUndoEachOthersChanges)
{
    // Both instances read the same defaults before either of them writes.
    OrvanePrivacySettings first;
    OrvanePrivacySettings second;

    auto turnOnAnnouncements = first.getFlags();
    turnOnAnnouncements.announcements = true;
    ASSERT_TRUE (first.setFlags (turnOnAnnouncements));

    // second still believes announcements are off.
    auto turnOffDiscovery = second.getFlags();
    turnOffDiscovery.productDiscovery = false;
    // second still holds announcements off in memory, but its store must keep first's
    // announcements, so it cannot just write its own stale copy.
    ASSERT_TRUE (second.setFlags (turnOffDiscovery));

    const auto expected = flagsOf (true, false, true, false, false);
    // After its store, second also reports first's change.
    EXPECT_EQ (second.getFlags(), expected);

    OrvanePrivacySettings reread;
    EXPECT_EQ (reread.getFlags(), expected);

    // load picks up the other instance's changes without resetting first.
    first.load();
    EXPECT_EQ (first.getFlags(), expected);
}

TEST_F (PrivacySettingsTest, LoadKeepsFlagsWhenTheFileIsUnusable)
{
    OrvanePrivacySettings settings;
    ASSERT_TRUE (settings.setFlags (flagsOf (false, false, true, true, true)));

    // An array is valid JSON but not an object, so load keeps the current flags instead of falling
    // back to defaults as construction does.
    writeBytes (file, "[]");
    settings.load();
    EXPECT_EQ (settings.getFlags(), flagsOf (false, false, true, true, true));

    // A missing file likewise leaves the flags that are already loaded in place.
    std::filesystem::remove (file);
    settings.load();
    EXPECT_EQ (settings.getFlags(), flagsOf (false, false, true, true, true));
}

} // namespace

TEST_F (PrivacySettingsTest, HostileFileGivesTheDefaults)
{
    // Single-quoted text and deep nesting, which a guard that counts brackets misses; a crash
    // here would stop every creation of the plug-in, a host's scan included.
    writeBytes (file, "{\"localHubCommunication\":false,\"x\":['\"'," + std::string (65000, '[') + "}");

    OrvanePrivacySettings settings;
    EXPECT_EQ (settings.getFlags(), PrivacyFlags {});
}

// Another process between reading and replacing the file: waiting for it is bounded, and a
// store that could not be written says so and is written with the next one.
TEST_F (PrivacySettingsTest, AStoreWhileAnotherProcessHoldsTheLockFailsHonestlyAndIsWrittenLater)
{
    // The lock file sits beside privacy.json and is created empty before the child process locks
    // it.
    const auto lockFile = file.parent_path() / "privacy.json.lock";
    writeBytes (lockFile, "");
    OrvanePrivacySettings settings;
    auto flags = settings.getFlags();
    flags.localHubCommunication = false;

    {
        // The lock is held by another process, so the wait here is the cross-process case the
        // store has to bound.
        ChildProcessLock otherProcess (lockFile);
        ASSERT_TRUE (otherProcess.isLocked());

        // Gives up (however long the machine takes to), keeping the change.
        EXPECT_FALSE (settings.setFlags (flags));
        // Nothing reached disk, not even a partial privacy.json.
        EXPECT_FALSE (std::filesystem::exists (file));
        EXPECT_EQ (settings.getFlags(), flags);
        EXPECT_TRUE (settings.hasUnwrittenChanges());
    }

    flags.announcements = true;
    // With the lock released, this store writes both the change that was kept out and the new one.
    EXPECT_TRUE (settings.setFlags (flags));

    OrvanePrivacySettings reread;
    EXPECT_EQ (reread.getFlags(), flags);
}

// A change that could not be written holds in the whole process at once and is never dropped:
// it is written by a retry while an instance lives, or when the process's last instance goes.
TEST_F (PrivacySettingsTest, AChangeTheLockKeptOutIsWrittenLater)
{
    const auto lockFile = file.parent_path() / "privacy.json.lock";
    // sharing is what the planted file holds; revoked differs from it only in turning
    // shareCrashReports off.
    const auto sharing = flagsOf (true, true, false, true, false);
    const auto revoked = flagsOf (true, true, false, false, false);

    // Reads privacy.json directly, with missing keys as false, so it shows what is on disk
    // regardless of any instance's memory.
    const auto storedFlags = [&] {
        const auto stored = parseJson (readBytes (file));
        return flagsOf (stored.getProperty ("localHubCommunication", false), stored.getProperty ("productDiscovery", false),
                        stored.getProperty ("announcements", false), stored.getProperty ("shareCrashReports", false),
                        stored.getProperty ("anonymousTelemetry", false));
    };

    // There are two ways for the kept-out change to reach the file: a retry driven by the message
    // loop, or the destruction of the process's last instance.
    const struct
    {
        const char* name;
        bool messageLoopRuns;
    } cases[] = { { "retried while the instance lives", true }, { "written as the last instance goes", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts again from the same planted file and an unlocked lock file.
        writeBytes (file, "{\"localHubCommunication\":true,\"productDiscovery\":true,\"shareCrashReports\":true}");
        writeBytes (lockFile, "");

        auto settings = std::make_unique<OrvanePrivacySettings>();
        std::unique_ptr<OrvanePrivacySettings> second;
        ASSERT_EQ (settings->getFlags(), sharing);

        {
            ChildProcessLock otherProcess (lockFile);
            ASSERT_TRUE (otherProcess.isLocked());
            EXPECT_FALSE (settings->setFlags (revoked));

            // Every instance of this process, also one created now, sees the revocation.
            second = std::make_unique<OrvanePrivacySettings>();
            EXPECT_EQ (second->getFlags(), revoked);
            // While the lock is held the file still says sharing, so second's revoked view comes
            // from within the process, not from disk.
            EXPECT_EQ (storedFlags(), sharing);
        }

        if (c.messageLoopRuns)
        {
            // Up to 600 rounds of 50 ms, about 30 s, stopping as soon as the retry has written.
            for (int wait = 0; wait < 600 && storedFlags() != revoked; ++wait)
                runMessageLoopFor (50);

            EXPECT_EQ (storedFlags(), revoked);
            // A successful retry clears the unwritten-changes state.
            EXPECT_FALSE (settings->hasUnwrittenChanges());
        }

        // The instance that made the change goes first; the other one carries it.
        settings.reset();
        EXPECT_EQ (second->getFlags(), revoked);
        second.reset();

        // In the case without a message loop, only second's destruction can have written revoked.
        EXPECT_EQ (storedFlags(), revoked);
    }
}

// A stray thing at the lock path never stops a store: what is the user's own is replaced by a
// fresh lock without being followed, what is not (a folder, another user's file) is left alone
// and the file is written without the lock.
TEST_F (PrivacySettingsTest, AStrayThingAtTheLockPathIsNeitherFollowedNorInTheWay)
{
    const auto folder = file.parent_path();
    const auto lockFile = folder / "privacy.json.lock";
    const auto elsewhere = home.path() / "elsewhere";

    struct Case
    {
        const char* name;
        std::function<void()> plant;
        bool replaced;
    };
    // replaced marks things the store may swap for its own fresh lock file; the rest must survive
    // untouched while the settings are still written.
    std::vector<Case> cases = {
        { "link to another file", [&] {
             writeBytes (elsewhere, "not yours");
             std::filesystem::create_symlink (elsewhere, lockFile);
         },
          true },
        { "link to nothing yet", [&] { std::filesystem::create_symlink (elsewhere, lockFile); }, true },
        { "FIFO", [&] { ASSERT_EQ (::mkfifo (lockFile.c_str(), 0600), 0); }, true },
        { "own file of mode 000", [&] {
             writeBytes (lockFile, "");
             ASSERT_EQ (::chmod (lockFile.c_str(), 0), 0);
         },
          true },
        { "folder", [&] { std::filesystem::create_directories (lockFile); }, false },
    };
    // Changing a file's owner needs root, so the foreign-owner case runs only then.
    if (::geteuid() == 0)
        cases.push_back ({ "another user's file", [&] {
                              writeBytes (lockFile, "");
                              ASSERT_EQ (::chown (lockFile.c_str(), 65534, 65534), 0);
                          },
                           false });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::filesystem::remove_all (folder);
        std::filesystem::remove (elsewhere);
        std::filesystem::create_directories (folder);
        // The comma operator runs plant first and then records whether the link target exists, so
        // the later check compares against the state just after planting.
        const bool elsewhereExisted = (c.plant(), std::filesystem::exists (elsewhere));
        struct stat planted
        {
        };
        // lstat records the planted thing itself rather than a link target, for the inode and
        // owner checks below.
        ASSERT_EQ (::lstat (lockFile.c_str(), &planted), 0);

        OrvanePrivacySettings settings;
        auto flags = settings.getFlags();
        flags.shareCrashReports = true;

        EXPECT_TRUE (settings.setFlags (flags));
        // A fresh instance reads back the stored flags, proving the file was written in every
        // case.
        EXPECT_EQ (OrvanePrivacySettings().getFlags(), flags) << "written";

        // Following the link would have created the missing target or changed the existing one.
        EXPECT_EQ (std::filesystem::exists (elsewhere), elsewhereExisted) << "the link was not followed";
        if (elsewhereExisted)
        {
            EXPECT_EQ (readBytes (elsewhere), "not yours");
        }

        const auto status = std::filesystem::symlink_status (lockFile);
        if (c.replaced)
        {
            EXPECT_EQ (status.type(), std::filesystem::file_type::regular);
            // The fresh lock is a regular file with no group or other permissions.
            EXPECT_EQ (status.permissions() & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                       std::filesystem::perms::none);
        }
        else
        {
            struct stat after
            {
            };
            ASSERT_EQ (::lstat (lockFile.c_str(), &after), 0);
            // Same inode and owner means the folder or foreign file was not replaced.
            EXPECT_EQ (after.st_ino, planted.st_ino) << "left alone";
            EXPECT_EQ (after.st_uid, planted.st_uid);
        }
    }
}

TEST_F (PrivacySettingsTest, TemporaryFilesOfKilledWritesGoOnceAMinuteOld)
{
    const auto folder = file.parent_path();
    // Only a dot, privacy.json, a six-character part and .tmp, older than a minute, is removed; a
    // five-character part, no leading dot, another base name or a 2 s age keep the file.
    const struct
    {
        const char* name;
        juce::int64 ageMs;
        bool removed;
    } cases[] = {
        { ".privacy.json.Ab12Cd.tmp", 61000, true },
        { ".privacy.json.Ef34Gh.tmp", 2000, false },
        { ".privacy.json.Ab12C.tmp", 61000, false },
        { "privacy.json.Ab12Cd.tmp", 61000, false },
        { ".other.json.Ab12Cd.tmp", 61000, false },
    };

    for (const auto& c : cases)
        plantOldFile (folder / c.name, c.ageMs);

    OrvanePrivacySettings settings;
    // Cleanup happens during a store, so the files are checked only after setFlags.
    ASSERT_TRUE (settings.setFlags (flagsOf (false, false, true, true, true)));

    for (const auto& c : cases)
        EXPECT_EQ (std::filesystem::exists (folder / c.name), ! c.removed) << c.name;

    // The planted temporary files did not disturb the real write.
    OrvanePrivacySettings reread;
    EXPECT_EQ (reread.getFlags(), flagsOf (false, false, true, true, true));
}
