// The lock that Tarn processes of one user take before they re-read and replace the settings
// file, tried with real processes: where it is, that a process holding it delays neither an
// opening nor a finish change for long, that a change made meanwhile is written once it is
// free (also by a process that ends, and after JUCE shut down and started again), that a stray
// thing at the lock path is neither followed nor in the way, many processes storing at once,
// and writers killed mid-write.
#include "ChildProcessLock.h"
#include "EditorSettingsFile.h"
#include "EditorStage.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tarn::test;
using orvane::dsp::OrvanePluginEditor;

namespace
{

juce::File lockFile()
{
    return settingsFile().getSiblingFile ("OrvaneDSP-Tarn.settings.lock");
}

// Runs the message loop (the retry timer among it) until the value on disk is the expected one.
bool waitForStoredValue (const juce::String& key, const juce::String& expected, int maximumMilliseconds = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maximumMilliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (settingsFile().existsAsFile() && storedValue (key) == expected)
            return true;
        pumpMessages (20);
    }
    return false;
}

// Another Tarn's process holding the settings lock, having replaced the settings file with the
// given text under it (as that Tarn writing its own key); with no text it leaves the file alone.
class HeldSettingsLock : public ChildProcessLock
{
public:
    HeldSettingsLock (const juce::File& lock, const juce::String& settingsText)
        : ChildProcessLock (lock.getFullPathName().toStdString(),
                            settingsText.isEmpty() ? std::filesystem::path() : std::filesystem::path (settingsFile().getFullPathName().toStdString()),
                            settingsText.toStdString())
    {
    }

    bool isHeld() const noexcept { return isLocked(); }
};

juce::String settingsText (const juce::String& key, const juce::String& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name=\"" + key + "\" val=\"" + value + "\"/>\r\n</PROPERTIES>\r\n";
}

void expectLockFileIsOurOwn()
{
    struct stat info
    {
    };
    ASSERT_EQ (::lstat (lockFile().getFullPathName().toRawUTF8(), &info), 0) << "beside the settings file";
    EXPECT_TRUE (S_ISREG (info.st_mode));
    EXPECT_EQ (info.st_uid, ::geteuid());
    EXPECT_EQ (info.st_mode & 077, 0u) << "no other user may open it";
}

} // namespace

TEST_F (EditorSettings, LockFileIsTheUsersOwnBesideTheSettings)
{
    openEditor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
    expectLockFileIsOurOwn();
}

TEST_F (EditorSettings, LockHeldElsewhereDelaysNothingAndTheChangeIsWrittenOnceFree)
{
    openEditor();

    HeldSettingsLock holder (lockFile(), settingsText ("otherProcessKey", "kept"));
    ASSERT_TRUE (holder.isHeld());

    // Opening and changing go on while the lock is held: the change takes effect in the editor.
    openEditor();
    expectFinish (stage->editor(), 0);

    for (const int finish : { 2, 1 })
    {
        stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + finish);
        expectFinish (stage->editor(), finish);
    }

    // Kept by this process while it waits: a new editor shows it.
    expectFinish (openEditor(), 1);
    pumpMessages (600);
    EXPECT_EQ (storedValue ("finish"), "<missing>") << "nothing written past the holder";
    EXPECT_EQ (storedValue ("otherProcessKey"), "kept");

    holder.release();
    EXPECT_TRUE (waitForStoredValue ("finish", "1"));
    EXPECT_EQ (storedValue ("otherProcessKey"), "kept");
    EXPECT_TRUE (writeUnwrittenSettings (0));
}

TEST_F (EditorSettings, ChangeWaitingForTheLockIsWrittenWhenItsProcessEnds)
{
    HeldSettingsLock holder (lockFile(), {});
    ASSERT_TRUE (holder.isHeld());
    const auto signals = juce::File (settingsHomePath().string()).getChildFile ("signals-exit");
    signals.deleteRecursively();
    ASSERT_TRUE (signals.createDirectory());

    const auto child = startSecondProcess ("EditorSettingsChildProcess.StoresItsKey",
                                           { { childKeyVariable, "leavingProcessKey" },
                                             { childSignalsVariable, signals.getFullPathName() },
                                             { childLeavesToExitVariable, "1" } });
    ASSERT_NE (child, nullptr);
    EXPECT_TRUE (waitForFile (signals.getChildFile ("leavingProcessKey.stored"), 60000));
    EXPECT_EQ (storedValue ("leavingProcessKey"), "<missing>") << "nothing written past the holder";

    holder.release();
    ASSERT_TRUE (signals.getChildFile ("go").create());
    EXPECT_TRUE (secondProcessPassed (*child));
    EXPECT_EQ (storedValue ("leavingProcessKey"), "1");
    signals.deleteRecursively();
}

TEST_F (EditorSettings, StrayThingAtTheLockPathIsNeitherFollowedNorInTheWay)
{
    const auto lock = lockFile().getFullPathName().toStdString();
    const auto elsewhere = juce::File (settingsHomePath().string()).getChildFile ("elsewhere");
    elsewhere.deleteRecursively();
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto chosen = elsewhere.getChildFile ("chosen").getFullPathName().toStdString();
    const auto existing = elsewhere.getChildFile ("existing");
    ASSERT_TRUE (existing.replaceWithText ("someone else's"));

    // The user's own things are replaced by a fresh lock; a folder or another user's file is
    // left where it is, and the settings are written without the lock.
    struct Plant
    {
        const char* name;
        std::function<bool()> make;
        bool replaced;
    };
    std::vector<Plant> plants = {
        { "symlink to a new file", [&] { return ::symlink (chosen.c_str(), lock.c_str()) == 0; }, true },
        { "symlink to an existing file", [&] { return ::symlink (existing.getFullPathName().toRawUTF8(), lock.c_str()) == 0; }, true },
        { "FIFO", [&] { return ::mkfifo (lock.c_str(), 0600) == 0; }, true },
        { "own file of mode 000", [&] {
             const int fd = ::open (lock.c_str(), O_RDWR | O_CREAT | O_EXCL, 0000);
             return fd >= 0 && ::close (fd) == 0;
         },
          true },
        { "directory", [&] { return ::mkdir (lock.c_str(), 0700) == 0; }, false },
    };
    if (::geteuid() == 0)
        plants.push_back ({ "another user's file", [&] {
                               const int fd = ::open (lock.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
                               const bool ok = fd >= 0 && ::fchown (fd, 65534, 65534) == 0;
                               return ::close (fd) == 0 && ok;
                           },
                            false });

    int finish = 0;
    openEditor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + finish);
    ASSERT_EQ (storedValue ("finish"), "0");

    for (const auto& plant : plants)
    {
        SCOPED_TRACE (plant.name);
        std::filesystem::remove_all (lock);
        ASSERT_TRUE (plant.make());
        struct stat planted
        {
        };
        ASSERT_EQ (::lstat (lock.c_str(), &planted), 0);

        finish = (finish + 1) % 3;
        openEditor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + finish);
        expectFinish (stage->editor(), finish);
        EXPECT_EQ (storedValue ("finish"), juce::String (finish)) << "written by the change itself";
        EXPECT_TRUE (writeUnwrittenSettings (0));
        EXPECT_FALSE (std::filesystem::exists (chosen)) << "the link was not followed";
        EXPECT_EQ (existing.loadFileAsString(), "someone else's");

        if (plant.replaced)
        {
            expectLockFileIsOurOwn();
        }
        else
        {
            struct stat after
            {
            };
            ASSERT_EQ (::lstat (lock.c_str(), &after), 0);
            EXPECT_EQ (after.st_ino, planted.st_ino) << "left alone";
            EXPECT_EQ (after.st_uid, planted.st_uid);
        }
    }
    std::filesystem::remove_all (lock);
    elsewhere.deleteRecursively();
}

TEST_F (EditorSettings, ManyProcessesStoringAtOnceKeepEveryKey)
{
    constexpr int processes = 8;
    constexpr int rounds = 40;
    const auto signals = juce::File (settingsHomePath().string()).getChildFile ("signals-many");
    signals.deleteRecursively();
    ASSERT_TRUE (signals.createDirectory());

    // The lock held elsewhere, so every first half waits and the second halves collide.
    std::filesystem::remove_all (lockFile().getFullPathName().toStdString());
    HeldSettingsLock holder (lockFile(), {});
    ASSERT_TRUE (holder.isHeld());

    std::vector<std::unique_ptr<juce::ChildProcess>> children;
    for (int i = 0; i < processes; ++i)
    {
        children.push_back (startSecondProcess ("EditorSettingsChildProcess.StoresItsKey",
                                                { { childKeyVariable, "key" + juce::String (i) },
                                                  { childSignalsVariable, signals.getFullPathName() },
                                                  { childRoundsVariable, juce::String (rounds) } }));
        ASSERT_NE (children.back(), nullptr);
    }

    for (int i = 0; i < processes; ++i)
        EXPECT_TRUE (waitForFile (signals.getChildFile ("key" + juce::String (i) + ".stored"), 60000)) << i;
    EXPECT_FALSE (settingsFile().exists()) << "nothing written without the lock";

    holder.release();
    ASSERT_TRUE (signals.getChildFile ("go").create());

    for (auto& child : children)
        EXPECT_TRUE (secondProcessPassed (*child));

    EXPECT_TRUE (fileIsSoundXml());
    for (int i = 0; i < processes; ++i)
        EXPECT_EQ (storedValue ("key" + juce::String (i)), juce::String (rounds)) << i;
    signals.deleteRecursively();
}

TEST_F (EditorSettings, WriterKilledAtAnyMomentLeavesAWholeFile)
{
    std::mt19937 random (20);
    std::uniform_int_distribution<int> delay (0, 60);
    storeInThisProcess ("finish", 1);

    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        const auto child = startSecondProcess ("EditorSettingsChildProcess.StoresItsKey",
                                               { { childKeyVariable, "killedKey" }, { childRoundsVariable, "1000000" } });
        ASSERT_NE (child, nullptr);
        const auto end = juce::Time::getMillisecondCounter() + 60000;
        while (storedValue ("killedKey") == "<missing>" && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (5);
        juce::Thread::sleep (delay (random));
        ASSERT_TRUE (child->kill());
        child->waitForProcessToFinish (10000);

        EXPECT_TRUE (fileIsSoundXml());
        EXPECT_EQ (storedValue ("finish"), "1");
        EXPECT_GE (storedValue ("killedKey").getIntValue(), 1);
    }
}

namespace
{
// True once a descriptor of this process is open on file.
bool thisProcessHasOpen (const juce::File& file)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/fd", error))
    {
        std::error_code unreadable;
        if (std::filesystem::read_symlink (entry.path(), unreadable) == file.getFullPathName().toStdString())
            return true;
    }
    return false;
}
} // namespace

// Processes ending together take the lock in turns for their last writes, so the write at the
// end waits for it longer than a change does.
TEST_F (EditorSettings, WriteAtTheEndWaitsForTheLockLongerThanAChange)
{
    using Clock = std::chrono::steady_clock;
    using orvane::dsp::EditorSettingsFile;
    // A change's wait four times over: a last write that waits only as long as a change has
    // long given up by then, and on a machine that is not stalled the end's wait is still far
    // from over.
    constexpr auto wellPastAChange = 4 * std::chrono::milliseconds (EditorSettingsFile::lockWaitMilliseconds);

    HeldSettingsLock holder (lockFile(), {});
    ASSERT_TRUE (holder.isHeld());
    auto ending = otherProcessSettings();
    ending->store ("endingKey", "1");
    ASSERT_TRUE (ending->hasUnwrittenChanges());

    // The holder lets go once it has seen the last write waiting for the lock (its lock file
    // open here, the settings not yet gone) for longer than that; or, when it never does, once
    // the settings are gone.
    std::atomic<bool> gone { false }, releasedWhileWaiting { false };
    std::thread holderEnds ([&] {
        std::optional<Clock::time_point> seenWaiting;
        while (! gone)
        {
            if (thisProcessHasOpen (lockFile()) && ! gone)
            {
                const auto now = Clock::now();
                if (! seenWaiting)
                    seenWaiting = now;
                else if (now - *seenWaiting > wellPastAChange)
                {
                    holder.release();
                    releasedWhileWaiting = true;
                    return;
                }
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        holder.release();
    });
    const auto started = Clock::now();
    ending.reset();
    const auto waited = Clock::now() - started;
    gone = true;
    holderEnds.join();

    // Written once the lock was free. Not written only when the holder let go too late (a
    // stalled machine), and then given up no sooner than that long after the settings began to
    // go.
    if (storedValue ("endingKey") != "1")
    {
        EXPECT_GE (waited, wellPastAChange) << "given up after " << std::chrono::duration_cast<std::chrono::milliseconds> (waited).count() << " ms, "
                                            << (releasedWhileWaiting ? "though the lock was let go while it waited" : "never seen waiting that long");
    }
}

// The last plug-in instance shuts JUCE down, and the host creates a new one in the same process:
// a change still waiting for the lock is retried on the new message loop, without another change.
TEST_F (EditorSettings, WaitingChangeIsRetriedAfterJuceShutsDownAndANewInstanceStarts)
{
    HeldSettingsLock holder (lockFile(), {});
    ASSERT_TRUE (holder.isHeld());
    openEditor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 2);
    stage.reset();

    juce::shutdownJuce_GUI();
    juce::initialiseJuce_GUI();

    // The new instance's opening finds the lock still held.
    expectFinish (openEditor(), 2);
    EXPECT_EQ (storedValue ("finish"), "<missing>");

    holder.release();
    EXPECT_TRUE (waitForStoredValue ("finish", "2"));
}
