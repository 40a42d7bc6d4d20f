#include "EditorSettingsFile.h"
#include "EditorStage.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

using namespace tarn::test;
using orvane::dsp::OrvanePluginEditor;
namespace EditorSettingsFile = orvane::dsp::EditorSettingsFile;

TEST_F (EditorSettings, FileSitsWhereTheFrameworkPutsIt)
{
    const auto expected = juce::File (settingsHomePath().string()).getChildFile ("OrvaneDSP/OrvaneDSP-Tarn.settings");
    EXPECT_EQ (settingsFile(), expected);

    auto& editor = openEditor();
    EXPECT_EQ (editor.getSettings(), &EditorSettingsFile::get());
    EXPECT_FALSE (settingsFile().exists()) << "opening writes nothing";
}

TEST_F (EditorSettings, EachFinishChoiceIsStoredAndReadBackByANewEditor)
{
    for (int finish : { 1, 2, 0, 2, 2 })
    {
        openEditor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + finish);
        expectFinish (stage->editor(), finish);

        // On disk at once, as another process reads it.
        EXPECT_TRUE (fileIsSoundXml());
        EXPECT_EQ (storedValue ("finish"), juce::String (finish));

        expectFinish (openEditor(), finish);
    }
}

TEST_F (EditorSettings, ChoosingTheActiveFinishStillWritesIt)
{
    auto& editor = openEditor();
    editor.handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
    settingsFile().deleteFile();
    editor.handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
    EXPECT_EQ (storedValue ("finish"), "1");
}

TEST_F (EditorSettings, StoredFinishIsClampedOrReadAsZero)
{
    const std::pair<const char*, int> cases[] = { { "7", 2 }, { "-1", 0 }, { "1", 1 }, { "2x", 2 }, { "moss", 0 }, { "", 0 } };

    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE (text);
        otherProcessSettings()->setValue ("finish", juce::String (text));
        expectFinish (openEditor(), expected);
    }
}

TEST_F (EditorSettings, FinishWrittenByAnotherProcessIsAppliedAtTheNextOpening)
{
    auto& first = openEditor();
    first.handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);

    auto other = otherProcessSettings();
    EditorSettingsFile::store (*other, "finish", 2);
    expectFinish (stage->editor(), 1);

    expectFinish (openEditor(), 2);
}

TEST_F (EditorSettings, TwoWritersKeepEachOthersKeys)
{
    auto& mine = EditorSettingsFile::get();
    auto other = otherProcessSettings();

    EditorSettingsFile::store (mine, "finish", 1);
    EditorSettingsFile::store (*other, "panelArtPath", "/art/chassis.png");
    EditorSettingsFile::store (mine, "finish", 2);
    EditorSettingsFile::store (*other, "mainKnobPath", "/art/main.png");

    EXPECT_EQ (storedValue ("finish"), "2");
    EXPECT_EQ (storedValue ("panelArtPath"), "/art/chassis.png");
    EXPECT_EQ (storedValue ("mainKnobPath"), "/art/main.png");

    // A key removed by one writer stays removed for the other.
    EditorSettingsFile::remove (*other, "panelArtPath");
    EditorSettingsFile::store (mine, "finish", 0);
    EXPECT_EQ (storedValue ("panelArtPath"), "<missing>");
    EXPECT_EQ (storedValue ("mainKnobPath"), "/art/main.png");
}

TEST_F (EditorSettings, DamagedFilesOpenQuietlyAndTheNextSaveIsSound)
{
    const auto sound = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                     "  <VALUE name=\"finish\" val=\"1\"/>\n  <VALUE name=\"panelArtPath\" val=\"/art/chassis.png\"/>\n"
                                     "</PROPERTIES>\n");
    const std::pair<const char*, std::function<void (const juce::File&)>> damages[] = {
        { "corrupted", [] (const juce::File& f) { f.replaceWithData ("\x89PNG\r\n\x1a\n\0\0garbage", 16); } },
        { "truncated", [&] (const juce::File& f) { f.replaceWithText (sound.substring (0, sound.length() / 2)); } },
        { "empty", [] (const juce::File& f) { f.replaceWithText ({}); } },
    };

    for (const auto& [name, damage] : damages)
    {
        SCOPED_TRACE (name);

        // A process that has read the sound file keeps its values.
        settingsFile().replaceWithText (sound);
        EditorSettingsFile::get().getAllProperties().clear();
        expectFinish (openEditor(), 1);
        damage (settingsFile());
        expectFinish (openEditor(), 1);
        EXPECT_EQ (countModals(), 0);
        stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 2);
        EXPECT_TRUE (fileIsSoundXml());
        EXPECT_EQ (storedValue ("finish"), "2");
        EXPECT_EQ (storedValue ("panelArtPath"), "/art/chassis.png");

        // A new process opens with the built-in finish, then writes a sound file.
        damage (settingsFile());
        EditorSettingsFile::get().getAllProperties().clear();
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
    EXPECT_TRUE (settingsFile().isDirectory());
    EXPECT_EQ (countModals(), 0);

    // Once the directory is gone the next save writes the file, with what was chosen.
    ASSERT_TRUE (settingsFile().deleteRecursively());
    stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 0);
    EXPECT_EQ (storedValue ("finish"), "0");
}

TEST_F (EditorSettings, ThemeWithoutHardwarePanelHasNoSettings)
{
    stage = std::make_unique<EditorStage> (makePlainThemeModule());
    auto& editor = openEditor();
    EXPECT_EQ (editor.getSettings(), nullptr);
    editor.handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_EQ (editor.getFinish(), 0);
}

// Run by the test below in a second process: writes its own key over and over into the file it is given.
TEST (EditorSettingsSecondProcess, WritesItsKey)
{
    const auto* path = std::getenv ("TARN_SETTINGS_SECOND_WRITER");
    if (path == nullptr)
        GTEST_SKIP() << "started only by TwoProcessesWritingAtOnceKeepBothKeys";

    juce::PropertiesFile::Options options;
    EditorSettingsFile::makeSettingsOptions (options);
    juce::PropertiesFile settings (juce::File (path), options);
    for (int i = 1; i <= 200; ++i)
        EditorSettingsFile::store (settings, "secondProcessKey", i);
}

TEST_F (EditorSettings, TwoProcessesWritingAtOnceKeepBothKeys)
{
    ::setenv ("TARN_SETTINGS_SECOND_WRITER", settingsFile().getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess second;
    const auto started = second.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                           "--gtest_filter=EditorSettingsSecondProcess.WritesItsKey" },
                                       0);
    ::unsetenv ("TARN_SETTINGS_SECOND_WRITER");
    ASSERT_TRUE (started);

    auto& mine = EditorSettingsFile::get();
    for (int i = 1; i <= 200; ++i)
        EditorSettingsFile::store (mine, "finish", i % 3);

    ASSERT_TRUE (second.waitForProcessToFinish (60000));
    EXPECT_EQ (second.getExitCode(), 0u);
    EXPECT_TRUE (fileIsSoundXml());
    EXPECT_EQ (storedValue ("finish"), "2");
    EXPECT_EQ (storedValue ("secondProcessKey"), "200");
}
