// The second processes of the settings tests: a program of its own, never run as a test. The
// tests start it with one role (--gtest_filter=<role>) and the environment that role needs, on
// the settings file of the test's process (startSecondProcess); a role started without its
// environment fails.
#include "EditorSettingsFile.h"
#include "EditorStage.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tarn::test;

namespace
{

int environmentNumber (const char* name, int fallback)
{
    const auto* text = std::getenv (name);
    return text != nullptr ? std::atoi (text) : fallback;
}

} // namespace

// For the lock tests: stores its key with the values 1, 2, ... (half of the rounds, then, once
// the signals folder holds "go", the rest), leaving "<key>.stored" in the signals folder after
// the first half. Then writes what it could not write yet, or leaves that to the end of the
// process.
TEST (EditorSettingsChildProcess, StoresItsKey)
{
    const auto* key = std::getenv (childKeyVariable);
    ASSERT_NE (key, nullptr) << childKeyVariable << " names the key to store";

    const auto rounds = environmentNumber (childRoundsVariable, 1);
    const auto firstHalf = (rounds + 1) / 2;
    const auto* signals = std::getenv (childSignalsVariable);

    for (int round = 1; round <= firstHalf; ++round)
        storeInThisProcess (key, round);

    if (signals != nullptr)
    {
        ASSERT_TRUE (juce::File (signals).getChildFile (juce::String (key) + ".stored").create());
        ASSERT_TRUE (waitForFile (juce::File (signals).getChildFile ("go"), 60000));
    }

    for (int round = firstHalf + 1; round <= rounds; ++round)
        storeInThisProcess (key, round);

    if (std::getenv (childLeavesToExitVariable) != nullptr)
        return;

    const auto end = juce::Time::getMillisecondCounter() + 30000;
    while (! writeUnwrittenSettings (250) && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (20);
    EXPECT_TRUE (writeUnwrittenSettings (0)) << "everything written once the lock was free";
}

// For TwoProcessesWritingAtOnceKeepBothKeys: writes its own key over and over into the file it
// is given, through settings of its own.
TEST (EditorSettingsSecondProcess, WritesItsKey)
{
    const auto* path = std::getenv (secondWriterVariable);
    ASSERT_NE (path, nullptr) << secondWriterVariable << " names the file to write";

    orvane::dsp::EditorSettingsFile settings { juce::File (path) };
    for (int i = 1; i <= 200; ++i)
        settings.store ("secondProcessKey", i);
    EXPECT_TRUE (settings.writeUnwrittenChanges (10000));
}

// For ArtworkIsRestoredByANewProcess: opens an editor and expects the stored artwork, its
// chassis of the colour named in the environment, and the finish 2.
TEST (EditorArtworkSecondProcess, ShowsTheStoredArtwork)
{
    const auto* expected = std::getenv (expectedChassisColourVariable);
    ASSERT_NE (expected, nullptr) << expectedChassisColourVariable << " names the chassis colour";

    EditorStage stage;
    pumpMessages (30);
    auto& workspace = stage.editor().getWorkspace();
    const auto art = workspace.getPanelArt();
    ASSERT_TRUE (art.isValid());
    EXPECT_EQ (art.getPixelAt (art.getWidth() / 2, art.getHeight() / 2).toString(), juce::String (expected));
    EXPECT_FALSE (workspace.getMainDialLookAndFeel()->isStripBuiltIn());
    EXPECT_EQ (stage.editor().getFinish(), 2);
}
