#pragma once

#include "EditorSettingsFile.h"
#include "EditorStage.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace tarn::test
{

// The process-wide settings file is placed once, in the HOME of its first use: a temporary HOME
// that lasts for the whole run (every test's own temporary HOME sits inside the same process),
// or the one named by TARN_SETTINGS_HOME in the second processes the tests start.
std::filesystem::path settingsHomePath();
inline constexpr const char* settingsHomeVariable = "TARN_SETTINGS_HOME";

inline constexpr std::array<juce::uint32, 3> finishAccents { 0xffe87868, 0xffd3a35d, 0xff83a9a0 };

juce::File settingsFile();

// Settings of their own on the same file, as another host process has, having read it.
std::unique_ptr<orvane::dsp::EditorSettingsFile> otherProcessSettings();

// JUCE's own properties file on the settings file: reads it as the framework does, and writes
// it on destruction as earlier versions did.
std::unique_ptr<juce::PropertiesFile> frameworkSettings();

// The value on disk as the framework reads it, or "<missing>".
juce::String storedValue (const juce::String& key);

bool fileIsSoundXml();

// What the roles of the second process (SettingsChildProcess.cpp) read from their environment.
inline constexpr const char* childKeyVariable = "TARN_SETTINGS_CHILD_KEY";
inline constexpr const char* childSignalsVariable = "TARN_SETTINGS_CHILD_SIGNALS";
inline constexpr const char* childRoundsVariable = "TARN_SETTINGS_CHILD_ROUNDS";
inline constexpr const char* childLeavesToExitVariable = "TARN_SETTINGS_CHILD_LEAVES_TO_EXIT";
inline constexpr const char* secondWriterVariable = "TARN_SETTINGS_SECOND_WRITER";
inline constexpr const char* expectedChassisColourVariable = "TARN_EXPECTED_CHASSIS_COLOUR";

using Environment = std::vector<std::pair<const char*, juce::String>>;

// Starts the settings tests' second-process program (SettingsChildProcess.cpp) with only the
// given role (a test name there) and the environment variables set, sharing this process's
// settings file; null when it could not be started.
std::unique_ptr<juce::ChildProcess> startSecondProcess (const juce::String& testName, const Environment& environment);

// Waits for a process from startSecondProcess; true when its test ran and passed.
bool secondProcessPassed (juce::ChildProcess& second);

// Both of the above.
bool runInSecondProcess (const juce::String& testName, const Environment& environment);

// Stores one key through the process-wide settings, as the editor does.
void storeInThisProcess (const juce::String& key, const juce::var& value);

// Writes what this process could not write yet, waiting for the lock at most the given time;
// true when nothing is left unwritten.
bool writeUnwrittenSettings (int lockWaitMilliseconds);

// Drops what the process-wide settings know, as in a process that has not read the file yet.
void forgetSettings();

// Waits for another process to make the file; false when it has not within the time given.
bool waitForFile (const juce::File& file, int maximumMilliseconds);

// Each test starts from no settings file, as in a process that has not read one.
class EditorSettings : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Closes the editor if one is open and opens a new one on the same processor.
    orvane::dsp::OrvanePluginEditor& openEditor();
    void expectFinish (orvane::dsp::OrvanePluginEditor& editor, int finish);

    std::unique_ptr<EditorStage> stage;
};

} // namespace tarn::test
