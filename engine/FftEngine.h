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
    // The straightforward strided loops: the reference the vectorised kernels match bit for bit.
    void performPlain (std::vector<std::complex<float>>& data, bool inverse) const noexcept;

    uint64_t size = 0;
    std::vector<uint64_t> bitReverse;
    std::vector<std::complex<float>> twiddles;

    // The rest is derived from the two tables above so that the butterflies vectorise; every
    // butterfly still does the arithmetic of the plain strided radix-2 loop with the same
    // twiddle, so the vectorised transform is bit-identical to the plain one.

    // The twiddles in the order each stage reads them (the stage of half-length h at offset
    // h - 1), split into real and imaginary parts.
    std::vector<float> stageTwiddleReal;
    std::vector<float> stageTwiddleImag;

    // For 64 points and more: entry q is the bit reversal (over log2(n) - 3 bits) of 8q, the
    // 8-point group whose first stages lane 0 of block q computes.
    std::vector<uint32_t> groupReverse;

    // The data in split form while a transform runs.
    std::vector<float> workReal;
    std::vector<float> workImag;
};

} // namespace orvane::dsp
