#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace orvane::dsp
{

// In-place iterative radix-2 complex FFT in single precision. The forward kernel is
// e^(-2*pi*i*k/n); neither direction scales, so inverse(forward(x)) = n * x.
// perform works in scratch buffers of its own: one instance serves one thread at a time.
class FftEngine
{
public:
    // Builds the tables for n points. Throws std::invalid_argument unless n is a power of two
    // of at least 2, and then changes nothing.
    void setSize (uint64_t n);

    uint64_t getSize() const noexcept { return size; }

    // Transforms data in place; a vector whose length differs from the size is left untouched.
    void perform (std::vector<std::complex<float>>& data, bool inverse) noexcept;

private:
    uint64_t size = 0;
    std::vector<uint64_t> bitReverse;
    std::vector<std::complex<float>> twiddles;

    // The rest is derived from the two tables above so that the butterflies vectorise; every
    // butterfly still does the arithmetic of the plain strided radix-2 loop.

    // Copies of the twiddles in the order each stage reads them (the stage of half-length h at
    // offset h - 1), split into real and imaginary parts.
    std::vector<float> stageTwiddleReal;
    std::vector<float> stageTwiddleImag;

    // Where each input element goes in the working layout of the first three stages: its
    // bit-reversed position, arranged per 64 points as 8 rows of 8 so that a vector holds the
    // same element of eight neighbouring 8-point blocks.
    std::vector<uint32_t> scatterSlot;

    // The data in split form while a transform runs.
    std::vector<float> workReal;
    std::vector<float> workImag;
    std::vector<float> blockReal;
    std::vector<float> blockImag;
};

} // namespace orvane::dsp
