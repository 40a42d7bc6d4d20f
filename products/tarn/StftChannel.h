#pragma once

#include "ChannelChain.h"
#include "FftEngine.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace orvane::dsp::products::tarn
{

// The short-time Fourier path of one output channel: a 1024-point Hann-windowed frame every
// 256 samples, an optional spectral step, and weighted overlap-add. Every sample leaves the
// path exactly 1024 samples after it entered. It also carries the channel's chain state.
class StftChannel
{
public:
    static constexpr uint64_t preparedFrameSize = 1024;
    static constexpr uint64_t preparedHopSize = 256;

    // Sizes the buffers and builds the tables, then resets.
    void prepare();

    // Back to the just-prepared state: buffers and counters zero; tables, window and scale kept.
    void reset() noexcept;

    // One sample through the path. When a frame falls due, frameStep receives the frame's
    // spectrum (all N bins) between analysis and synthesis.
    template <typename FrameStep>
    float writeSample (float x, FrameStep&& frameStep) noexcept;

    float writeSample (float x) noexcept
    {
        return writeSample (x, [] (std::vector<std::complex<float>>&) noexcept {});
    }

    // Windows the last N samples, oldest first, into the frame buffer and transforms it.
    void analyseFrame() noexcept;

    // Transforms the frame buffer back and adds it, windowed, into the output accumulator.
    void synthesiseFrame() noexcept;

    ChainState& chainState() noexcept { return chain; }

private:
    uint64_t frameSize = 0;
    uint64_t hopSize = 0;
    uint64_t inputWritePosition = 0;
    uint64_t outputReadPosition = 0;
    uint64_t samplesWritten = 0;
    uint64_t hopCounter = 0;
    float overlapAddScale = 1.0f;
    FftEngine fft;
    std::vector<float> inputRing;
    std::vector<float> outputAccumulator;
    std::vector<float> window;
    std::vector<std::complex<float>> frameBuffer;
    ChainState chain;
};

template <typename FrameStep>
float StftChannel::writeSample (float x, FrameStep&& frameStep) noexcept
{
    // Not prepared: nothing to delay through.
    if (frameSize == 0)
        return 0.0f;

    const float out = outputAccumulator[outputReadPosition];
    outputAccumulator[outputReadPosition] = 0.0f;

    // The sizes are powers of two, so wrapping is a mask.
    inputRing[inputWritePosition] = x;
    inputWritePosition = (inputWritePosition + 1) & (frameSize - 1);
    ++samplesWritten;
    ++hopCounter;

    if (samplesWritten >= frameSize && hopCounter >= hopSize)
    {
        hopCounter = 0;
        analyseFrame();
        frameStep (frameBuffer);
        synthesiseFrame();
    }

    outputReadPosition = (outputReadPosition + 1) & (outputAccumulator.size() - 1);
    return out;
}

} // namespace orvane::dsp::products::tarn
