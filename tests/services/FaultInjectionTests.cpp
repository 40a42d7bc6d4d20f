// The shared files' locks and the crash report's hand-over when the system fails a call, or
// another process changes a file, at the worst moment: made to happen here through hooks on the
// system calls (SystemCallHooks.h).
#include "ServicesTestSupport.h"
#include "SystemCallHooks.h"

#include "FileLock.h"
#include "MessageLoop.h"
#include "OrvaneHubClient.h"
#include "OrvanePrivacySettings.h"
#include "UserLockFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace orvane::dsp
{
struct PrivacySettingsTestAccess
{
    static std::mutex& processMutex() { return OrvanePrivacySettings::processMutex(); }
    static bool isRetrying (OrvanePrivacySettings& settings) { return settings.isTimerRunning(); }
};
} // namespace orvane::dsp

using namespace orvane::dsp;
using namespace tarn::test;

namespace
{

bool sameFile (const std::filesystem::path& path, const struct stat& expected)
{
    struct stat now
    {
    };
    return ::lstat (path.c_str(), &now) == 0 && now.st_dev == expected.st_dev && now.st_ino == expected.st_ino;
}

bool isUnder (const char* path, const std::filesystem::path& folder)
{
    return path != nullptr && std::string_view (path).starts_with (folder.string() + "/");
}

PrivacyFlags revokedSharing()
{
    PrivacyFlags flags;
    flags.shareCrashReports = false;
    return flags;
}

PrivacyFlags sharingCrashReports()
{
    PrivacyFlags flags;
    flags.shareCrashReports = true;
    return flags;
}

class FaultTest : public ::testing::Test
{
protected:
    hooks::ClearedHooks clearedHooks;
    TemporaryHome home;
    std::filesystem::path privacyFile = vendorFolder (home) / "Platform" / "privacy.json";
    std::filesystem::path privacyLock = vendorFolder (home) / "Platform" / "privacy.json.lock";

    void SetUp() override { std::filesystem::create_directories (privacyFile.parent_path()); }
};

// Only a thing in the way at the lock path is replaced or passed. An open that fails for want of
// descriptors, memory or I/O says nothing about the file, which another process may hold: it is
// neither replaced nor passed, and is tried again while there is time.
TEST_F (FaultTest, AnOpenFailingForWantOfResourcesNeitherReplacesNorPassesTheLock)
{
    const struct
    {
        int error;
        bool everyTime;
        bool heldByAnotherProcess;
        int waitMilliseconds;
        bool locks;
    } cases[] = {
        { EMFILE, false, true, 0, false },
        { EMFILE, true, true, 0, false },
        { ENFILE, false, true, 0, false },
        { ENOMEM, true, true, 0, false },
        { EIO, false, true, 0, false },
        { EMFILE, true, false, 0, false },
        { EMFILE, false, false, 60000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (strerror (c.error)) + (c.everyTime ? ", every time" : ", once")
                      + (c.heldByAnotherProcess ? ", held by another process" : ", free"));
        std::filesystem::remove_all (privacyLock);
        writeBytes (privacyLock, "");
        ::chmod (privacyLock.c_str(), 0600);
        struct stat before
        {
        };
        ASSERT_EQ (::lstat (privacyLock.c_str(), &before), 0);

        std::optional<ChildProcessLock> otherProcess;
        if (c.heldByAnotherProcess)
        {
            otherProcess.emplace (privacyLock);
            ASSERT_TRUE (otherProcess->isLocked());
        }

        std::atomic<int> failed { 0 };
        hooks::onOpen ([&] (const char* path) {
            if (privacyLock != path || (! c.everyTime && failed > 0))
                return 0;
            ++failed;
            return c.error;
        });

        UserLockFile lock;
        const bool mayWrite = lock.lock (toFile (privacyLock), c.waitMilliseconds);
        hooks::clear();

        EXPECT_GE (failed, 1) << "the open was failed";
        EXPECT_EQ (mayWrite, c.locks);
        EXPECT_EQ (lock.isLocked(), c.locks);
        EXPECT_TRUE (sameFile (privacyLock, before)) << "the lock file was not replaced";
        EXPECT_EQ (std::distance (std::filesystem::directory_iterator (privacyLock.parent_path()), {}), 1) << "nothing beside it";
    }
}

// Two holders of the privacy lock could each re-read and replace the file, one undoing the
// other's revocation: while the lock cannot be had, nothing is written and the change waits.
TEST_F (FaultTest, AStoreThatCannotOpenTheHeldLockWritesNothing)
{
    writeBytes (privacyFile, "{\"localHubCommunication\":true,\"productDiscovery\":true,\"shareCrashReports\":true}");
    writeBytes (privacyLock, "");
    const auto stored = readBytes (privacyFile);

    OrvanePrivacySettings settings;
    ChildProcessLock otherProcess (privacyLock);
    ASSERT_TRUE (otherProcess.isLocked());

    bool failedOnce = false;
    hooks::onOpen ([&] (const char* path) {
        if (privacyLock != path || std::exchange (failedOnce, true))
            return 0;
        return EMFILE;
    });

    EXPECT_FALSE (settings.setFlags (revokedSharing()));
    hooks::clear();

    EXPECT_TRUE (failedOnce);
    EXPECT_EQ (readBytes (privacyFile), stored);
    EXPECT_TRUE (settings.hasUnwrittenChanges());
    EXPECT_EQ (settings.getFlags(), revokedSharing());
}

// The retry runs on the message thread: while another process holds the lock it tries once and
// waits for the next tick, never for the lock.
TEST_F (FaultTest, ARetryTriesTheLockWithoutWaiting)
{
    writeBytes (privacyLock, "");
    OrvanePrivacySettings settings;
    ChildProcessLock otherProcess (privacyLock);
    ASSERT_TRUE (otherProcess.isLocked());
    ASSERT_FALSE (settings.setFlags (sharingCrashReports()));

    std::atomic<int> opens { 0 }, attempts { 0 };
    hooks::onOpen ([&] (const char* path) {
        if (privacyLock == path)
            ++opens;
        return 0;
    });
    hooks::onFlock ([&] (int descriptor, int) {
        struct stat locked
        {
        };
        struct stat lockFile
        {
        };
        if (::fstat (descriptor, &locked) == 0 && ::stat (privacyLock.c_str(), &lockFile) == 0 && locked.st_ino == lockFile.st_ino)
            ++attempts;
        return 0;
    });

    ASSERT_TRUE (runMessageLoopUntil ([&] { return opens >= 3; }));
    hooks::clear();

    EXPECT_EQ (attempts, opens.load()) << "one attempt per retry";
    EXPECT_TRUE (settings.hasUnwrittenChanges());

    otherProcess.release();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! settings.hasUnwrittenChanges(); }));
}

// Whether a thread of this process is asleep in the kernel on a futex (a mutex it waits for);
// true where the kernel does not say, so that the test goes on.
bool isWaitingOnAFutex (pid_t thread)
{
    std::ifstream status ("/proc/self/task/" + std::to_string (thread) + "/syscall");
    std::string call;
    return ! (status >> call) || call == std::to_string (SYS_futex);
}

// Instances that go at once on two threads, both waiting for the process's lock: the one that
// goes first hands the retry on to the other, which must not retry while it is being destroyed.
// The last one writes the changes as it goes, without a retry of its own still running.
TEST_F (FaultTest, TheRetryIsHandedOnlyToInstancesThatStay)
{
    writeBytes (privacyLock, "");
    auto first = std::make_unique<OrvanePrivacySettings>();

    {
        ChildProcessLock otherProcess (privacyLock);
        ASSERT_TRUE (otherProcess.isLocked());
        ASSERT_FALSE (first->setFlags (sharingCrashReports()));
    }

    auto second = std::make_unique<OrvanePrivacySettings>();
    ASSERT_TRUE (second->hasUnwrittenChanges());

    std::mutex recordMutex;
    std::map<pid_t, OrvanePrivacySettings*> goingOn;
    std::vector<bool> retryingAtTheLastWrite;

    hooks::onOpen ([&] (const char* path) {
        if (privacyLock == path)
        {
            const std::lock_guard<std::mutex> lock (recordMutex);
            if (const auto going = goingOn.find (::gettid()); going != goingOn.end())
                retryingAtTheLastWrite.push_back (PrivacySettingsTestAccess::isRetrying (*going->second));
        }
        return 0;
    });

    std::atomic<pid_t> firstThread { 0 }, secondThread { 0 };
    const auto destroy = [&] (std::unique_ptr<OrvanePrivacySettings>& settings, std::atomic<pid_t>& thread) {
        return std::thread ([&] {
            {
                const std::lock_guard<std::mutex> lock (recordMutex);
                goingOn[::gettid()] = settings.get();
            }
            thread = ::gettid();
            settings.reset();
        });
    };

    std::unique_lock<std::mutex> processLock (PrivacySettingsTestAccess::processMutex());
    auto firstGoes = destroy (first, firstThread);
    auto secondGoes = destroy (second, secondThread);

    // Both wait for the lock before either may take it (the deadline only keeps a fault from
    // hanging the test).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! (firstThread != 0 && secondThread != 0 && isWaitingOnAFutex (firstThread) && isWaitingOnAFutex (secondThread))
           && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    processLock.unlock();
    firstGoes.join();
    secondGoes.join();
    hooks::clear();

    EXPECT_EQ (retryingAtTheLastWrite, std::vector<bool> { false });
    EXPECT_EQ (parseJson (readBytes (privacyFile)).getProperty ("shareCrashReports", false), juce::var (true));
}

class HandOverFaultTest : public FaultTest
{
protected:
    std::filesystem::path diagnostics = diagnosticsFolder (home);
    std::filesystem::path pendingCrash = diagnostics / "pending-crash.json";
    std::filesystem::path inbox = hubFolder (home) / "Inbox" / "CrashReports";

    // One start of a plug-in instance that shares crash reports.
    void startSharing()
    {
        OrvanePrivacySettings settings;
        settings.setFlags (sharingCrashReports());
        OrvaneHubClient client (tarnDescriptor(), tarnIdentity(), &settings, toFile (pendingCrash));
        runMessageLoopFor (50);
    }

    // The renames that another file system refuses: out of the diagnostics into the inbox.
    bool crossesFileSystems (const char* from, const char* to) const { return isUnder (from, diagnostics) && isUnder (to, inbox); }

    std::multiset<std::string> inboxContents() const
    {
        std::multiset<std::string> contents;

        if (std::filesystem::is_directory (inbox))
            for (const auto& entry : std::filesystem::directory_iterator (inbox))
                contents.insert (entry.is_symlink() ? "a link" : readBytes (entry.path()));

        return contents;
    }
};

// The report's name, swapped for a link after the report was checked, is never followed, and
// what it leads to never reaches the inbox: only the very file that was checked is handed over.
TEST_F (HandOverFaultTest, AReportSwappedForALinkAfterItsCheckIsNeitherFollowedNorHandedOver)
{
    for (const bool otherFileSystem : { false, true })
    {
        SCOPED_TRACE (otherFileSystem ? "inbox on another file system" : "inbox on the same file system");
        std::filesystem::remove_all (diagnostics);
        std::filesystem::remove_all (inbox);
        const auto outside = home.path() / "outside" / "secret.txt";
        const auto link = diagnostics / "swapped.json";
        writeBytes (outside, "not a report");
        ::chmod (outside.c_str(), 0644);
        writeBytes (pendingCrash, crashedSessionJson());
        std::filesystem::create_symlink (outside, link);

        // At the first step that names the report after its check, the name changes hands.
        std::atomic<bool> swapped { false };
        const auto swapOnce = [&] (const char* path) {
            if (pendingCrash == path && ! swapped.exchange (true))
                ::syscall (SYS_renameat2, AT_FDCWD, pendingCrash.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
        };
        hooks::onChmod ([&] (const char* path) {
            swapOnce (path);
            return 0;
        });
        hooks::onRename ([&] (const char* from, const char* to) {
            swapOnce (from);
            return otherFileSystem && crossesFileSystems (from, to) ? EXDEV : 0;
        });

        startSharing();
        hooks::clear();

        EXPECT_TRUE (swapped);
        EXPECT_EQ (std::filesystem::status (outside).permissions(), std::filesystem::perms (0644)) << "the link was not followed";
        EXPECT_EQ (readBytes (outside), "not a report");

        for (const auto& content : inboxContents())
            EXPECT_EQ (content, crashedSessionJson());
    }
}

// Copying to another file system can fail after the report was claimed, while another crashed
// session's report takes its name: the claim goes back under a free name, and both reports reach
// the hub once there is room.
TEST_F (HandOverFaultTest, AReportWhoseCopyFailedWaitsUnderAFreeName)
{
    const auto firstReport = crashedSessionJson ("tarn", "first crash");
    const auto secondReport = crashedSessionJson ("tarn", "second crash");
    writeBytes (pendingCrash, firstReport);

    std::atomic<bool> inboxFull { true };
    hooks::onRename ([&] (const char* from, const char* to) {
        if (crossesFileSystems (from, to))
            return EXDEV;
        if (! isUnder (to, inbox) || ! inboxFull)
            return 0;
        // The copy is complete and about to take its name in the inbox.
        if (! std::filesystem::exists (pendingCrash))
            writeBytes (pendingCrash, secondReport);
        return ENOSPC;
    });

    startSharing();

    EXPECT_EQ (inboxContents(), std::multiset<std::string> {});
    const auto waiting = pendingCrashNames (diagnostics);
    ASSERT_EQ (waiting.size(), 2u);
    std::multiset<std::string> waitingContents;
    for (const auto& name : waiting)
        waitingContents.insert (readBytes (diagnostics / name));
    EXPECT_EQ (waitingContents, (std::multiset<std::string> { firstReport, secondReport }));

    inboxFull = false;
    startSharing();
    hooks::clear();

    EXPECT_EQ (inboxContents(), (std::multiset<std::string> { firstReport, secondReport }));
    EXPECT_EQ (pendingCrashNames (diagnostics), std::vector<std::string> {});
}

} // namespace
