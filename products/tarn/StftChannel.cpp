#include "StftChannel.h"

#include "WindowedFrame.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::products::tarn
{

void StftChannel::prepare()
{
    frameSize = preparedFrameSize;
    hopSize = preparedHopSize;
    fft.setSize (frameSize);
    inputRing.assign (frameSize, 0.0f);
    outputAccumulator.assign (4 * frameSize, 0.0f);
    window.assign (frameSize, 0.0f);
    frameBuffer.assign (frameSize, {});

    // Periodic Hann: window[0] = 0 and no second zero at the end.
    for (uint64_t i = 0; i < frameSize; ++i)
        window[i] = 0.5f - 0.5f * std::cos ((float) i * 6.2831855f / (float) frameSize);

    // The squared windows of the overlapping frames sum to a constant; dividing it out makes
    // analysis, synthesis and overlap-add reconstruct the input.
    float total = 0.0f;

    for (uint64_t phase = 0; phase < hopSize; ++phase)
    {
        float phaseSum = 0.0f;

        for (uint64_t i = phase; i < frameSize; i += hopSize)
            phaseSum += window[i] * window[i];

        total += phaseSum;
    }

    overlapAddScale = total > 0.0f ? (float) hopSize / total : 1.0f;

    reset();
}

void StftChannel::reset() noexcept
{
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    std::fill (outputAccumulator.begin(), outputAccumulator.end(), 0.0f);
    std::fill (frameBuffer.begin(), frameBuffer.end(), std::complex<float> {});
    inputWritePosition = 0;
    outputReadPosition = 0;
    samplesWritten = 0;
    hopCounter = 0;
}

void StftChannel::analyseFrame() noexcept
{
    windowRingIntoFrame (inputRing.data(), window.data(), frameSize, inputWritePosition, frameBuffer.data());
    fft.perform (frameBuffer, false);
}

void StftChannel::synthesiseFrame() noexcept
{
    fft.perform (frameBuffer, true);

    const float inverseSize = frameSize > 0 ? 1.0f / (float) frameSize : 0.0f;

    // Element j is read out at sample t + 1 + j, t being the sample just written. Only the
    // real parts are used, so only they are scaled; the accumulator wraps at most once, so the
    // sum runs in two straight stretches.
    const float* bins = reinterpret_cast<const float*> (frameBuffer.data());
    const uint64_t start = (outputReadPosition + 1) & (outputAccumulator.size() - 1);
    const uint64_t firstPart = std::min (frameSize, outputAccumulator.size() - start);
    float* accumulator = outputAccumulator.data();

    for (uint64_t j = 0; j < firstPart; ++j)
        accumulator[start + j] += bins[2 * j] * inverseSize * window[j] * overlapAddScale;

    for (uint64_t j = firstPart; j < frameSize; ++j)
        accumulator[j - firstPart] += bins[2 * j] * inverseSize * window[j] * overlapAddScale;
}

} // namespace orvane::dsp::products::tarn
