#pragma once

#include "Vst3Instance.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <map>
#include <optional>

namespace tarn::test
{

// What the plug-in's component state holds, as a host saves it: the parameters in natural units
// and the preset and program it reports ("none" where the state holds no index).
struct ComponentState
{
    std::map<juce::String, double> values;
    juce::String presetName;
    juce::String presetIndex = "none";
    juce::String programIndex = "none";
};

// Nothing when the block is not the plug-in's document.
std::optional<ComponentState> readComponentState (const juce::MemoryBlock& componentState);

// The host's test signal through the instance, from a restart with the transport stopped.
juce::AudioBuffer<float> renderTestSignal (host::Vst3Instance& instance, double sampleRate);

// The largest difference between two renders' samples; infinity when their shapes differ or
// nothing was rendered.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

} // namespace tarn::test
