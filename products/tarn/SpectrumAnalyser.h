#pragma once

#include "FftEngine.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace orvane::dsp::products::tarn
{

// Turns one output channel into 256 log-warped spectrum bands: a 4096-point Hann frame every
// 512 samples. Every frame replaces the previous bands; smoothing belongs to the display.
class SpectrumAnalyser
{
public:
    static constexpr uint64_t frameSize = 4096;
    static constexpr uint64_t hopSize = 512;
    static constexpr uint64_t binCount = frameSize / 2 + 1;
    static constexpr int bandCount = 256;

    // Builds the transform, the window and the band tables for this rate, then resets.
    void prepare (double sampleRate);

    // Zeroes the samples, magnitudes and bands and restarts the 4096-sample fill.
    void reset() noexcept;

    // Adds one sample; true when it completed a frame and refreshed the bands.
    bool push (float sample) noexcept;

    const float* bands() const noexcept { return bandValues; }

private:
    void analyseFrame() noexcept;

    FftEngine fft;
    float sampleRing[frameSize] {};
    float window[frameSize] {};
    float magnitudes[binCount] {};
    float bandCentre[bandCount] {};
    uint64_t bandLow[bandCount] {};
    uint64_t bandHigh[bandCount] {};
    float bandValues[bandCount] {};
    std::vector<std::complex<float>> frameBuffer;
    uint64_t writePosition = 0;
    uint64_t samplesWritten = 0;
    uint64_t hopCounter = 0;

    // The highest bin any band reads, from the band tables.
    uint64_t highestBinRead = binCount - 1;
};

} // namespace orvane::dsp::products::tarn
