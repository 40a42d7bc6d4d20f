#pragma once

#include <complex>
#include <cstdint>

namespace orvane::dsp::products::tarn
{

// Reads a circular ring of size samples into a transform frame through the window, oldest
// sample first: frame[j] = (ring[(oldest + j) mod size] * window[j], 0). size is a power of two.
inline void windowRingIntoFrame (const float* ring, const float* window, uint64_t size, uint64_t oldest, std::complex<float>* frame) noexcept
{
    float* out = reinterpret_cast<float*> (frame);
    const uint64_t firstPart = size - oldest;

    // Two straight runs instead of a masked index, so the loops vectorise.
    for (uint64_t j = 0; j < firstPart; ++j)
    {
        out[2 * j] = ring[oldest + j] * window[j];
        out[2 * j + 1] = 0.0f;
    }

    for (uint64_t j = firstPart; j < size; ++j)
    {
        out[2 * j] = ring[j - firstPart] * window[j];
        out[2 * j + 1] = 0.0f;
    }
}

} // namespace orvane::dsp::products::tarn
