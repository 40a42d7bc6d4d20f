// The audio thread's rules: no allocation in processBlock, and no data race with the host's
// control calls, the editor's reads and the session log, as a VST3 wrapper drives them.
#include "AllocationCounter.h"
#include "OrvanePluginProcessor.h"
#include "OrvaneSessionLog.h"
#include "ScriptedModule.h"
#include "TarnModule.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
using orvane::dsp::OrvanePluginProcessor;
using tarn::test::EngineScript;
using tarn::test::ScriptedModule;

// Pairs a printable name with a factory, so each parameterised test builds a fresh module.
struct ModuleCase
{
    const char* name;
    std::function<std::unique_ptr<orvane::dsp::ProductModule>()> create;
};

// googletest calls this to print the parameter in failure messages, so it shows the name instead
// of raw bytes.
void PrintTo (const ModuleCase& moduleCase, std::ostream* os)
{
    *os << moduleCase.name;
}

std::unique_ptr<orvane::dsp::ProductModule> tarnModule()
{
    return std::make_unique<orvane::dsp::products::tarn::TarnModule>();
}

// The scripted engine writes an infinity into every block, so every block logs an anomaly.
std::unique_ptr<orvane::dsp::ProductModule> poisonedModule()
{
    auto script = std::make_shared<EngineScript>();
    // Sample 5 of channel 0 becomes the script's non-finite value in every block longer than five
    // samples. The shortest buffer here has 48 samples.
    script->nonFiniteIndex = 5;
    return std::make_unique<ScriptedModule> (script, ScriptedModule::smallParameterSet());
}

const ModuleCase moduleCases[] {
    { "Tarn", tarnModule },
    { "scripted engine with non-finite output", poisonedModule },
};

// Writes 0.3·sin(0.01·(position + i)·(c + 1)), so channel 1 runs at twice the frequency of channel
// 0. Advancing position makes consecutive blocks continue the same wave.
void fill (juce::AudioBuffer<float>& buffer, int64_t& position)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.3f * std::sin (0.01f * static_cast<float> (position + i) * static_cast<float> (c + 1)));

    position += buffer.getNumSamples();
}

class ProcessorRealTimeTest : public ::testing::TestWithParam<ModuleCase>
{
protected:
    tarn::test::TemporaryHome home;
};

TEST_P (ProcessorRealTimeTest, ProcessingAllocatesNothing)
{
    OrvanePluginProcessor processor (GetParam().create());
    processor.prepareToPlay (48000.0, 256);

    // All parameters are moved to normalised 0.7 before counting starts, so the counted blocks run
    // with changed values.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (0.7f);

    // Every block size is prepared up front: nothing below may touch the heap.
    juce::AudioBuffer<float> block (2, 256);
    juce::AudioBuffer<float> shortBlock (2, 48);
    // 600 samples exceeds the 256 passed to prepareToPlay, so the processor must handle a block
    // larger than it prepared for.
    juce::AudioBuffer<float> oversizedBlock (2, 600);
    juce::MidiBuffer midi;
    int64_t position = 0;

    // Counts heap allocations from here until the counter is destroyed, so the setup above is
    // excluded.
    tarn::test::ScopedAllocationCounter counter;

    auto run = [&] (juce::AudioBuffer<float>& buffer, bool bypassed) {
        fill (buffer, position);

        if (bypassed)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);
    };

    for (int i = 0; i < 4; ++i)
        run (block, false);

    // The 48-sample blocks switch bypass on, off and on again while a ramp is still in progress.
    run (shortBlock, true); // ramp starts
    run (shortBlock, false); // and turns back mid-way
    run (shortBlock, false);
    run (shortBlock, true);
    run (oversizedBlock, true); // split into sub-blocks while the ramp ends
    run (block, true);
    run (block, false);

    EXPECT_EQ (counter.allocations(), 0u);
}

TEST_P (ProcessorRealTimeTest, AudioThreadRacesNothingWithHostCallsAndReaders)
{
    OrvanePluginProcessor processor (GetParam().create());
    processor.prepareToPlay (48000.0, 256);

    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    constexpr int blocks = 300;
    std::atomic<bool> finished { false };
    std::atomic<bool> sawNonFinite { false };

    // Like the VST3 wrapper, the audio thread holds the callback lock around each block.
    std::thread audioThread ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int64_t position = 0;

        for (int i = 0; i < blocks; ++i)
        {
            fill (buffer, position);

            {
                const juce::ScopedLock lock (processor.getCallbackLock());

                // Blocks 0–6 are processed, 7–13 are bypassed, 14–20 are processed, and so on, so
                // bypass flips every seven blocks.
                if ((i / 7) % 2 == 1)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);
            }

            // The output is checked after the lock is released. The poisoned engine writes an
            // infinity in every block, so this test passes only if none of it reaches the output
            // buffer.
            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < buffer.getNumSamples(); ++n)
                    if (! std::isfinite (buffer.getSample (c, n)))
                        sawNonFinite = true;
        }

        finished = true;
    });

    // The host's control thread and the editor, meanwhile.
    for (int round = 0; ! finished; ++round)
    {
        auto& parameters = processor.getParameters();
        parameters[round % parameters.size()]->setValueNotifyingHost (static_cast<float> (round % 10) / 10.0f);

        const auto snapshot = processor.getAnalysisSnapshot();
        // The snapshot's peak must stay finite even while the engine emits an infinity.
        EXPECT_TRUE (std::isfinite (snapshot.outputPeakLeft));

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.getSessionLog().flush();

        if (round % 5 == 0)
            processor.setStateInformation (savedState.getData(), static_cast<int> (savedState.getSize()));

        if (round % 11 == 0)
            processor.reset();

        if (round % 17 == 0)
            processor.prepareToPlay (48000.0, 256);
    }

    audioThread.join();
    EXPECT_FALSE (sawNonFinite);
}

// Names instances by index: 0 is "Tarn" and any other index is "ScriptedNonFinite". A third module
// case needs its own name here, because googletest requires distinct names.
INSTANTIATE_TEST_SUITE_P (Modules, ProcessorRealTimeTest, ::testing::ValuesIn (moduleCases),
                          [] (const auto& testInfo) { return testInfo.index == 0 ? std::string ("Tarn") : std::string ("ScriptedNonFinite"); });

} // namespace
