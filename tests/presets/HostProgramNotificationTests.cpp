// What the processor tells its host when its current program moves: a program change, on the
// message thread, after the call that moved it has returned (the VST3 wrapper ignores what it
// is told while it is setting a parameter or the state), also when an edit comes from the
// audio thread.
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
    int expectedProgram;
};

void setOnAnotherThread (juce::RangedAudioParameter& parameter, float value)
{
    std::thread audio ([&] { parameter.setValueNotifyingHost (value); });
    audio.join();
}

TEST (HostProgramNotification, EveryMoveOfTheProgramIsReportedOnTheMessageThreadAfterTheCall)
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
        { "host program change", [] (auto& p) { p.setCurrentProgram (2); }, 2 },
        { "edit on the audio thread", [&] (auto&) { setOnAnotherThread (*parameters.getParameter ("tarn"), 0.9f); }, 0 },
        { "preset loaded by the editor", [] (auto& p) { juce::String e; p.getPresetManager().loadPreset (1, e); }, 1 },
        { "edit on the message thread", [&] (auto&) { parameters.getParameter ("body")->setValueNotifyingHost (0.4f); }, 0 },
        { "state restored", [&] (auto& p) { p.setStateInformation (stateAtProgram3.getData(), static_cast<int> (stateAtProgram3.getSize())); }, 3 },
        { "preset file imported", [&] (auto& p) { juce::String e; p.getPresetManager().importPreset (importable, e); }, 0 },
        { "next preset from the editor", [] (auto& p) { p.getPresetManager().loadNextPreset(); }, 0 },
        { "next preset again", [] (auto& p) { p.getPresetManager().loadNextPreset(); }, 1 },
        // A preset saved after the host listed the programs is not one of them: program 0.
        { "user preset saved", [] (auto& p) { juce::String e; p.getPresetManager().saveUserPreset ("Mine", e); }, 0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        host.duringCall = true;
        step.action (processor);
        host.duringCall = false;

        std::vector<HostReport> reports;

        for (int wait = 0; wait < 100 && reports.empty(); ++wait)
        {
            tarn::test::dispatchMessages();
            reports = host.take();
        }

        ASSERT_FALSE (reports.empty()) << "nothing reported";

        for (const auto& report : reports)
        {
            EXPECT_TRUE (report.details.programChanged);
            EXPECT_FALSE (report.details.parameterInfoChanged);
            EXPECT_FALSE (report.details.latencyChanged);
            EXPECT_FALSE (report.details.nonParameterStateChanged);
            EXPECT_TRUE (report.onMessageThread);
            EXPECT_FALSE (report.duringTheCall);
        }

        EXPECT_EQ (reports.back().currentProgram, step.expectedProgram);
        EXPECT_EQ (processor.getCurrentProgram(), step.expectedProgram);
    }

    processor.removeListener (&host);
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
