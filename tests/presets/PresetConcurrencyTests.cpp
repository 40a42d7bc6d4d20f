// Presets and state under the threads a Linux host really uses: automation on the audio thread,
// program and state calls on a host thread, the editor's preset operations on the message thread.
#include "MessageLoop.h"
#include "OrvanePluginProcessor.h"
#include "OrvanePresetManager.h"
#include "TarnModule.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace orvane::dsp;

TEST (PresetConcurrency, AutomationHostCallsAndEditorOperationsRunTogether)
{
    tarn::test::TemporaryHome home;
    OrvanePluginProcessor processor (std::make_unique<products::tarn::TarnModule>());
    auto& presets = processor.getPresetManager();

    juce::MemoryBlock initialState;
    processor.getStateInformation (initialState);

    std::atomic<bool> running { true };
    constexpr int rounds = 200;

    // The audio thread: host automation of preset-relevant parameters.
    std::thread audio ([&] {
        auto* tarn = processor.getValueTreeState().getParameter ("tarn");
        auto* body = processor.getValueTreeState().getParameter ("body");
        float value = 0.0f;

        while (running.load())
        {
            value = value > 0.9f ? 0.0f : value + 0.01f;
            tarn->setValueNotifyingHost (value);
            body->setValueNotifyingHost (1.0f - value);
            EXPECT_GE (presets.getCurrentPresetIndex(), -1);
        }
    });

    // A host thread: programs and state.
    std::thread host ([&] {
        for (int i = 0; i < rounds; ++i)
        {
            processor.setCurrentProgram (i % processor.getNumPrograms());
            EXPECT_FALSE (processor.getProgramName (i % 5).isEmpty());
            EXPECT_GE (processor.getCurrentProgram(), 0);

            juce::MemoryBlock state;
            processor.getStateInformation (state);
            EXPECT_GT (state.getSize(), 0u);

            if (i % 7 == 0)
                processor.setStateInformation (initialState.getData(), static_cast<int> (initialState.getSize()));
        }
    });

    // The message thread: the editor's operations.
    for (int i = 0; i < rounds; ++i)
    {
        juce::String error;

        switch (i % 5)
        {
            case 0: presets.loadNextPreset(); break;
            case 1: presets.loadPreviousPreset(); break;
            case 2: EXPECT_TRUE (presets.saveUserPreset ("Shared " + juce::String (i % 3), error)) << error; break;
            case 3: presets.rescanUserPresets(); break;
            default: EXPECT_FALSE (presets.getPresetNames().isEmpty()); break;
        }

        EXPECT_FALSE (presets.getCurrentPresetName().containsChar (0));
        tarn::test::runMessageLoopFor (1);
    }

    host.join();
    running.store (false);
    audio.join();

    EXPECT_EQ (presets.getNumPresets(), 8);
    EXPECT_TRUE (juce::isPositiveAndBelow (presets.getCurrentPresetIndex() + 1, presets.getNumPresets() + 1));
}

} // namespace
