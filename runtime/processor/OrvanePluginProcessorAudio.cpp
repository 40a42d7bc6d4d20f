/*
 * Runs the audio path: prepareToPlay sizes the engine and buffers, and each block goes through
 * processBlockWithBypass. That method checks the layout, pushes every parameter to the engine,
 * processes in place and sanitises the output. A dry delay line as long as the engine's latency
 * keeps the unprocessed input aligned with the engine's output, so bypass can crossfade between
 * them over bypassRampLength samples. The block state is shared with prepareToPlay, reset and
 * releaseResources, which change it only under the callback lock.
 */
#include "OrvanePluginProcessor.h"

#include "OrvaneSessionLog.h"
#include "PlatformServices.h"
#include "SessionEventType.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orvane::dsp
{

namespace
{
// The fixed pointer arrays below hold this many channels; the layout check keeps channelCount at 1
// or 2.
constexpr int maximumProcessedChannels = 2;

juce::String describeHostSetUp (double sampleRate, int maximumBlockSize)
{
    char rate[32] {};
    // %g writes 48000 as "48000" and 44100.5 as "44100.5", giving e.g. "48000 Hz / 512 samples / "
    // followed by the host's description.
    std::snprintf (rate, sizeof (rate), "%g", sampleRate);

    return juce::String (rate) + " Hz / " + juce::String (maximumBlockSize) + " samples / "
        + juce::String (juce::PluginHostType().getHostDescription());
}
} // namespace

void OrvanePluginProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    int latencyToReport = 0;

    {
        // Hosts may call this from another thread than the one that processes: the wrapper
        // holds the callback lock around every block, so holding it here keeps the two apart.
        const juce::ScopedLock lock (getCallbackLock());

        // Stays false until the engine and both buffers match the new set-up; blocks processed
        // while it is false come out silent.
        prepared = false;

        ProcessSpec settings;
        settings.sampleRate = sampleRate;
        settings.maxBlockSize = maximumExpectedSamplesPerBlock;
        settings.numInputChannels = getTotalNumInputChannels();
        settings.numOutputChannels = getTotalNumOutputChannels();
        engine->prepare (settings);

        latencySamples = std::max (0, static_cast<int> (engine->getLatencySamples()));
        channelCount = getTotalNumOutputChannels();

        // At least one sample even with zero latency; with zero latency updateDryDelay never
        // touches the line.
        dryDelayBuffer.setSize (channelCount, std::max (1, static_cast<int> (latencySamples)), false, false, false);
        dryBuffer.setSize (channelCount, std::max (1, maximumExpectedSamplesPerBlock), false, false, false);

        prepared = true;
        // The engine is reset after prepare and the block state is cleared, so the next block
        // starts from silence and takes its bypass setting without a ramp.
        engine->reset();
        clearBlockProcessingState();
        latencyToReport = latencySamples;
    }

    // Outside the lock: the wrapper may call back into the host from here.
    setLatencySamples (latencyToReport);

    getSessionLog().log (SessionEventType::host, describeHostSetUp (sampleRate, maximumExpectedSamplesPerBlock));
}

void OrvanePluginProcessor::releaseResources()
{
    const juce::ScopedLock lock (getCallbackLock());

    if (prepared)
        engine->reset();

    clearBlockProcessingState();
    prepared = false;
}

void OrvanePluginProcessor::reset()
{
    const juce::ScopedLock lock (getCallbackLock());

    if (prepared)
        engine->reset();

    clearBlockProcessingState();
}

void OrvanePluginProcessor::clearBlockProcessingState() noexcept
{
    dryDelayBuffer.clear();
    dryBuffer.clear();
    dryDelayWritePosition = 0;
    bypassRampRemaining = 0;
    bypassMix = 0.0f;
    bypassMixStep = 0.0f;
    bypassStateKnown = false;
    lastBypassed = false;
}

void OrvanePluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBlockWithBypass (buffer, false);
}

void OrvanePluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processBlockWithBypass (buffer, true);
}

void OrvanePluginProcessor::pushParameters() noexcept
{
    // Every parameter is sent each block with a relaxed load, under its descriptor ID and in
    // natural units.
    for (size_t i = 0; i < parameterDescriptors.size(); ++i)
        if (const auto* value = parameterValues[i])
            engine->setParameter (parameterDescriptors[i].id.c_str(), value->load (std::memory_order_relaxed));
}

void OrvanePluginProcessor::updateDryDelay (const juce::AudioBuffer<float>& buffer, int startSample,
                                            int numSamples, bool copyToDryBuffer) noexcept
{
    const float* input[maximumProcessedChannels] {};
    float* line[maximumProcessedChannels] {};
    float* dry[maximumProcessedChannels] {};

    for (int c = 0; c < channelCount; ++c)
    {
        input[c] = buffer.getReadPointer (c, startSample);
        line[c] = dryDelayBuffer.getWritePointer (c);
        dry[c] = copyToDryBuffer ? dryBuffer.getWritePointer (c) : nullptr;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < channelCount; ++c)
        {
            // Non-finite input becomes 0, so it reaches neither the delay line nor the dry mix.
            float x = input[c][i];

            if (! std::isfinite (x))
                x = 0.0f;

            // The swap stores the new sample and takes out the one written latencySamples earlier;
            // with latency 3, the sample in at n comes out at n + 3.
            if (latencySamples > 0)
                std::swap (x, line[c][dryDelayWritePosition]);

            if (copyToDryBuffer)
                dry[c][i] = x;
        }

        if (latencySamples > 0 && ++dryDelayWritePosition >= latencySamples)
            dryDelayWritePosition = 0;
    }
}

void OrvanePluginProcessor::processBlockWithBypass (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    if (numSamples == 0)
        return;

    // Anything but a prepared mono or stereo set-up, with at least the prepared channel count in
    // the buffer, is silenced.
    const bool layoutUsable = prepared
        && (channelCount == 1 || channelCount == 2)
        && getTotalNumInputChannels() == channelCount
        && getTotalNumOutputChannels() == channelCount
        && buffer.getNumChannels() >= channelCount;

    if (! layoutUsable)
    {
        buffer.clear();
        return;
    }

    for (int c = channelCount; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    // The first block after clearing takes its bypass state as it is; a later change starts a ramp
    // from the current mix, e.g. from 0 towards bypass in steps of 1/64.
    if (! bypassStateKnown)
    {
        bypassStateKnown = true;
        lastBypassed = bypassed;
        bypassMix = bypassed ? 1.0f : 0.0f;
    }
    else if (bypassed != lastBypassed)
    {
        lastBypassed = bypassed;
        bypassRampRemaining = bypassRampLength;
        bypassMixStep = ((bypassed ? 1.0f : 0.0f) - bypassMix) / static_cast<float> (bypassRampLength);
    }

    pushParameters();

    float* channels[maximumProcessedChannels] {};

    for (int c = 0; c < channelCount; ++c)
        channels[c] = buffer.getWritePointer (c);

    ProcessBlock block;
    block.outputs = channels;
    // Inputs and outputs are the same pointers, so the engine processes in place.
    block.inputs = channels;
    block.numInputChannels = channelCount;
    block.numOutputChannels = channelCount;
    block.bpm = defaultTempoBpm;
    block.isPlaying = false;

    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
                block.bpm = *bpm;

            block.isPlaying = position->getIsPlaying();
        }
    }

    // When fully active with no ramp, the whole block goes to the engine, and the delay line is
    // still fed so a later bypass has aligned dry audio.
    if (! lastBypassed && bypassRampRemaining == 0)
    {
        updateDryDelay (buffer, 0, numSamples, false);
        block.numSamples = numSamples;
        engine->process (block);
    }
    else
    {
        // When bypassed or ramping, the block is cut into pieces no longer than dryBuffer; the
        // engine still processes each piece before the dry mix.
        const int subBlockLength = dryBuffer.getNumSamples();

        for (int start = 0; start < numSamples;)
        {
            const int length = std::min (subBlockLength, numSamples - start);

            updateDryDelay (buffer, start, length, true);

            float* subBlockChannels[maximumProcessedChannels] {};

            for (int c = 0; c < channelCount; ++c)
                subBlockChannels[c] = channels[c] + start;

            ProcessBlock subBlock = block;
            subBlock.outputs = subBlockChannels;
            subBlock.inputs = subBlockChannels;
            subBlock.numSamples = length;
            engine->process (subBlock);

            for (int i = 0; i < length; ++i)
            {
                if (bypassRampRemaining > 0)
                {
                    bypassMix += bypassMixStep;

                    // At the ramp's end the mix snaps to exactly 0 or 1, since 64 additions of the
                    // step need not land on it.
                    if (--bypassRampRemaining == 0)
                        bypassMix = lastBypassed ? 1.0f : 0.0f;
                }

                for (int c = 0; c < channelCount; ++c)
                {
                    float& out = subBlockChannels[c][i];
                    const float dry = dryBuffer.getReadPointer (c)[i];

                    // At 1 the output is the dry signal, at 0 the engine's output is kept, and in
                    // between the two are crossfaded linearly.
                    if (bypassMix == 1.0f)
                        out = dry;
                    else if (bypassMix != 0.0f)
                        out = (1.0f - bypassMix) * out + bypassMix * dry;
                }
            }

            start += length;
        }
    }

    sanitiseOutput (buffer, numSamples);
}

void OrvanePluginProcessor::sanitiseOutput (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    bool replaced = false;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            if (! std::isfinite (samples[i]))
            {
                samples[i] = 0.0f;
                replaced = true;
            }
        }
    }

    if (! replaced)
        return;

    // The count rises once per block that had any replacement, however many samples were replaced.
    const auto eventNumber = nonFiniteEventCount.fetch_add (1, std::memory_order_relaxed) + 1;

    // Built on the stack: the audio thread must not allocate.
    static constexpr char prefix[] = "Non-finite output sanitized, event ";
    char detail[sizeof (prefix) + 24] {};
    std::memcpy (detail, prefix, sizeof (prefix) - 1);
    // to_chars stops one byte short of the end, leaving room for the terminator, e.g. "...event
    // 3".
    auto* end = std::to_chars (detail + sizeof (prefix) - 1, detail + sizeof (detail) - 1, eventNumber).ptr;
    *end = '\0';

    getSessionLog().tryLog (SessionEventType::dspAnomaly, detail);
}

} // namespace orvane::dsp
