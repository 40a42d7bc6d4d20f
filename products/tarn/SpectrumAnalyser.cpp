#include "SpectrumAnalyser.h"

#include "Sanitise.h"
#include "SimdLevel.h"
#include "WindowedFrame.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

namespace orvane::dsp::products::tarn
{

namespace
{

constexpr uint64_t topBin = SpectrumAnalyser::frameSize / 2;

float clampUnit (float u) noexcept
{
    return clampToRange (u, 0.0f, 1.0f);
}

// out[k] = |bins[k]| * scale for count interleaved complex bins, one at a time...
void magnitudesPlain (const float* bins, float* out, uint64_t count, float scale) noexcept
{
    for (uint64_t k = 0; k < count; ++k)
        out[k] = std::sqrt (bins[2 * k] * bins[2 * k] + bins[2 * k + 1] * bins[2 * k + 1]) * scale;
}

// ... or eight at a time: the same operations, square root included, so the same results.
__attribute__ ((target ("avx2"))) void magnitudesAvx2 (const float* bins, float* out, uint64_t count, float scale) noexcept
{
    uint64_t k = 0;

    for (; k + 8 <= count; k += 8)
    {
        const __m256 a = _mm256_loadu_ps (bins + 2 * k);
        const __m256 b = _mm256_loadu_ps (bins + 2 * k + 8);
        const __m256 re = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (a, b, 0x88)), 0xd8));
        const __m256 im = _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (_mm256_shuffle_ps (a, b, 0xdd)), 0xd8));
        const __m256 sum = _mm256_add_ps (_mm256_mul_ps (re, re), _mm256_mul_ps (im, im));
        _mm256_storeu_ps (out + k, _mm256_mul_ps (_mm256_sqrt_ps (sum), _mm256_set1_ps (scale)));
    }

    magnitudesPlain (bins + 2 * k, out + k, count - k, scale);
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

    // The bands read no bin above the last one a band interpolates to or takes a peak from.
    highestBinRead = 0;

    for (int i = 0; i < bandCount; ++i)
    {
        highestBinRead = std::max (highestBinRead, std::min ((uint64_t) bandCentre[i] + 1, topBin));

        if (bandLow[i] <= bandHigh[i])
            highestBinRead = std::max (highestBinRead, bandHigh[i]);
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
    // Only the bins the bands read; the rest stay as they are.
    const float* bins = reinterpret_cast<const float*> (frameBuffer.data());
    const SimdLevel level = activeSimdLevel();
    const auto magnitudesOf = level == SimdLevel::avx2 || level == SimdLevel::avx512 ? magnitudesAvx2 : magnitudesPlain;
    const uint64_t inner = std::min (highestBinRead, topBin - 1);

    magnitudesPlain (bins, magnitudes, 1, 1.0f / 2048.0f);
    magnitudesOf (bins + 2, magnitudes + 1, inner, 1.0f / 1024.0f);

    if (highestBinRead == topBin)
        magnitudesPlain (bins + 2 * topBin, magnitudes + topBin, 1, 1.0f / 2048.0f);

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
