/*
 * Exercises the file services against a real temporary folder. It covers FileLock and UserLockFile
 * conflicts within one process and with a child process, and SafeFileWriter replacing, creating
 * and moving files without leaving temporaries. It also covers SafeFileReader accepting only small
 * single-link regular files and JSON objects. PlatformFileTest gives each test its own home with
 * an empty "files" folder. The support helpers (writeBytes, readBytes, setModificationTime,
 * plantOldFile, ChildProcessLock) plant and inspect files directly, so expectations don't go
 * through the code under test. One test lowers the process file-size limit and ignores SIGXFSZ,
 * restoring both before its checks.
 */
#include "ServicesTestSupport.h"

#include "FileLock.h"
#include "SafeFileReader.h"
#include "SafeFileWriter.h"
#include "UserLockFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <thread>

using namespace orvane::dsp;
using namespace tarn::test;

namespace
{

class PlatformFileTest : public ::testing::Test
{
protected:
    // home is declared before folder, so it is built first and folder can be derived from its
    // path.
    TemporaryHome home;
    std::filesystem::path folder = home.path() / "files";

    void SetUp() override { std::filesystem::create_directories (folder); }

    // Sorted so comparisons with expected lists don't depend on directory iteration order.
    std::vector<std::string> namesInFolder() const
    {
        std::vector<std::string> names;

        for (const auto& entry : std::filesystem::directory_iterator (folder))
            names.push_back (entry.path().filename().string());

        std::sort (names.begin(), names.end());
        return names;
    }
};

TEST_F (PlatformFileTest, LocksConflictWithinAndAcrossProcesses)
{
    const auto path = folder / "session.live";
    writeBytes (path, "x");

    // Two FileLock objects in the same process must conflict, so the lock can't be one that a
    // process shares with itself.
    FileLock first;
    ASSERT_TRUE (first.tryLock (toFile (path)));

    FileLock second;
    EXPECT_FALSE (second.tryLock (toFile (path)));

    first.unlock();
    EXPECT_TRUE (second.tryLock (toFile (path)));
    second.unlock();

    {
        ChildProcessLock child (path);
        ASSERT_TRUE (child.isLocked());
        EXPECT_FALSE (first.tryLock (toFile (path)));
    }

    EXPECT_TRUE (first.tryLock (toFile (path)));
}

// Opening a FIFO for reading can block until a writer appears, so a quick failure here also shows
// tryLock does not wait. Each refusal must leave isLocked false.
TEST_F (PlatformFileTest, LocksOnlyExistingRegularFilesWithoutBlocking)
{
    const auto fifo = folder / "fifo.live";
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    std::filesystem::create_directory (folder / "directory.live");
    writeBytes (folder / "target", "x");
    std::filesystem::create_symlink (folder / "target", folder / "link.live");

    for (const char* name : { "fifo.live", "directory.live", "link.live", "missing.live" })
    {
        FileLock lock;
        EXPECT_FALSE (lock.tryLock (toFile (folder / name))) << name;
        EXPECT_FALSE (lock.isLocked()) << name;
    }
}

TEST_F (PlatformFileTest, WriteReplacesContentAndLeavesNoTemporaryFile)
{
    const auto target = folder / "privacy.json";
    writeBytes (target, "old content that is longer");

    // writeText turns a bare "\n" into "\r\n" and keeps an existing "\r\n" as is:
    // "one\ntwo\r\nthree" becomes "one\r\ntwo\r\nthree". The shorter text must leave none of the
    // longer old content behind.
    ASSERT_TRUE (SafeFileWriter::writeText (toFile (target), "one\ntwo\r\nthree"));
    EXPECT_EQ (readBytes (target), "one\r\ntwo\r\nthree");
    // Only the target remains, so no temporary file from the write is left over.
    EXPECT_EQ (namesInFolder(), std::vector<std::string> { "privacy.json" });
}

TEST_F (PlatformFileTest, FailedWriteKeepsThePreviousFileAndReportsFailure)
{
    const auto target = folder / "status.json";
    writeBytes (target, "previous");

    // The file-size limit makes the write itself fail, as a full disk would.
    rlimit previousLimit {};
    ::getrlimit (RLIMIT_FSIZE, &previousLimit);
    // Ignoring SIGXFSZ makes an over-limit write return an error instead of ending the test
    // process.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit smallLimit = previousLimit;
    // A soft limit of 16 bytes is far below the 4096 bytes written below.
    smallLimit.rlim_cur = 16;
    ::setrlimit (RLIMIT_FSIZE, &smallLimit);

    const std::string large (4096, 'n');
    const bool written = SafeFileWriter::write (toFile (target), large.data(), large.size());

    ::setrlimit (RLIMIT_FSIZE, &previousLimit);
    std::signal (SIGXFSZ, previousHandler);

    // Limit and handler are restored first, so the checks and later tests run with normal limits.
    EXPECT_FALSE (written);
    EXPECT_EQ (readBytes (target), "previous");
    EXPECT_EQ (namesInFolder(), std::vector<std::string> { "status.json" });

    // Something in the way of the rename.
    std::filesystem::create_directory (folder / "blocked.json");
    // The target is a directory, so the final rename can't replace it; the directory must still be
    // there afterwards.
    EXPECT_FALSE (SafeFileWriter::writeText (toFile (folder / "blocked.json"), "x"));
    EXPECT_TRUE (std::filesystem::is_directory (folder / "blocked.json"));

    // No folder at all.
    EXPECT_FALSE (SafeFileWriter::writeText (toFile (folder / "missing" / "file.json"), "x"));
    // The missing-folder write creates nothing, and the earlier failures left no temporaries
    // beside the two names.
    EXPECT_EQ (namesInFolder(), (std::vector<std::string> { "blocked.json", "status.json" }));
}

TEST_F (PlatformFileTest, CarriedLockMovesToTheNewFile)
{
    const auto target = folder / "session-1-abcdefgh.live";
    FileLock lock;

    // Passing the FileLock makes writeText hold a lock on the file it has just written.
    ASSERT_TRUE (SafeFileWriter::writeText (toFile (target), "first", &lock));
    ASSERT_TRUE (lock.isLocked());
    FileLock probe;
    EXPECT_FALSE (probe.tryLock (toFile (target)));

    // After a second replacing write the lock is still held on the file now at the target path, so
    // probe still fails.
    ASSERT_TRUE (SafeFileWriter::writeText (toFile (target), "second", &lock));
    EXPECT_EQ (readBytes (target), "second");
    EXPECT_FALSE (probe.tryLock (toFile (target)));

    // A failed write keeps the lock where it was.
    std::filesystem::create_directory (folder / "in-the-way");
    // A write that fails at the rename leaves the lock on the previous file.
    EXPECT_FALSE (SafeFileWriter::writeText (toFile (folder / "in-the-way"), "x", &lock));
    EXPECT_FALSE (probe.tryLock (toFile (target)));

    lock.unlock();
    EXPECT_TRUE (probe.tryLock (toFile (target)));
}

TEST_F (PlatformFileTest, OwnerOnlyWriteAndMoveOverReplaceTheTarget)
{
    const auto source = folder / "pending-crash.json";
    // 200000 bytes plus a trailing "end", so a write cut short shows up as a mismatch at the tail.
    std::string content (200000, 'c');
    content += "end";
    writeBytes (source, content);
    writeBytes (folder / "copy.json", "old");

    ASSERT_TRUE (SafeFileWriter::writeOwnerOnly (toFile (folder / "copy.json"), content.data(), content.size()));
    EXPECT_EQ (readBytes (folder / "copy.json"), content);
    // Masking with perms::all keeps only permission bits, which must be exactly owner read and
    // write (0600).
    EXPECT_EQ (std::filesystem::status (folder / "copy.json").permissions() & std::filesystem::perms::all,
               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // moveOver replaces the existing copy and leaves no source behind.
    ASSERT_TRUE (SafeFileWriter::moveOver (toFile (source), toFile (folder / "copy.json")));
    EXPECT_FALSE (std::filesystem::exists (source));
    EXPECT_EQ (readBytes (folder / "copy.json"), content);
}

// Uses a 1024-byte cap, so large.json at 1025 bytes is one over. The two hard-linked names share a
// link count of 2, so both are rejected, the original name included. The symlink is rejected even
// though the file it points to is accepted, and a missing file gets its own status.
TEST_F (PlatformFileTest, SingleLinkReaderTakesOnlyARegularFileOfItsOwn)
{
    const auto file = folder / "own.json";
    writeBytes (file, "content");
    std::filesystem::create_symlink (file, folder / "symlink.json");
    writeBytes (folder / "linked.json", "content");
    std::filesystem::create_hard_link (folder / "linked.json", folder / "second-link.json");
    writeBytes (folder / "large.json", std::string (1025, 'x'));
    ASSERT_EQ (::mkfifo ((folder / "fifo").c_str(), 0600), 0);

    const struct
    {
        const char* name;
        SafeFileReader::Status expected;
    } cases[] = {
        { "own.json", SafeFileReader::Status::ok },
        { "symlink.json", SafeFileReader::Status::rejected },
        { "linked.json", SafeFileReader::Status::rejected },
        { "second-link.json", SafeFileReader::Status::rejected },
        { "large.json", SafeFileReader::Status::rejected },
        { "fifo", SafeFileReader::Status::rejected },
        { "missing.json", SafeFileReader::Status::missing },
    };

    for (const auto& c : cases)
    {
        std::string bytes;
        EXPECT_EQ (SafeFileReader::readSingleLinkFile (toFile (folder / c.name), 1024, bytes), c.expected) << c.name;

        if (c.expected == SafeFileReader::Status::ok)
        {
            EXPECT_EQ (bytes, "content");
        }
    }
}

TEST_F (PlatformFileTest, ReaderRefusesWhatIsNotASmallRegularJsonObject)
{
    const std::string deep = std::string (100000, '[') + std::string (100000, ']');
    const std::string bigButValid = "{\"padding\":\"" + std::string (70000, 'p') + "\"}";
    std::string nestedObject = "1";

    // Wraps "1" thirty times: after one pass it is {"a":1}, after thirty it is an object thirty
    // levels deep, which must still be accepted.
    for (int i = 0; i < 30; ++i)
        nestedObject = "{\"a\":" + nestedObject + "}";

    // Each case is written to a file of its own name and read with a 64 * 1024 = 65536-byte cap.
    // "big" is over 70000 bytes of valid JSON and is refused for size alone. Arrays and scalars
    // are refused because only an object is accepted.
    const struct
    {
        const char* name;
        std::string content;
        SafeFileReader::Status expected;
    } cases[] = {
        { "object", "{\"a\":1}", SafeFileReader::Status::ok },
        { "bom", "\xef\xbb\xbf{\"a\":1}", SafeFileReader::Status::ok },
        { "empty", "", SafeFileReader::Status::rejected },
        { "array", "[1,2]", SafeFileReader::Status::rejected },
        { "scalar", "true", SafeFileReader::Status::rejected },
        { "truncated", "{\"a\":", SafeFileReader::Status::rejected },
        { "garbage", "not json at all", SafeFileReader::Status::rejected },
        { "badutf8", "{\"a\":\"\xff\xfe\"}", SafeFileReader::Status::rejected },
        { "nul", "{\"a\":1,\"note\":\"x\\u0000\"}", SafeFileReader::Status::rejected },
        { "zerobyte", std::string ("{\"a\":1}\0{\"b\":2}", 15), SafeFileReader::Status::rejected },
        { "deep", deep, SafeFileReader::Status::rejected },
        { "nested", nestedObject, SafeFileReader::Status::ok },
        { "big", bigButValid, SafeFileReader::Status::rejected },
    };

    for (const auto& c : cases)
    {
        writeBytes (folder / c.name, c.content);
        juce::var object;
        EXPECT_EQ (SafeFileReader::readJsonObject (toFile (folder / c.name), 64 * 1024, object), c.expected) << c.name;
        // The output holds an object exactly when the status is ok; every refusal leaves it
        // without one.
        EXPECT_EQ (object.getDynamicObject() != nullptr, c.expected == SafeFileReader::Status::ok) << c.name;
    }

    juce::var object;
    EXPECT_EQ (SafeFileReader::readJsonObject (toFile (folder / "missing"), 1024, object), SafeFileReader::Status::missing);
    // A folder at the path reports missing, not rejected.
    EXPECT_EQ (SafeFileReader::readJsonObject (toFile (folder), 1024, object), SafeFileReader::Status::missing);

    ASSERT_EQ (::mkfifo ((folder / "fifo").c_str(), 0600), 0);
    // A FIFO is rejected without blocking the read.
    EXPECT_EQ (SafeFileReader::readJsonObject (toFile (folder / "fifo"), 1024, object), SafeFileReader::Status::rejected);
}

TEST_F (PlatformFileTest, ModificationTimeHasMillisecondPrecision)
{
    const auto path = folder / "hub-heartbeat.json";
    writeBytes (path, "{}");
    // 1700000000123 ms carries a 123 ms fraction, which must come back exactly.
    setModificationTime (path, 1700000000123);

    EXPECT_EQ (SafeFileReader::modificationTimeMillis (toFile (path)), std::optional<juce::int64> (1700000000123));
    EXPECT_FALSE (SafeFileReader::modificationTimeMillis (toFile (folder / "missing")).has_value());
    // A folder, like a missing path, gives no time at all.
    EXPECT_FALSE (SafeFileReader::modificationTimeMillis (toFile (folder)).has_value());
}

} // namespace

TEST_F (PlatformFileTest, NewNamesAreNeverTakenFromAnExistingFile)
{
    writeBytes (folder / "tarn-1.json", "first report");

    const std::string second = "second report";
    // createOwnerOnly refuses a name already in use and leaves that file's bytes as they were.
    EXPECT_EQ (SafeFileWriter::createOwnerOnly (toFile (folder / "tarn-1.json"), second.data(), second.size()),
               NewFileResult::alreadyExists);
    EXPECT_EQ (readBytes (folder / "tarn-1.json"), "first report");

    ASSERT_EQ (SafeFileWriter::createOwnerOnly (toFile (folder / "tarn-2.json"), second.data(), second.size()), NewFileResult::created);
    EXPECT_EQ (readBytes (folder / "tarn-2.json"), second);
    // A newly created file is owner read and write only (0600).
    EXPECT_EQ (std::filesystem::status (folder / "tarn-2.json").permissions() & std::filesystem::perms::all,
               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    writeBytes (folder / "a.live", "a");
    // moveToNewName refuses an existing target and leaves the source in place.
    EXPECT_EQ (SafeFileWriter::moveToNewName (toFile (folder / "a.live"), toFile (folder / "tarn-1.json")), NewFileResult::alreadyExists);
    EXPECT_EQ (readBytes (folder / "a.live"), "a");
    EXPECT_EQ (SafeFileWriter::moveToNewName (toFile (folder / "a.live"), toFile (folder / "b.json")), NewFileResult::created);
    EXPECT_EQ (readBytes (folder / "b.json"), "a");
    // a.live was already moved to b.json, so this call fails outright; failed is a separate result
    // from alreadyExists.
    EXPECT_EQ (SafeFileWriter::moveToNewName (toFile (folder / "a.live"), toFile (folder / "c.json")), NewFileResult::failed);

    EXPECT_EQ (namesInFolder(), (std::vector<std::string> { "b.json", "tarn-1.json", "tarn-2.json" }));
}

TEST_F (PlatformFileTest, OnlyOurOwnStaleTemporaryFilesAreRemoved)
{
    writeBytes (folder / "target", "linked to");
    // Used as an age: the target's time below is set to now minus this value in milliseconds.
    const auto old = 61000;

    // Only the first case expects removal. The others are too new (50000 rather than 61000),
    // rejected by the predicate, have a '-' in the random part, end in ".temp", or lack the
    // leading dot and ".tmp" form. The last two are a directory and a symlink whose names match.
    const struct
    {
        const char* name;
        std::function<void (const std::filesystem::path&)> plant;
        bool removed;
    } cases[] = {
        { ".privacy.json.Ab12Cd.tmp", [&] (const auto& p) { plantOldFile (p, old); }, true },
        { ".privacy.json.Ef34Gh.tmp", [&] (const auto& p) { plantOldFile (p, 50000); }, false },
        { ".settings.json.Ab12Cd.tmp", [&] (const auto& p) { plantOldFile (p, old); }, false },
        { ".privacy.json.Ab-2Cd.tmp", [&] (const auto& p) { plantOldFile (p, old); }, false },
        { ".privacy.json.Ab12Cd.temp", [&] (const auto& p) { plantOldFile (p, old); }, false },
        { "privacy.json", [&] (const auto& p) { plantOldFile (p, old); }, false },
        { ".privacy.json.Dir123.tmp", [] (const auto& p) { std::filesystem::create_directory (p); }, false },
        { ".privacy.json.Lnk123.tmp", [&] (const auto& p) { std::filesystem::create_symlink (folder / "target", p); }, false },
    };

    for (const auto& c : cases)
        c.plant (folder / c.name);

    // The target is made old too, so the symlink's followed time looks stale; the link must still
    // stay and the target keep its content.
    setModificationTime (folder / "target", juce::Time::currentTimeMillis() - old);

    // The predicate receives the base name of the file a temporary belongs to; only "privacy.json"
    // is accepted here.
    SafeFileWriter::removeStaleTemporaryFiles (toFile (folder), [] (std::string_view name) { return name == "privacy.json"; });

    for (const auto& c : cases)
        EXPECT_EQ (std::filesystem::exists (std::filesystem::symlink_status (folder / c.name)), ! c.removed) << c.name;

    EXPECT_EQ (readBytes (folder / "target"), "linked to");

    // A missing folder is nothing to clean.
    SafeFileWriter::removeStaleTemporaryFiles (toFile (folder / "missing"), [] (std::string_view) { return true; });
}

TEST_F (PlatformFileTest, UserLockFileWaitsAtMostItsBoundAndIsCreatedOwnerOnly)
{
    const auto path = folder / "shared.lock";

    UserLockFile first;
    // A bound of 0 still succeeds on a free lock, and the lock file is created owner read and
    // write only.
    ASSERT_TRUE (first.lock (toFile (path), 0));
    EXPECT_EQ (std::filesystem::status (path).permissions() & std::filesystem::perms::all,
               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A second holder in this process gives up once its bound has passed.
    UserLockFile second;
    // first holds the lock, so second must give up after its 100 ms bound.
    EXPECT_FALSE (second.lock (toFile (path), 100));

    // It gets the lock as soon as the holder lets go within the bound.
    std::thread releaser ([&] {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        first.unlock();
    });
    // The releaser unlocks after about 50 ms, well inside the 5000 ms bound, so second must get
    // the lock while waiting. The thread is joined before second unlocks.
    EXPECT_TRUE (second.lock (toFile (path), 5000));
    releaser.join();
    second.unlock();

    // Another process holding it.
    {
        ChildProcessLock child (path);
        ASSERT_TRUE (child.isLocked());
        // A lock held by another process also makes a 50 ms wait fail; after the block the child
        // has let go and the same call succeeds.
        EXPECT_FALSE (first.lock (toFile (path), 50));
    }

    EXPECT_TRUE (first.lock (toFile (path), 50));
    EXPECT_TRUE (std::filesystem::exists (path));
}

// A stray thing at a lock path: this user's own unusable one is replaced, never followed, and
// locked; what is not this user's to remove is left and never waited for. Either way the caller
// may write.
TEST_F (PlatformFileTest, UserLockFileReplacesWhatIsTheUsersOwnAndPassesWhatIsNot)
{
    const auto path = folder / "shared.lock";
    const auto elsewhere = home.path() / "elsewhere";

    enum class After
    {
        freshLock,
        leftAlone
    };

    struct Case
    {
        const char* name;
        std::function<bool()> plant;
        After after;
    };

    // Each case plants something at the lock path, and lock must return true either way. freshLock
    // cases must end up locked on a new owner-only regular file owned by the effective user.
    // leftAlone cases must return without locking and leave the planted entry's inode, owner and
    // mode unchanged.
    std::vector<Case> cases = {
        { "link to an existing file", [&] {
             writeBytes (elsewhere, "not a lock");
             return ::symlink (elsewhere.c_str(), path.c_str()) == 0;
         },
          After::freshLock },
        { "dangling link", [&] { return ::symlink (elsewhere.c_str(), path.c_str()) == 0; }, After::freshLock },
        { "FIFO", [&] { return ::mkfifo (path.c_str(), 0600) == 0; }, After::freshLock },
        { "own file of mode 000", [&] {
             writeBytes (path, "");
             return ::chmod (path.c_str(), 0) == 0;
         },
          After::freshLock },
        { "folder", [&] { return ::mkdir (path.c_str(), 0700) == 0 && ::mkdir ((path / "inside").c_str(), 0700) == 0; }, After::leftAlone },
    };

    // Only the superuser can make a file of another user here.
    if (::geteuid() == 0)
        cases.push_back ({ "another user's file", [&] {
                              writeBytes (path, "");
                              return ::chown (path.c_str(), 65534, 65534) == 0;
                          },
                           After::leftAlone });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears what the previous case planted, including the folder case's inner folder, and
        // removes any file the links pointed to.
        std::filesystem::remove_all (path);
        std::filesystem::remove (elsewhere);
        ASSERT_TRUE (c.plant());
        const bool elsewhereExisted = std::filesystem::exists (elsewhere);
        struct stat planted
        {
        };
        // lstat does not follow links, so this records the planted entry itself, link or not.
        ASSERT_EQ (::lstat (path.c_str(), &planted), 0);

        UserLockFile lock;
        EXPECT_TRUE (lock.lock (toFile (path), 5000)) << "the caller may write";

        struct stat after
        {
        };
        ASSERT_EQ (::lstat (path.c_str(), &after), 0);

        if (c.after == After::freshLock)
        {
            EXPECT_TRUE (lock.isLocked());
            EXPECT_TRUE (S_ISREG (after.st_mode));
            EXPECT_EQ (after.st_uid, ::geteuid());
            // No group or other permission bits may be set.
            EXPECT_EQ (after.st_mode & 077, 0u) << "owner-only";

            // It is the lock every other process now takes.
            UserLockFile second;
            // A second holder with zero wait fails, so the new file carries a lock other holders
            // contend for.
            EXPECT_FALSE (second.lock (toFile (path), 0));
        }
        else
        {
            EXPECT_FALSE (lock.isLocked());
            EXPECT_EQ (after.st_ino, planted.st_ino);
            EXPECT_EQ (after.st_uid, planted.st_uid);
            EXPECT_EQ (after.st_mode, planted.st_mode);
        }

        // A dangling link must not bring its target into being, and an existing target must keep
        // its content.
        EXPECT_EQ (std::filesystem::exists (elsewhere), elsewhereExisted) << "the link was not followed";
        if (elsewhereExisted)
        {
            EXPECT_EQ (readBytes (elsewhere), "not a lock");
        }
        // Replacing an entry leaves nothing else beside the lock path.
        EXPECT_EQ (namesInFolder(), std::vector<std::string> { "shared.lock" }) << "nothing left beside it";
    }
}
