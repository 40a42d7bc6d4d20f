/*
 * A test engine whose hooks count their calls, keep the last spec and block size, and write
 * whatever the test put in its public fields. A test sets those fields, then drives the engine
 * through the base class's prepare and process, and reads the counters afterwards. On each process
 * call the hook copies blockInputPeak into the working state. If asked, it also marks the analyser
 * valid and fills both analyser arrays. It then overwrites each chosen output channel with its
 * fill value.
 */
#pragma once

#include "EngineBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace tarn::test
{

// A product engine whose hook does whatever the test asks of it and records what it saw.
class ProbeEngine final : public orvane::dsp::EngineBase
{
public:
    // Sentinel for outputFill: a channel whose fill equals this lowest float is left untouched, so
    // any other value, including 0 or a negative level, overwrites the channel.
    static constexpr float passThrough = std::numeric_limits<float>::lowest();

    using EngineBase::EngineBase;

    // Per output channel, the value the hook writes into every sample; passThrough leaves it.
    std::array<float, 4> outputFill { passThrough, passThrough, passThrough, passThrough };
    // Copied into working.blockInputPeak on every hook call, whatever the other flags say.
    float blockInputPeak = 0.0f;
    // When false, the hook leaves the working analyser flag and arrays exactly as it found them.
    bool markAnalyserValid = false;
    float analyserValue = 0.0f;

    int prepareCalls = 0;
    int resetCalls = 0;
    int hookCalls = 0;
    // Stays -1 until the first hook call, so a test can tell "never processed" from a zero-sample
    // block.
    int lastHookSamples = -1;
    orvane::dsp::ProcessSpec preparedSpec {};

    // Lets tests read the protected parameter lookup, including the fallback taken for an unknown
    // id.
    float valueOr (const char* id, float fallback) const noexcept { return parameterValue (id, fallback); }
    const orvane::dsp::ProcessSpec& currentSpec() const noexcept { return spec; }

protected:
    void prepareEngine (const orvane::dsp::ProcessSpec& newSpec) override
    {
        ++prepareCalls;
        preparedSpec = newSpec;
    }

    void resetEngine() override { ++resetCalls; }

    void processEngine (const orvane::dsp::ProcessBlock& block) noexcept override
    {
        ++hookCalls;
        lastHookSamples = block.numSamples;
        working.blockInputPeak = blockInputPeak;

        if (markAnalyserValid)
        {
            working.analyserValid = true;
            for (auto& value : working.analyserLeft)
                value = analyserValue;
            for (auto& value : working.analyserRight)
                value = analyserValue;
        }

        // With no output array the counters and working state are still updated; only the sample
        // writes are skipped.
        if (block.outputs == nullptr)
            return;

        // A channel is written only if it is below both numOutputChannels and the four fill
        // entries, has a non-null pointer, and has a fill other than passThrough. For example, six
        // channels with fill {0.25, passThrough, ...} change only channel 0.
        for (int channel = 0; channel < block.numOutputChannels && channel < static_cast<int> (outputFill.size()); ++channel)
            if (float* samples = block.outputs[channel]; samples != nullptr && outputFill[(size_t) channel] != passThrough)
                for (int i = 0; i < block.numSamples; ++i)
                    samples[i] = outputFill[(size_t) channel];
    }
};

// Name is set equal to id; only range and default differ between descriptors.
inline orvane::dsp::ParameterDescriptor rangeDescriptor (const char* id, float minimum, float maximum, float defaultValue)
{
    orvane::dsp::ParameterDescriptor descriptor;
    descriptor.id = id;
    descriptor.name = id;
    descriptor.minimum = minimum;
    descriptor.maximum = maximum;
    descriptor.defaultValue = defaultValue;
    return descriptor;
}

// Ranges like the product's, plus the odd cases the store must cope with.
inline std::vector<orvane::dsp::ParameterDescriptor> probeDescriptors()
{
    // Besides product-like ranges, the list has an inverted range (minimum 5 above maximum 1), a
    // default of 2 above a 0..1 range, and the id "twice" declared twice with defaults 0.2 then
    // 0.7, in that order.
    return {
        rangeDescriptor ("tarn", 0.0f, 1.0f, 0.5f),
        rangeDescriptor ("bodyFrequency", 50.0f, 800.0f, 180.0f),
        rangeDescriptor ("lowCut", 0.0f, 300.0f, 0.0f),
        rangeDescriptor ("inverted", 5.0f, 1.0f, 3.0f),
        rangeDescriptor ("defaultAboveRange", 0.0f, 1.0f, 2.0f),
        rangeDescriptor ("twice", 0.0f, 1.0f, 0.2f),
        rangeDescriptor ("twice", 0.0f, 1.0f, 0.7f),
    };
}

// A stereo buffer the engine processes in place, as the processor hands it over.
struct StereoBuffer
{
    // Each pointer refers to an inner vector's storage; the vectors are never resized after
    // construction, so the pointers stay valid.
    explicit StereoBuffer (int numSamples, int numChannels = 2)
        : samples ((size_t) numChannels, std::vector<float> ((size_t) numSamples, 0.0f))
    {
        for (auto& channel : samples)
            pointers.push_back (channel.data());
    }

    // Inputs and outputs share one pointer array, so processing is in place. The caller keeps
    // numSamples within the constructed length, because nothing here checks it.
    orvane::dsp::ProcessBlock block (int numSamples) const noexcept
    {
        orvane::dsp::ProcessBlock result;
        result.outputs = pointers.data();
        result.inputs = pointers.data();
        result.numInputChannels = static_cast<int> (pointers.size());
        result.numOutputChannels = static_cast<int> (pointers.size());
        result.numSamples = numSamples;
        return result;
    }

    void fill (float value)
    {
        for (auto& channel : samples)
            std::fill (channel.begin(), channel.end(), value);
    }

    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
};

} // namespace tarn::test
