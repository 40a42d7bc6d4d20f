/*
 * Test helpers around a plug-in instance: decoding the component state it saves, rendering the
 * host's test signal through it, and comparing two renders sample by sample.
 */
#include "ComponentState.h"

#include "TestSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>

namespace tarn::test
{

std::optional<ComponentState> readComponentState (const juce::MemoryBlock& componentState)
{
    // getXmlFromBinary gives null for a block that is not JUCE's binary XML, and that null becomes
    // nullopt.
    const auto document = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), static_cast<int> (componentState.getSize()));

    if (document == nullptr)
        return std::nullopt;

    ComponentState state;
    state.presetName = document->getStringAttribute ("presetName");
    // A state without index attributes reports "none", as the struct's defaults do.
    state.presetIndex = document->getStringAttribute ("presetIndex", "none");
    state.programIndex = document->getStringAttribute ("programIndex", "none");

    // Without a PARAMETERS child the map stays empty. A repeated id keeps the last value.
    if (const auto* parameters = document->getChildByName ("PARAMETERS"))
        for (const auto* parameter : parameters->getChildWithTagNameIterator ("PARAM"))
            state.values[parameter->getStringAttribute ("id")] = parameter->getDoubleAttribute ("value");

    return state;
}

juce::AudioBuffer<float> renderTestSignal (host::Vst3Instance& instance, double sampleRate)
{
    // Half a second of signal. The same buffer goes to process and is returned.
    auto buffer = host::makeTestSignal (sampleRate, 0.5);
    // Every render begins with a restart, so two renders of the same settings can be compared with
    // largestDifference.
    instance.restartProcessing();
    instance.process (buffer, false);
    return buffer;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Infinity fails every tolerance a test compares it against.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples() || a.getNumSamples() == 0)
        return std::numeric_limits<float>::infinity();

    // The result stays 0 for identical renders.
    float largest = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest;
}

} // namespace tarn::test
