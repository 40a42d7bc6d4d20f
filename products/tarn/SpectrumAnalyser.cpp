#include "SpectrumAnalyser.h"

#include "Sanitise.h"
#include "WindowedFrame.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::products::tarn
{

namespace
{

constexpr uint64_t topBin = SpectrumAnalyser::frameSize / 2;

float clampUnit (float u) noexcept
{
    return clampToRange (u, 0.0f, 1.0f);
}

} // namespace

void SpectrumAnalyser::prepare (double sampleRate)
{
    fft.setSize (frameSize);
    frameBuffer.assign (frameSize, {});

    for (uint64_t i = 0; i < frameSize; ++i)
        window[i] = 0.5f - 0.5f * std::cos ((float) i * 6.2831855f * 0.00024414062f);

    // Bands from 0 Hz to the top, close to linear below about 90 Hz and to logarithmic above.
    const double top = std::min (sampleRate * 0.5, 20000.0);
    const double logSpan = std::log1p (top / 90.0);
    const auto binOf = [&] (float u) { return 90.0 * std::expm1 ((double) u * logSpan) * (double) frameSize / sampleRate; };
    constexpr double halfStep = 0.00196078431372549;

    for (int i = 0; i < bandCount; ++i)
    {
        const double t = i / 255.0;
        bandCentre[i] = (float) std::min (binOf (clampUnit ((float) t)), (double) topBin);
        bandLow[i] = (uint64_t) std::ceil (binOf (clampUnit ((float) (t - halfStep))));
        bandHigh[i] = (uint64_t) std::min (std::floor (binOf (clampUnit ((float) (t + halfStep)))), (double) topBin);
    }

    reset();
}

void SpectrumAnalyser::reset() noexcept
{
    std::fill (std::begin (sampleRing), std::end (sampleRing), 0.0f);
    std::fill (std::begin (magnitudes), std::end (magnitudes), 0.0f);
    std::fill (std::begin (bandValues), std::end (bandValues), 0.0f);
    writePosition = 0;
    samplesWritten = 0;
    hopCounter = 0;
}

bool SpectrumAnalyser::push (float sample) noexcept
{
    sampleRing[writePosition] = sample;
    ++samplesWritten;
    writePosition = (writePosition + 1) & (frameSize - 1);
    ++hopCounter;

    if (samplesWritten < frameSize || hopCounter < hopSize)
        return false;

    hopCounter = 0;

    // Not prepared: there is no transform to take.
    if (frameBuffer.size() != frameSize)
        return false;

    analyseFrame();
    return true;
}

void SpectrumAnalyser::analyseFrame() noexcept
{
    // The write position holds the oldest sample.
    windowRingIntoFrame (sampleRing, window, frameSize, writePosition, frameBuffer.data());
    fft.perform (frameBuffer, false);

    // The window's coherent gain is 0.5, so a sine of amplitude A at a bin centre reads A.
    for (uint64_t k = 0; k <= topBin; ++k)
    {
        const float scale = (k == 0 || k == topBin) ? 1.0f / 2048.0f : 1.0f / 1024.0f;
        const float re = frameBuffer[k].real();
        const float im = frameBuffer[k].imag();
        magnitudes[k] = std::sqrt (re * re + im * im) * scale;
    }

    // Narrow low bands interpolate at their centre; wide high bands report their peak bin.
    for (int i = 0; i < bandCount; ++i)
    {
        const float p = bandCentre[i];
        const auto j = (uint64_t) p;
        float value = magnitudes[j] + (magnitudes[std::min (j + 1, topBin)] - magnitudes[j]) * (p - (float) j);

        if (bandLow[i] <= bandHigh[i])
            value = std::max (value, *std::max_element (magnitudes + bandLow[i], magnitudes + bandHigh[i] + 1));

        bandValues[i] = value;
    }
}

} // namespace orvane::dsp::products::tarn
