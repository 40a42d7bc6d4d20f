// What the processor tells its host of its program: a program change only when the plug-in
// itself loads a program (the editor's list, next and previous), on the message thread, after
// the call; nothing for edits, for the host's own program choice or state, for an import or a
// preset outside the host's list. The program shown stays on the one the settings came from.
#include "OrvanePluginProcessor.h"
#include "OrvanePresetManager.h"
#include "PresetTestSupport.h"
#include "TarnModule.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using namespace orvane::dsp;

struct HostReport
{
    juce::AudioProcessorListener::ChangeDetails details;
    bool onMessageThread = false;
    bool duringTheCall = false;
    int currentProgram = -1;
};

// Stands in for the wrapper: records every change the processor reports.
class HostRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details) override
    {
        const std::lock_guard lock (mutex);
        reports.push_back ({ details, juce::MessageManager::existsAndIsCurrentThread(), duringCall.load(),
                             processor->getCurrentProgram() });
    }

    std::vector<HostReport> take()
    {
        const std::lock_guard lock (mutex);
        return std::exchange (reports, {});
    }

    std::atomic<bool> duringCall { false };

private:
    std::mutex mutex;
    std::vector<HostReport> reports;
};

struct Step
{
    const char* name;
    std::function<void (OrvanePluginProcessor&)> action;
    bool reported;
    int expectedProgram;
};

void setOnAnotherThread (juce::RangedAudioParameter& parameter, float value)
{
    std::thread audio ([&] { parameter.setValueNotifyingHost (value); });
    audio.join();
}

TEST (HostProgramNotification, OnlyProgramsThePluginLoadsItselfAreReported)
{
    tarn::test::TemporaryHome home;
    OrvanePluginProcessor processor (std::make_unique<products::tarn::TarnModule>());
    auto& parameters = processor.getValueTreeState();

    juce::MemoryBlock stateAtProgram3;
    processor.setCurrentProgram (3);
    processor.getStateInformation (stateAtProgram3);

    const auto importable = juce::File (home.path().string()).getChildFile ("Imported.ovn");
    juce::String error;
    ASSERT_TRUE (processor.getPresetManager().exportPreset (importable, error)) << error;

    HostRecorder host;
    processor.addListener (&host);
    tarn::test::dispatchMessages();
    host.take();

    // In order: each step starts where the one before it left the processor.
    const Step steps[] {
        { "host program change", [] (auto& p) { p.setCurrentProgram (2); }, false, 2 },
        { "edit on the audio thread", [&] (auto&) { setOnAnotherThread (*parameters.getParameter ("tarn"), 0.9f); }, false, 2 },
        { "preset loaded by the editor", [] (auto& p) { juce::String e; p.getPresetManager().loadPreset (1, e); }, true, 1 },
        { "edit on the message thread", [&] (auto&) { parameters.getParameter ("body")->setValueNotifyingHost (0.4f); }, false, 1 },
        { "state restored", [&] (auto& p) { p.setStateInformation (stateAtProgram3.getData(), static_cast<int> (stateAtProgram3.getSize())); }, false, 3 },
        { "preset file imported", [&] (auto& p) { juce::String e; p.getPresetManager().importPreset (importable, e); }, false, 3 },
        { "next preset from the editor", [] (auto& p) { p.getPresetManager().loadNextPreset(); }, true, 0 },
        { "next preset again", [] (auto& p) { p.getPresetManager().loadNextPreset(); }, true, 1 },
        // A preset saved after the host listed the programs is not one of them.
        { "user preset saved", [] (auto& p) { juce::String e; p.getPresetManager().saveUserPreset ("Mine", e); }, false, 1 },
        { "previous preset from the editor", [] (auto& p) { p.getPresetManager().loadPreviousPreset(); }, true, 4 },
        { "the program shown, loaded by the editor", [] (auto& p) { juce::String e; p.getPresetManager().loadPreset (4, e); }, false, 4 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        host.duringCall = true;
        step.action (processor);
        host.duringCall = false;

        std::vector<HostReport> reports;

        for (int wait = 0; wait < (step.reported ? 100 : 10) && reports.empty(); ++wait)
        {
            tarn::test::dispatchMessages();
            reports = host.take();
        }

        EXPECT_EQ (reports.empty(), ! step.reported);

        for (const auto& report : reports)
        {
            EXPECT_TRUE (report.details.programChanged);
            EXPECT_FALSE (report.details.parameterInfoChanged);
            EXPECT_FALSE (report.details.latencyChanged);
            EXPECT_FALSE (report.details.nonParameterStateChanged);
            EXPECT_TRUE (report.onMessageThread);
            EXPECT_FALSE (report.duringTheCall);
            EXPECT_EQ (report.currentProgram, step.expectedProgram);
        }

        EXPECT_EQ (processor.getCurrentProgram(), step.expectedProgram);
    }

    processor.removeListener (&host);
}

// The program the settings came from travels with the state; a state without it (saved by an
// earlier build) or naming no program of the list leaves the program shown as it was.
TEST (HostProgramNotification, TheStateRemembersTheProgramTheEditsCameFrom)
{
    tarn::test::TemporaryHome home;
    OrvanePluginProcessor original (std::make_unique<products::tarn::TarnModule>());
    original.setCurrentProgram (2);
    original.getValueTreeState().getParameter ("tarn")->setValueNotifyingHost (0.1f);

    juce::MemoryBlock saved;
    original.getStateInformation (saved);
    auto document = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize())));
    ASSERT_EQ (static_cast<int> (document["presetIndex"]), -1);
    ASSERT_EQ (document["programIndex"].toString(), "2");

    auto withProgram = [&] (const juce::var& program) {
        auto copy = document.createCopy();

        if (program.isVoid())
            copy.removeProperty ("programIndex", nullptr);
        else
            copy.setProperty ("programIndex", program, nullptr);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*copy.createXml(), block);
        return block;
    };

    const struct
    {
        const char* name;
        juce::var program;
        int expected;
    } cases[] { { "as saved", "2", 2 }, { "none", {}, 4 }, { "beyond the list", "5", 4 }, { "negative", "-3", 4 }, { "not a number", "x", 4 }, { "empty", "", 4 }, { "huge", "1e300", 4 } };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        OrvanePluginProcessor fresh (std::make_unique<products::tarn::TarnModule>());
        fresh.setCurrentProgram (4);
        const auto state = withProgram (testCase.program);
        fresh.setStateInformation (state.getData(), static_cast<int> (state.getSize()));

        EXPECT_EQ (fresh.getCurrentProgram(), testCase.expected);
        EXPECT_EQ (fresh.getPresetManager().getCurrentPresetIndex(), -1);
        EXPECT_FLOAT_EQ (fresh.getValueTreeState().getRawParameterValue ("tarn")->load(), 0.1f);
    }
}

// A change message still on its way when the processor goes must not reach it.
TEST (HostProgramNotification, AProcessorDestroyedWithAReportPendingIsNotCalled)
{
    tarn::test::TemporaryHome home;
    HostRecorder host;

    {
        OrvanePluginProcessor processor (std::make_unique<products::tarn::TarnModule>());
        processor.addListener (&host);
        processor.setCurrentProgram (4);
        setOnAnotherThread (*processor.getValueTreeState().getParameter ("tarn"), 0.1f);
    }

    for (int i = 0; i < 5; ++i)
        tarn::test::dispatchMessages();

    EXPECT_TRUE (host.take().empty());
}

} // namespace
