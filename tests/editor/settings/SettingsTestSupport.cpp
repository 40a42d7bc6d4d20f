/*
 * Places the process-wide settings file once per test run and gives the settings tests ways to
 * read, write and forget it, and to run a role of the second-process program on the same file. A
 * global gtest environment picks the home before any test runs: either the one a parent process
 * passed through TARN_SETTINGS_HOME, copied into HOME, or a temporary home kept until the run
 * ends. startSecondProcess sets that home and a role's variables only around the child's start.
 * The EditorSettings fixture deletes the file and clears the in-memory values before and after
 * each test, so every test starts as a process that has not read a file.
 */
#include "SettingsTestSupport.h"

#include "TemporaryHome.h"

#include <cstdlib>

namespace tarn::test
{

using orvane::dsp::EditorSettingsFile;
using orvane::dsp::OrvanePluginEditor;

namespace
{
class SettingsHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // HOME is set before the first get(), so this process's settings land on the same file as
        // the parent's.
        if (const auto* given = std::getenv (settingsHomeVariable))
        {
            path = given;
            ::setenv ("HOME", given, 1);
        }
        else
        {
            home = std::make_unique<TemporaryHome>();
            path = home->path();
        }
        // Touching the singleton here, before any test makes its own temporary HOME, fixes the
        // file in this home for the rest of the run.
        EditorSettingsFile::get();
    }

    // The temporary home is removed only after every test; a process given its home has a null
    // home, so nothing is removed.
    void TearDown() override { home.reset(); }

    static inline std::unique_ptr<TemporaryHome> home;
    static inline std::filesystem::path path;
};

// The namespace-scope initializer registers the environment before RUN_ALL_TESTS; gtest takes
// ownership of it.
[[maybe_unused]] auto* const settingsHome = ::testing::AddGlobalTestEnvironment (new SettingsHome);
} // namespace

std::filesystem::path settingsHomePath()
{
    return SettingsHome::path;
}

juce::File settingsFile()
{
    return EditorSettingsFile::get().getFile();
}

std::unique_ptr<EditorSettingsFile> otherProcessSettings()
{
    auto other = std::make_unique<EditorSettingsFile> (settingsFile());
    // reload reads what is on disk now, so this object behaves as another host process that has
    // already read the file.
    other->reload();
    return other;
}

std::unique_ptr<juce::PropertiesFile> frameworkSettings()
{
    juce::PropertiesFile::Options options;
    EditorSettingsFile::makeSettingsOptions (options);
    return std::make_unique<juce::PropertiesFile> (settingsFile(), options);
}

juce::String storedValue (const juce::String& key)
{
    return frameworkSettings()->getValue (key, "<missing>");
}

bool fileIsSoundXml()
{
    const auto xml = juce::parseXML (settingsFile());
    // A missing file, one that does not parse, or one whose root is not PROPERTIES all give false.
    return xml != nullptr && xml->hasTagName ("PROPERTIES");
}

std::unique_ptr<juce::ChildProcess> startSecondProcess (const juce::String& testName, const Environment& environment)
{
    ::setenv (settingsHomeVariable, settingsHomePath().c_str(), 1);
    for (const auto& [name, value] : environment)
        ::setenv (name, value.toRawUTF8(), 1);

    auto second = std::make_unique<juce::ChildProcess>();
    const auto started = second->start (juce::StringArray { TARN_SETTINGS_CHILD_PROCESS, "--gtest_filter=" + testName },
                                        juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    ::unsetenv (settingsHomeVariable);
    for (const auto& [name, value] : environment)
        ::unsetenv (name);

    return started ? std::move (second) : nullptr;
}

bool secondProcessPassed (juce::ChildProcess& second)
{
    const auto output = second.readAllProcessOutput();
    // The output is read before waiting. The process passes only if it finished within 120 s,
    // exited 0 and gtest reported exactly one passed test; a filter that matched nothing reports 0
    // and fails.
    const bool passed = second.waitForProcessToFinish (120000) && second.getExitCode() == 0 && output.contains ("[  PASSED  ] 1 test");
    if (! passed)
        ADD_FAILURE() << "second process:\n"
                      << output;
    return passed;
}

bool runInSecondProcess (const juce::String& testName, const Environment& environment)
{
    const auto second = startSecondProcess (testName, environment);
    return second != nullptr && secondProcessPassed (*second);
}

void storeInThisProcess (const juce::String& key, const juce::var& value)
{
    EditorSettingsFile::get().store (key, value);
}

bool writeUnwrittenSettings (int lockWaitMilliseconds)
{
    return EditorSettingsFile::get().writeUnwrittenChanges (lockWaitMilliseconds);
}

bool waitForFile (const juce::File& file, int maximumMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maximumMilliseconds;
    while (! file.exists())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::Thread::sleep (10);
    }
    return true;
}

} // namespace tarn::test

namespace orvane::dsp
{
struct EditorSettingsFileTestAccess
{
    static void forget (EditorSettingsFile& settings)
    {
        // Stops any retries, then drops both the pending writes and the values read, leaving the
        // singleton as if it had never read the file.
        settings.stopRetrying();
        settings.unwritten.clear();
        settings.values.clear();
    }
};
} // namespace orvane::dsp

namespace tarn::test
{

void forgetSettings()
{
    orvane::dsp::EditorSettingsFileTestAccess::forget (EditorSettingsFile::get());
}

void EditorSettings::SetUp()
{
    // remove_all also clears a directory left at the file's path; the parent folder is recreated
    // so later writes have somewhere to go.
    std::filesystem::remove_all (settingsFile().getFullPathName().toStdString());
    settingsFile().getParentDirectory().createDirectory();
    forgetSettings();
}

void EditorSettings::TearDown()
{
    // The editor goes first, so it is gone before the settings are cleared and the file removed.
    stage.reset();
    forgetSettings();
    std::filesystem::remove_all (settingsFile().getFullPathName().toStdString());
    dismissModals();
}

OrvanePluginEditor& EditorSettings::openEditor()
{
    if (stage == nullptr)
        stage = std::make_unique<EditorStage>();
    // Closing, then opening, gives a fresh editor even right after the stage's constructor made
    // one; the pump lets its timers and posted messages run.
    stage->close();
    stage->open();
    pumpMessages (30);
    return stage->editor();
}

void EditorSettings::expectFinish (OrvanePluginEditor& editor, int finish)
{
    EXPECT_EQ (editor.getFinish(), finish);
    // finish must be 0 to 2 to index finishAccents; for example, finish 1 expects the thumb colour
    // 0xffd3a35d.
    EXPECT_EQ (editor.getLookAndFeel().findColour (juce::Slider::thumbColourId), juce::Colour (finishAccents[static_cast<size_t> (finish)]));
    for (const auto& row : rowsOf (editor.createMoreMenu()))
    {
        if (row.id < OrvanePluginEditor::moreFinishFirst || row.id > OrvanePluginEditor::moreFinishLast)
            continue;
        // Among the finish rows only moreFinishFirst + finish is ticked: finish 2 ticks
        // moreFinishFirst + 2 and no other.
        EXPECT_EQ (row.ticked, row.id == OrvanePluginEditor::moreFinishFirst + finish) << row.text;
    }
}

} // namespace tarn::test
