#pragma once

#include "AnalysisSnapshot.h"

#include <cstdint>

namespace orvane::dsp
{

// Processing settings handed to prepare.
struct ProcessSpec
{
    double sampleRate = 44100.0;
    int32_t maxBlockSize = 512;
    int32_t numInputChannels = 2;
    int32_t numOutputChannels = 2;
};

// One block of audio. Inputs and outputs are the same array: processing is in place.
struct ProcessBlock
{
    float* const* outputs = nullptr;
    const float* const* inputs = nullptr;
    int32_t numInputChannels = 0;
    int32_t numOutputChannels = 0;
    int32_t numSamples = 0;
    double bpm = 120.0;
    bool isPlaying = false;
};

// The narrow interface through which the platform drives a product's DSP.
class AudioEngine
{
public:
    virtual ~AudioEngine() = default;

    virtual void prepare (const ProcessSpec& spec) = 0;
    virtual void reset() = 0;
    virtual void setParameter (const char* id, float value) noexcept = 0;
    virtual float getParameter (const char* id) const noexcept = 0;
    virtual void process (const ProcessBlock& block) noexcept = 0;
    virtual AnalysisSnapshot getSnapshot() const noexcept = 0;
    virtual int32_t getLatencySamples() const noexcept = 0;

protected:
    virtual void prepareEngine (const ProcessSpec& spec) = 0;
    virtual void resetEngine() = 0;
    virtual void processEngine (const ProcessBlock& block) noexcept = 0;
};

} // namespace orvane::dsp
