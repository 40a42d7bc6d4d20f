#include "StftChannel.h"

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
    // Oldest sample first: the ring's write position holds the oldest.
    const uint64_t firstPart = frameSize - inputWritePosition;

    for (uint64_t j = 0; j < firstPart; ++j)
        frameBuffer[j] = { inputRing[inputWritePosition + j] * window[j], 0.0f };

    for (uint64_t j = firstPart; j < frameSize; ++j)
        frameBuffer[j] = { inputRing[j - firstPart] * window[j], 0.0f };

    fft.perform (frameBuffer, false);
}

void StftChannel::synthesiseFrame() noexcept
{
    fft.perform (frameBuffer, true);

    const float inverseSize = frameSize > 0 ? 1.0f / (float) frameSize : 0.0f;

    for (auto& bin : frameBuffer)
        bin = { bin.real() * inverseSize, bin.imag() * inverseSize };

    // Element j is read out at sample t + 1 + j, t being the sample just written.
    const uint64_t mask = outputAccumulator.size() - 1;

    for (uint64_t j = 0; j < frameSize; ++j)
        outputAccumulator[(outputReadPosition + 1 + j) & mask] += frameBuffer[j].real() * window[j] * overlapAddScale;
}

} // namespace orvane::dsp::products::tarn
