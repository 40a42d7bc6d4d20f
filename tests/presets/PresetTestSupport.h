/*
 * Gives the preset tests a small demo product: its descriptor, five parameters, five factory
 * presets and payload defaults. `ParameterHost` builds a parameter state through the plug-in's own
 * layout function, which the tests pass to the manager. The helpers pump the message loop, count
 * change messages and pull event details out of the session log's JSON. The expected numbers in
 * the tests follow from the ranges and presets defined here.
 */
#pragma once

#include "MessageLoop.h"
#include "OrvanePluginProcessor.h"
#include "OrvaneSessionLog.h"
#include "ProductRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace tarn::test
{

// A product small enough to reason about: four preset-relevant parameters of different kinds
// and one that presets leave alone.
inline orvane::dsp::ProductDescriptor demoDescriptor()
{
    orvane::dsp::ProductDescriptor descriptor;
    descriptor.name = "Demo";
    descriptor.displayName = "Demo";
    descriptor.productId = "demo";
    descriptor.version = "2.3.4";
    return descriptor;
}

// gain spans -24 to 12, mix 0 to 1, mode is a four-way choice from 0 to 3 in steps of 1, and
// frequency is skewed over 20 to 20000. hidden sets no range and is excluded from presets.
inline std::vector<orvane::dsp::ParameterDescriptor> demoParameters()
{
    using orvane::dsp::ParameterDescriptor;
    using orvane::dsp::ParameterKind;

    ParameterDescriptor gain;
    gain.id = "gain";
    gain.name = "Gain";
    gain.unit = "dB";
    gain.minimum = -24.0f;
    gain.maximum = 12.0f;
    gain.defaultValue = 0.0f;

    ParameterDescriptor mix;
    mix.id = "mix";
    mix.name = "Mix";
    mix.minimum = 0.0f;
    mix.maximum = 1.0f;
    mix.defaultValue = 0.5f;

    ParameterDescriptor mode;
    mode.id = "mode";
    mode.name = "Mode";
    mode.kind = ParameterKind::choice;
    mode.minimum = 0.0f;
    mode.maximum = 3.0f;
    mode.interval = 1.0f;
    mode.defaultValue = 0.0f;
    mode.choices = { "A", "B", "C", "D" };

    ParameterDescriptor frequency;
    frequency.id = "frequency";
    frequency.name = "Frequency";
    frequency.unit = "Hz";
    frequency.minimum = 20.0f;
    frequency.maximum = 20000.0f;
    frequency.skew = 0.3f;
    frequency.defaultValue = 1000.0f;

    ParameterDescriptor hidden;
    hidden.id = "hidden";
    hidden.name = "Hidden";
    hidden.defaultValue = 0.3f;
    hidden.presetRelevant = false;

    return { gain, mix, mode, frequency, hidden };
}

// Each preset covers one case: Alpha sets all four relevant parameters, Beta has out-of-range
// values, Gamma is empty, Delta is partial and carries a payload, and Epsilon lists only a
// non-relevant id and an unknown one.
inline std::vector<orvane::dsp::FactoryPreset> demoFactoryPresets()
{
    using orvane::dsp::FactoryPreset;
    return {
        FactoryPreset { "Alpha", "first", { "one" }, { { "gain", -6.0f }, { "mix", 0.25f }, { "mode", 1.0f }, { "frequency", 500.0f } }, {} },
        FactoryPreset { "Beta", "", {}, { { "gain", 30.0f }, { "mix", -1.0f } }, {} },
        FactoryPreset { "Gamma", "", {}, {}, {} },
        FactoryPreset { "Delta", "", { "x", "y" }, { { "mix", 0.75f }, { "mode", 3.0f } }, { { "view", "delta" }, { "extra", "e" } } },
        FactoryPreset { "Epsilon", "", {}, { { "hidden", 0.9f }, { "unknown", 5.0f } }, {} },
    };
}

inline std::map<std::string, std::string> demoPayloadDefaults()
{
    return { { "topology", "v2" }, { "view", "shared" } };
}

// A bare processor that only owns a parameter state built the way the plug-in builds its own.
class ParameterHost : public juce::AudioProcessor
{
public:
    explicit ParameterHost (const std::vector<orvane::dsp::ParameterDescriptor>& descriptors = demoParameters())
        : state (*this, nullptr, "PARAMETERS", orvane::dsp::OrvanePluginProcessor::createParameterLayout (descriptors))
    {
    }

    // Reads the natural, unnormalised value held in the parameter's atomic.
    float value (const char* id) const { return state.getRawParameterValue (id)->load(); }

    // Converts the natural value to the parameter's 0 to 1 range and sets it with notification, so
    // listeners on the state see it as a host edit.
    void setValue (const char* id, float naturalValue)
    {
        auto* parameter = state.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (naturalValue));
    }

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // Built in the constructor with this processor as owner, no undo manager and the tree type
    // "PARAMETERS".
    juce::AudioProcessorValueTreeState state;
};

// Counts change messages delivered on the message thread.
class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    std::atomic<int> count { 0 };
};

inline void dispatchMessages()
{
    // Runs the message loop so that pending change messages are delivered.
    tarn::test::runMessageLoopFor (20);
}

// The details of the session log's events of one type, oldest first.
inline juce::StringArray sessionEventDetails (const orvane::dsp::OrvaneSessionLog& log, const juce::String& type)
{
    juce::StringArray details;
    // If the JSON has no "events" array, the result is empty.
    const auto parsed = juce::JSON::parse (log.getSessionJson());

    if (const auto* events = parsed["events"].getArray())
        for (const auto& event : *events)
            if (event["type"].toString() == type)
                details.add (event["detail"].toString());

    return details;
}

} // namespace tarn::test
