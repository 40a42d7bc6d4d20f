#pragma once

#include "EditorSettingsFile.h"
#include "EditorStage.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>

namespace tarn::test
{

// The process-wide settings file is placed once, in the HOME of its first use: a temporary HOME
// that lasts for the whole run (every test's own temporary HOME sits inside the same process),
// or the one named by TARN_SETTINGS_HOME when a test starts this program as a second process.
std::filesystem::path settingsHomePath();
inline constexpr const char* settingsHomeVariable = "TARN_SETTINGS_HOME";

inline constexpr std::array<juce::uint32, 3> finishAccents { 0xffe87868, 0xffd3a35d, 0xff83a9a0 };

juce::File settingsFile();

// A file object of its own, as another host process has.
std::unique_ptr<juce::PropertiesFile> otherProcessSettings();

// The value on disk, or "<missing>".
juce::String storedValue (const juce::String& key);

bool fileIsSoundXml();

// Starts this test program again with only the given test and the environment variables set,
// sharing this process's settings file; true when it ran and passed.
bool runInSecondProcess (const juce::String& testName, const std::vector<std::pair<const char*, juce::String>>& environment);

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
