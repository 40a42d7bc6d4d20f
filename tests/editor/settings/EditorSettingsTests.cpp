/*
 * Tests of the editor's settings file, each built on the EditorSettings fixture: opening an
 * editor, choosing a finish through handleMoreMenuResult, then reading the file back with
 * storedValue, fileIsSoundXml or a freshly opened editor. They cover where the file sits, that
 * each choice reaches disk at once, clamping of stored values, and a second writer from
 * otherProcessSettings keeping and removing keys alongside this process's EditorSettingsFile.
 * Damaged files, a directory or FIFO at the settings path, stale temporary files, a deeply nested
 * file and a theme without settings must all be handled without dialogs or hangs. A real second
 * process is also run writing at the same time.
 */
#include "EditorSettingsFile.h"
#include "EditorStage.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utime.h>

using namespace tarn::test;
using orvane::dsp::EditorSettingsFile;
using orvane::dsp::OrvanePluginEditor;

TEST_F (EditorSettings, FileSitsWhereTheFrameworkPutsIt)
{
    const auto expected = juce::File (settingsHomePath().string()).getChildFile ("OrvaneDSP/OrvaneDSP-Tarn.settings");
    EXPECT_EQ (settingsFile(), expected);

    auto& editor = openEditor();
    // An editor of this theme hands out the process-wide EditorSettingsFile singleton rather than
    // a settings object of its own.
    EXPECT_EQ (editor.getSettings(), &EditorSettingsFile::get());
    EXPECT_FALSE (settingsFile().exists()) << "opening writes nothing";
}

TEST_F (EditorSettings, EachFinishChoiceIsStoredAndReadBackByANewEditor)
{
    // Each of 0, 1 and 2 appears, and 2 is chosen three times in a row, so choosing the finish
    // that is already active is covered too.
    for (int finish : { 1, 2, 0, 2, 2 })
    {
        openEditor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + finish);
        expectFinish (stage->editor(), finish);

        // On disk at once, as another process reads it.
        EXPECT_TRUE (fileIsSoundXml());
        EXPECT_EQ (storedValue ("finish"), juce::String (finish));

        // A fresh editor must read the value back from the settings; the old editor alone showing
        // it would prove nothing.
        expectFinish (openEditor(), finish);
    }
}

TEST_F (EditorSettings, ChoosingTheActiveFinishStillWritesIt)
{
    auto& editor = openEditor();
    editor.handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
    // With the file deleted, the repeated choice must still write: had it been skipped as
    // unchanged, storedValue would return "<missing>".
    settingsFile().deleteFile();
    editor.handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
    EXPECT_EQ (storedValue ("finish"), "1");
}

TEST_F (EditorSettings, StoredFinishIsClampedOrReadAsZero)
{
    // The stored text maps to the finish shown: "7" clamps down to 2 and "-1" up to 0; "2x" reads
    // as 2; "moss" and the empty string read as 0.
    const std::pair<const char*, int> cases[] = { { "7", 2 }, { "-1", 0 }, { "1", 1 }, { "2x", 2 }, { "moss", 0 }, { "", 0 } };

    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        frameworkSettings()->setValue ("finish", juce::String (text));
        expectFinish (openEditor(), expected);
    }
}

TEST_F (EditorSettings, FinishWrittenByAnotherProcessIsAppliedAtTheNextOpening)
{
    auto& first = openEditor();
    first.handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);

    auto other = otherProcessSettings();
    other->store ("finish", 2);
    // The open editor keeps its own finish; the other writer's value reaches only the next
    // opening.
    expectFinish (stage->editor(), 1);

    expectFinish (openEditor(), 2);
}

TEST_F (EditorSettings, TwoWritersKeepEachOthersKeys)
{
    auto& mine = EditorSettingsFile::get();
    auto other = otherProcessSettings();

    mine.store ("finish", 1);
    other->store ("panelArtPath", "/art/chassis.png");
    // This store has to merge with what is on disk instead of writing back this writer's older
    // copy, or panelArtPath stored by the other writer would be lost.
    mine.store ("finish", 2);
    other->store ("mainKnobPath", "/art/main.png");

    EXPECT_EQ (storedValue ("finish"), "2");
    EXPECT_EQ (storedValue ("panelArtPath"), "/art/chassis.png");
    EXPECT_EQ (storedValue ("mainKnobPath"), "/art/main.png");

    // A key removed by one writer stays removed for the other.
    other->remove ("panelArtPath");
    // The removal must hold through this writer's next store, so its store may not bring back
    // panelArtPath from what it read before.
    mine.store ("finish", 0);
    EXPECT_EQ (storedValue ("panelArtPath"), "<missing>");
    EXPECT_EQ (storedValue ("mainKnobPath"), "/art/main.png");
}

TEST_F (EditorSettings, DamagedFilesOpenQuietlyAndTheNextSaveIsSound)
{
    const auto sound = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                     "  <VALUE name=\"finish\" val=\"1\"/>\n  <VALUE name=\"panelArtPath\" val=\"/art/chassis.png\"/>\n"
                                     "</PROPERTIES>\n");
    // Four damages to the same file; the "oversized" one grows it to 64 << 20 = 67,108,864 bytes
    // with the sound text at its start.
    const std::pair<const char*, std::function<void (const juce::File&)>> damages[] = {
        { "corrupted", [] (const juce::File& f) { f.replaceWithData ("\x89PNG\r\n\x1a\n\0\0garbage", 16); } },
        { "truncated", [&] (const juce::File& f) { f.replaceWithText (sound.substring (0, sound.length() / 2)); } },
        { "empty", [] (const juce::File& f) { f.replaceWithText ({}); } },
        // Sound at its start, then far longer than a settings file can be.
        { "oversized", [&] (const juce::File& f) {
             f.replaceWithText (sound);
             std::filesystem::resize_file (f.getFullPathName().toStdString(), 64 << 20);
         } },
    };

    for (const auto& [name, damage] : damages)
    {
        SCOPED_TRACE (name);

        // A process that has read the sound file keeps its values.
        settingsFile().replaceWithText (sound);
        // Forgetting the settings makes this process behave as one that has not yet read the sound
        // file.
        forgetSettings();
        expectFinish (openEditor(), 1);
        damage (settingsFile());
        // Still 1 after the damage: the values already read are kept rather than replaced by what
        // the damaged file gives.
        expectFinish (openEditor(), 1);
        EXPECT_EQ (countModals(), 0);
        stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 2);
        EXPECT_TRUE (fileIsSoundXml());
        EXPECT_EQ (storedValue ("finish"), "2");
        // The save over the damaged file also keeps panelArtPath, which came only from the earlier
        // sound read.
        EXPECT_EQ (storedValue ("panelArtPath"), "/art/chassis.png");

        // A new process opens with the built-in finish, then writes a sound file.
        damage (settingsFile());
        forgetSettings();
        // With nothing sound ever read, the editor falls back to finish 0.
        expectFinish (openEditor(), 0);
        EXPECT_EQ (countModals(), 0);
        stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
        EXPECT_TRUE (fileIsSoundXml());
        EXPECT_EQ (storedValue ("finish"), "1");
    }
}

TEST_F (EditorSettings, SettingsPathThatIsADirectoryIsLeftAloneQuietly)
{
    auto& first = openEditor();
    first.handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 2);
    settingsFile().deleteFile();
    ASSERT_TRUE (settingsFile().createDirectory());

    expectFinish (openEditor(), 2);
    stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
    expectFinish (stage->editor(), 1);
    // The save leaves the directory in place rather than removing it, while the editor still shows
    // the new choice.
    EXPECT_TRUE (settingsFile().isDirectory());
    EXPECT_EQ (countModals(), 0);

    // Once the directory is gone the next save writes the file, with what was chosen.
    ASSERT_TRUE (settingsFile().deleteRecursively());
    // This save writes 0, the latest choice, once the directory is gone.
    stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 0);
    EXPECT_EQ (storedValue ("finish"), "0");
}

namespace
{
// Opens the FIFO for writing every so often once the grace time is over, which lets a reader
// blocked in open() go on: a test that would hang fails instead.
class FifoReleaser
{
public:
    // Every 20 ms, once graceMilliseconds have passed, the thread tries a non-blocking write open;
    // on a FIFO that succeeds only while a reader has it open, so success both records that a
    // reader was there and lets a reader blocked in open() go on.
    FifoReleaser (const juce::File& fifo, int graceMilliseconds)
        : path (fifo.getFullPathName().toStdString()),
          thread ([this, graceMilliseconds] {
              for (int waited = 0; ! done; waited += 20)
              {
                  if (waited >= graceMilliseconds)
                      if (const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                      {
                          released = true;
                          ::close (fd);
                      }
                  std::this_thread::sleep_for (std::chrono::milliseconds (20));
              }
          })
    {
    }

    // Setting done first is what ends the thread's loop; joining without it would wait forever.
    ~FifoReleaser()
    {
        done = true;
        thread.join();
    }

    // True when a reader had the FIFO open after the grace time.
    bool hadToRelease() const { return released; }

private:
    // Declared before thread, as are done and released, so all are initialised before the thread
    // starts and reads them.
    std::string path;
    std::atomic<bool> done { false }, released { false };
    std::thread thread;
};
} // namespace

TEST_F (EditorSettings, SettingsPathThatIsAFifoNeitherHangsNorIsRead)
{
    expectFinish (openEditor(), 0);
    stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
    ASSERT_TRUE (settingsFile().deleteFile());
    ASSERT_EQ (::mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);

    for (const bool newProcess : { false, true })
    {
        SCOPED_TRACE (newProcess ? "a process that has not read the file" : "a process that has");
        if (newProcess)
        {
            // The previous round's save replaced the FIFO with a regular file, so it is removed
            // and made again for the new process.
            forgetSettings();
            ::unlink (settingsFile().getFullPathName().toRawUTF8());
            ASSERT_EQ (::mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);
        }

        // Generous: the files are opened without blocking, so a reader holds the FIFO only for
        // a moment; on a slow machine the releaser could otherwise catch one doing so.
        FifoReleaser releaser (settingsFile(), 60000);
        // A process that has read the file keeps finish 1; a new one gets 0 because the FIFO is
        // never read.
        expectFinish (openEditor(), newProcess ? 0 : 1);
        EXPECT_EQ (countModals(), 0);
        EXPECT_FALSE (releaser.hadToRelease()) << "the opening waited on the FIFO";

        // The next save replaces it with a sound file.
        stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 2);
        expectFinish (stage->editor(), 2);
        EXPECT_FALSE (releaser.hadToRelease()) << "the save waited on the FIFO";
        EXPECT_TRUE (writeUnwrittenSettings (0));
        EXPECT_TRUE (settingsFile().existsAsFile());
        EXPECT_EQ (storedValue ("finish"), "2");
    }
}

TEST_F (EditorSettings, StaleTemporaryFilesOfOursGoWhenTheFolderIsNextWritten)
{
    const auto folder = settingsFile().getParentDirectory();
    const auto make = [&] (const char* name, bool stale) {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText ("partial"));
        if (stale)
        {
            // Backdated by 120 seconds so these count as stale; files left at their fresh time
            // must survive as possibly in use.
            const auto twoMinutesAgo = ::time (nullptr) - 120;
            const ::utimbuf times { twoMinutesAgo, twoMinutesAgo };
            EXPECT_EQ (::utime (file.getFullPathName().toRawUTF8(), &times), 0);
        }
        return file;
    };

    // These stale files are of the names the code makes, whose part after "_temp" is like
    // "1a2b3c4d" or "f"; the kept list has "notes", extra suffixes and another prefix, which are
    // not removed.
    const juce::File removed[] = {
        make ("OrvaneDSP-Tarn_temp1a2b3c4d.settings", true), // left by a writer killed mid-write
        make ("OrvaneDSP-Tarn_tempf.settings", true),
        make (".OrvaneDSP-Tarn.settings.a1B2c3.tmp", true),
    };
    const juce::File kept[] = {
        make ("OrvaneDSP-Tarn_temp5e6f7a8b.settings", false), // another process may be writing it now
        make (".OrvaneDSP-Tarn.settings.x9Y8z7.tmp", false),
        make ("OrvaneDSP-Tarn_tempnotes.settings", true), // not a name we make
        make ("OrvaneDSP-Tarn_temp1a2b3c4d.settings.bak", true),
        make ("Other_temp1a2b3c4d.settings", true),
        make ("notes.txt", true),
    };

    openEditor();
    // Opening alone must not clean up; only the write below does.
    for (const auto& file : removed)
        EXPECT_TRUE (file.existsAsFile()) << "opening writes nothing: " << file.getFileName();

    stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 2);
    EXPECT_EQ (storedValue ("finish"), "2");
    for (const auto& file : removed)
        EXPECT_FALSE (file.exists()) << file.getFileName();
    for (const auto& file : kept)
    {
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();
        // Removed here so none of them stay in the folder afterwards.
        file.deleteFile();
    }
}

// JUCE's parser recurses once per level: read on a thread with a small stack, a file nested as
// deep as its size allows must be refused before JUCE parses it.
TEST_F (EditorSettings, DeeplyNestedFileIsRefusedBeforeItIsParsed)
{
    juce::String open, close;
    // Each level adds 7 bytes ("<a>" plus "</a>"), and the loop stops 200 bytes short of
    // maximumFileBytes, so the file passes the size limit and only its depth can get it refused.
    while ((open.length() + close.length() + 200) < (int) EditorSettingsFile::maximumFileBytes)
    {
        open << "<a>";
        close << "</a>";
    }
    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"finish\" val=\"2\"/>" + open + close + "</PROPERTIES>"));

    class SmallStackReader : public juce::Thread
    {
    public:
        // A 256 KiB stack, which recursing once per level through the whole depth would exhaust.
        SmallStackReader() : juce::Thread ("settings reader", 256 * 1024) {}
        void run() override { finish = otherProcessSettings()->getValue ("finish", "<missing>"); }
        juce::String finish;
    } reader;

    ASSERT_TRUE (reader.startThread());
    ASSERT_TRUE (reader.waitForThreadToExit (10000));
    // "<missing>" although finish="2" sits at the top level: the whole file is refused, not parsed
    // up to the nesting.
    EXPECT_EQ (reader.finish, "<missing>");
}

TEST_F (EditorSettings, ThemeWithoutHardwarePanelHasNoSettings)
{
    stage = std::make_unique<EditorStage> (makePlainThemeModule());
    auto& editor = openEditor();
    // No hardware panel means no settings object, and a finish choice then neither writes a file
    // nor changes the finish from 0.
    EXPECT_EQ (editor.getSettings(), nullptr);
    editor.handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_EQ (editor.getFinish(), 0);
}

TEST_F (EditorSettings, TwoProcessesWritingAtOnceKeepBothKeys)
{
    // The second process is given the settings path and writes its own key while this process
    // stores below.
    const auto second = startSecondProcess ("EditorSettingsSecondProcess.WritesItsKey", { { secondWriterVariable, settingsFile().getFullPathName() } });
    ASSERT_NE (second, nullptr);

    auto& mine = EditorSettingsFile::get();
    // The last store, at i = 200, writes 200 % 3 = 2, which is the value expected afterwards.
    for (int i = 1; i <= 200; ++i)
        mine.store ("finish", i % 3);
    // Waits up to 10000 ms for this process's pending changes to reach the file.
    EXPECT_TRUE (mine.writeUnwrittenChanges (10000));

    EXPECT_TRUE (secondProcessPassed (*second));
    EXPECT_TRUE (fileIsSoundXml());
    EXPECT_EQ (storedValue ("finish"), "2");
    // The second process's final count must survive every write made by this process.
    EXPECT_EQ (storedValue ("secondProcessKey"), "200");
}
