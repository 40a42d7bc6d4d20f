/*
 * Implements AudioEngine's public calls once, around the protected hooks a product fills in. It
 * keeps parameter values clamped to their descriptors' ranges, clamps the processing spec, and
 * outputs silence until prepare has finished. Around each processEngine call it meters input and
 * output peaks, sanitises output samples, counts clips, times the block and publishes a snapshot
 * for readers. prepare and reset both zero and republish the statistics before calling their
 * hooks.
 */
#include "EngineBase.h"

#include "Sanitise.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace orvane::dsp
{

namespace
{
constexpr double minimumSampleRate = 8000.0;

// Example: a rate of 0, NaN or 4000 becomes 8000, a maxBlockSize of 0 becomes 1, and 0 output
// channels become 1. Input channels may stay 0.
ProcessSpec clampedSpec (ProcessSpec requested) noexcept
{
    // Written so that NaN and infinite rates fall back to the minimum as well.
    if (! (std::isfinite (requested.sampleRate) && requested.sampleRate >= minimumSampleRate))
        requested.sampleRate = minimumSampleRate;

    requested.maxBlockSize = std::max (requested.maxBlockSize, int32_t { 1 });
    requested.numInputChannels = std::max (requested.numInputChannels, int32_t { 0 });
    requested.numOutputChannels = std::max (requested.numOutputChannels, int32_t { 1 });
    return requested;
}

// Negative counts become zero, so every loop over channels or samples simply runs no times; the
// pointers are left as given.
ProcessBlock clampedBlock (const ProcessBlock& block) noexcept
{
    auto clamped = block;
    clamped.numInputChannels = std::max (clamped.numInputChannels, int32_t { 0 });
    clamped.numOutputChannels = std::max (clamped.numOutputChannels, int32_t { 0 });
    clamped.numSamples = std::max (clamped.numSamples, int32_t { 0 });
    return clamped;
}

// NaN samples do not raise the peak; infinite ones do.
float channelPeak (const float* samples, int32_t numSamples) noexcept
{
    float peak = 0.0f;
    for (int32_t i = 0; i < numSamples; ++i)
    {
        const float magnitude = std::abs (samples[i]);
        if (magnitude > peak)
            peak = magnitude;
    }
    return peak;
}

// Linear scan returning the first descriptor with the ID.
const ParameterDescriptor* findDescriptor (const std::vector<ParameterDescriptor>& descriptors,
                                           std::string_view id) noexcept
{
    for (const auto& descriptor : descriptors)
        if (descriptor.id == id)
            return &descriptor;

    return nullptr;
}
} // namespace

// With duplicate IDs, insert_or_assign keeps the last descriptor's clamped default. setParameter,
// however, clamps with the first descriptor's range.
EngineBase::EngineBase (std::vector<ParameterDescriptor>&& parameterDescriptors)
    : descriptors (std::move (parameterDescriptors))
{
    for (const auto& descriptor : descriptors)
        parameterStore.insert_or_assign (descriptor.id,
                                         clampToRange (descriptor.defaultValue, descriptor.minimum, descriptor.maximum));
}

EngineBase::~EngineBase() = default;

void EngineBase::prepare (const ProcessSpec& newSpec)
{
    // prepared is cleared first and set only after prepareEngine returns, so if prepareEngine
    // throws, process keeps writing silence.
    prepared = false;
    spec = clampedSpec (newSpec);
    // Zeroing here restarts clipCount, cpuMillisecondsMax, blockCount and the level history for
    // the new spec.
    clearAndPublish();
    prepareEngine (spec);
    prepared = true;
}

void EngineBase::reset()
{
    clearAndPublish();
    resetEngine();
}

// A null or unknown ID is ignored. A known one is clamped, so a value of 5 for a 0 to 1 parameter
// stores 1.
void EngineBase::setParameter (const char* id, float value) noexcept
{
    if (id == nullptr)
        return;

    const std::string_view key (id);
    const auto* descriptor = findDescriptor (descriptors, key);
    if (descriptor == nullptr)
        return;

    // The store holds every descriptor ID from construction, so this never inserts.
    if (auto entry = parameterStore.find (key); entry != parameterStore.end())
        entry->second = clampToRange (value, descriptor->minimum, descriptor->maximum);
}

// A null or unknown ID reads as 0.
float EngineBase::getParameter (const char* id) const noexcept
{
    return id == nullptr ? 0.0f : parameterValue (id, 0.0f);
}

// id must be non-null, because a string_view cannot be built from a null pointer; getParameter
// checks this before calling.
float EngineBase::parameterValue (const char* id, float fallback) const noexcept
{
    const auto entry = parameterStore.find (std::string_view (id));
    return entry == parameterStore.end() ? fallback : entry->second;
}

void EngineBase::process (const ProcessBlock& requestedBlock) noexcept
{
    const auto block = clampedBlock (requestedBlock);

    if (! prepared)
    {
        outputSilence (block);
        return;
    }

    const auto start = std::chrono::steady_clock::now();

    // Only the first two input channels are metered; a missing or null channel reads as 0.
    float inputPeaks[2] = { 0.0f, 0.0f };
    if (block.inputs != nullptr)
        for (int32_t channel = 0; channel < std::min (block.numInputChannels, int32_t { 2 }); ++channel)
            if (const float* samples = block.inputs[channel]; samples != nullptr)
                inputPeaks[channel] = channelPeak (samples, block.numSamples);

    working.inputPeakLeft = inputPeaks[0];
    working.inputPeakRight = inputPeaks[1];

    // Inputs alias outputs, so input peaks must be taken before processEngine overwrites the
    // samples.
    processEngine (block);

    float blockPeak = 0.0f;
    float outputPeaks[2] = { 0.0f, 0.0f };
    if (block.outputs != nullptr)
    {
        for (int32_t channel = 0; channel < block.numOutputChannels; ++channel)
        {
            float* samples = block.outputs[channel];
            if (samples == nullptr)
                continue;

            float channelMaximum = 0.0f;
            for (int32_t i = 0; i < block.numSamples; ++i)
            {
                // Every output channel is sanitised and counts toward blockPeak, but only the
                // first two are reported as left and right.
                samples[i] = sanitiseSample (samples[i]);
                channelMaximum = std::max (channelMaximum, std::abs (samples[i]));
            }

            blockPeak = std::max (blockPeak, channelMaximum);
            if (channel < 2)
                outputPeaks[channel] = channelMaximum;
        }
    }

    working.outputPeakLeft = outputPeaks[0];
    working.outputPeakRight = outputPeaks[1];

    // One clip is counted per block, not per sample. clipPeak holds the latest clipping block's
    // peak: peaks of 1.2 then 1.05 give clipCount 2 and clipPeak 1.05.
    if (blockPeak >= 1.0f)
    {
        ++working.clipCount;
        working.clipPeak = blockPeak;
    }

    // The history shifts one place left each block, so index 63 is the newest. The value is
    // clamped first, so 1.7 is stored as 1.
    auto& history = working.levelHistory;
    std::move (std::begin (history) + 1, std::end (history), std::begin (history));
    history[std::size (history) - 1] = clampToRange (working.blockInputPeak, 0.0f, 1.0f);

    // The timing covers metering, processEngine and sanitising, but not the publication below.
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start);
    working.cpuMilliseconds = static_cast<float> (static_cast<double> (elapsed.count()) / 1'000'000.0);
    working.cpuMillisecondsMax = std::max (working.cpuMillisecondsMax, working.cpuMilliseconds);

    ++working.blockCount;

    publishSnapshot (working, published);
}

AnalysisSnapshot EngineBase::getSnapshot() const noexcept
{
    return readSnapshot (published);
}

// Reports no latency.
int32_t EngineBase::getLatencySamples() const noexcept
{
    return 0;
}

void EngineBase::clearAndPublish() noexcept
{
    working = AnalysisSnapshot {};
    publishSnapshot (working, published);
}

// Used while unprepared; inputs are ignored and each non-null output channel is zeroed.
void EngineBase::outputSilence (const ProcessBlock& block) const noexcept
{
    if (block.outputs == nullptr)
        return;

    for (int32_t channel = 0; channel < block.numOutputChannels; ++channel)
        if (float* samples = block.outputs[channel]; samples != nullptr)
            std::fill (samples, samples + block.numSamples, 0.0f);
}

} // namespace orvane::dsp
