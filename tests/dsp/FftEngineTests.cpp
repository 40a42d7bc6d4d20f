/*
 * Checks the in-place complex FFT against a double-precision direct transform, against closed-form
 * results (two points, an impulse, one complex exponential) and against its own instruction-set
 * builds. Every case calls setSize before perform: the forward direction uses a negative exponent
 * and the inverse a positive one with no 1/n scaling, so a round trip returns n times the input.
 * Rejected sizes and buffers of the wrong length must leave both the engine and the data exactly
 * as they were. The last case switches the active SIMD level through the free functions and
 * restores the detected level when it ends.
 */
#include "FftEngine.h"
#include "SimdLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using orvane::dsp::FftEngine;
using Buffer = std::vector<std::complex<float>>;

// Real and imaginary parts are drawn in turn from [-1, 1) by a seeded mt19937, so a seed gives the
// same buffer on every run with the same standard library.
Buffer randomBuffer (std::size_t n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    Buffer data (n);

    for (auto& x : data)
        x = { value (random), value (random) };

    return data;
}

// Direct O(n^2) transform in double precision with the given sign of the exponent.
std::vector<std::complex<double>> referenceTransform (const Buffer& input, double sign)
{
    const std::size_t n = input.size();
    std::vector<std::complex<double>> output (n);

    for (std::size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum;

        for (std::size_t j = 0; j < n; ++j)
        {
            // j * k is reduced modulo n before it becomes a double, so the angle stays within one
            // turn and loses little precision at large n; for n = 8, j = 3, k = 5 the index is 15
            // % 8 = 7 and the angle is sign * 2π * 7/8.
            const double angle = sign * 2.0 * std::numbers::pi * (double) ((j * k) % n) / (double) n;
            sum += std::complex<double> (input[j]) * std::polar (1.0, angle);
        }

        output[k] = sum;
    }

    return output;
}

// Returns the what() text of the invalid_argument that setSize throws, or "no exception" if it
// returns normally, so a missing throw shows as a string mismatch. Other exception types propagate
// to the test.
std::string thrownMessage (FftEngine& fft, uint64_t n)
{
    try
    {
        fft.setSize (n);
    }
    catch (const std::invalid_argument& error)
    {
        return error.what();
    }

    return "no exception";
}

// The 16-point transform taken before any rejection is the reference: after each bad size the
// message must match exactly, getSize must still be 16 and the transform must give identical
// output, so the tables survive. Sizes 0 and 1 are rejected along with non-powers of two.
TEST (FftEngine, RejectsSizesThatAreNotPowersOfTwoAndKeepsItsTables)
{
    FftEngine fft;
    fft.setSize (16);
    const Buffer input = randomBuffer (16, 1);
    Buffer before = input;
    fft.perform (before, false);

    for (uint64_t bad : { 0ull, 1ull, 3ull, 6ull, 1000ull, 1025ull })
    {
        SCOPED_TRACE (bad);
        EXPECT_EQ (thrownMessage (fft, bad), "FFT size must be a power of two");
        EXPECT_EQ (fft.getSize(), 16u);

        Buffer after = input;
        fft.perform (after, false);
        EXPECT_EQ (after, before);
    }
}

TEST (FftEngine, TwoPointsGiveSumAndDifference)
{
    FftEngine fft;
    fft.setSize (2);
    Buffer data { { 3.0f, 1.0f }, { 1.0f, -2.0f } };
    // Forward transform of two points: X0 = x0 + x1 = (4, -1) and X1 = x0 - x1 = (2, 3). The
    // comparison is exact because only additions and a unit twiddle are involved.
    fft.perform (data, false);
    EXPECT_EQ (data[0], std::complex<float> (4.0f, -1.0f));
    EXPECT_EQ (data[1], std::complex<float> (2.0f, 3.0f));
}

TEST (FftEngine, LeavesBuffersOfTheWrongLengthUntouched)
{
    FftEngine fft;
    fft.setSize (1024);

    // Every length differs from the prepared 1024, and both directions must leave the buffer
    // bit-identical. An engine that was never sized must also accept an empty buffer.
    for (std::size_t length : { 0u, 1023u, 1025u, 2048u })
    {
        const Buffer input = randomBuffer (length, 2);
        Buffer data = input;
        fft.perform (data, false);
        fft.perform (data, true);
        EXPECT_EQ (data, input) << length;
    }

    FftEngine unsized;
    Buffer empty;
    unsized.perform (empty, false);
    EXPECT_TRUE (empty.empty());
}

// Sizes below and above 64 points take different paths through the butterflies.
class FftEngineSizes : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P (FftEngineSizes, MatchesTheDirectTransformInBothDirections)
{
    const std::size_t n = GetParam();
    FftEngine fft;
    fft.setSize (n);
    const Buffer input = randomBuffer (n, (unsigned) n);

    for (bool inverse : { false, true })
    {
        SCOPED_TRACE (inverse ? "inverse" : "forward");
        // The forward direction matches the reference with exponent sign -1 and the inverse with
        // +1.
        const auto expected = referenceTransform (input, inverse ? 1.0 : -1.0);
        Buffer data = input;
        fft.perform (data, inverse);

        // Single-precision rounding grows with log2(n); the values are of size sqrt(n).
        const double tolerance = 2e-6 * std::sqrt ((double) n) * std::log2 ((double) n) + 1e-6;

        for (std::size_t k = 0; k < n; ++k)
            ASSERT_LT (std::abs (std::complex<double> (data[k]) - expected[k]), tolerance) << "bin " << k;
    }
}

TEST_P (FftEngineSizes, RoundTripGivesNTimesTheInput)
{
    const std::size_t n = GetParam();
    FftEngine fft;
    fft.setSize (n);
    const Buffer input = randomBuffer (n, 99);
    Buffer data = input;
    fft.perform (data, false);
    // The inverse does not divide by n, so each value returns scaled by n. The allowance grows as
    // 1e-5 * n, which is 0.04096 at 4096 points.
    fft.perform (data, true);

    for (std::size_t j = 0; j < n; ++j)
    {
        ASSERT_NEAR (data[j].real(), (float) n * input[j].real(), 1e-5 * (double) n) << j;
        ASSERT_NEAR (data[j].imag(), (float) n * input[j].imag(), 1e-5 * (double) n) << j;
    }
}

TEST_P (FftEngineSizes, ImpulseTransformsToAllOnes)
{
    const std::size_t n = GetParam();
    FftEngine fft;
    fft.setSize (n);

    for (bool inverse : { false, true })
    {
        Buffer data (n);
        data[0] = 1.0f;
        // An impulse at index 0 gives ones in every bin in both directions, and the comparison is
        // exact.
        fft.perform (data, inverse);

        for (std::size_t k = 0; k < n; ++k)
            ASSERT_EQ (data[k], std::complex<float> (1.0f, 0.0f)) << k;
    }
}

TEST_P (FftEngineSizes, PositiveExponentialLandsInItsBin)
{
    const std::size_t n = GetParam();
    FftEngine fft;
    fft.setSize (n);
    // At n = 2 the tone falls in bin 3 % 2 = 1; at every larger size it falls in bin 3.
    const std::size_t bin = 3 % n;
    Buffer data (n);

    for (std::size_t j = 0; j < n; ++j)
        data[j] = std::complex<float> (std::polar (1.0, 2.0 * std::numbers::pi * (double) (bin * j % n) / (double) n));

    fft.perform (data, false);

    for (std::size_t k = 0; k < n; ++k)
    {
        const std::complex<float> expected (k == bin ? (float) n : 0.0f, 0.0f);
        ASSERT_LT (std::abs (data[k] - expected), 1e-4 * (double) n) << "bin " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (PowersOfTwo, FftEngineSizes, ::testing::Values (2, 4, 8, 32, 64, 128, 256, 1024, 4096));

// Shrinking from 4096 to 8 points must rebuild the tables. An impulse at index 1 must give
// e^(-2πik/8) in bin k; for example, bin 2 must read (0, -1).
TEST (FftEngine, ResizingRebuildsTheTables)
{
    FftEngine fft;
    fft.setSize (4096);
    fft.setSize (8);
    Buffer data (8);
    data[1] = 1.0f;
    fft.perform (data, false);

    for (std::size_t k = 0; k < 8; ++k)
    {
        const auto expected = std::polar (1.0, -2.0 * std::numbers::pi * (double) k / 8.0);
        EXPECT_NEAR (data[k].real(), expected.real(), 1e-6);
        EXPECT_NEAR (data[k].imag(), expected.imag(), 1e-6);
    }
}

// Every build of the kernels the CPU runs must give the plain loops' output bit for bit,
// signed zeros included, in both directions and at every size.
TEST (FftEngine, EveryInstructionSetMatchesThePlainLoopsBitForBit)
{
    using orvane::dsp::SimdLevel;
    // The highest level this CPU runs. The loop below compares levels as integers and skips any
    // level above it.
    const SimdLevel supported = orvane::dsp::supportedSimdLevel();

    for (std::size_t n : { 2u, 8u, 32u, 64u, 128u, 256u, 512u, 1024u, 2048u, 4096u, 8192u })
    {
        FftEngine fft;
        fft.setSize (n);
        Buffer input = randomBuffer (n, (unsigned) n + 5);

        // Exact zeros of both signs exercise the products with the unit twiddle's -0.
        for (std::size_t j = 0; j < n; j += 7)
            input[j] = { j % 2 == 0 ? 0.0f : -0.0f, j % 3 == 0 ? -0.0f : input[j].imag() };

        for (bool inverse : { false, true })
        {
            // The plain build's output for each direction is the reference. memcmp compares bytes,
            // so a +0 where -0 is expected fails, which a float comparison would let pass.
            orvane::dsp::setActiveSimdLevel (SimdLevel::plain);
            Buffer expected = input;
            fft.perform (expected, inverse);

            for (auto level : { SimdLevel::baseline, SimdLevel::avx2, SimdLevel::avx512 })
            {
                if ((int) level > (int) supported)
                    continue;

                SCOPED_TRACE (::testing::Message() << "n " << n << (inverse ? " inverse" : " forward") << " level " << (int) level);
                orvane::dsp::setActiveSimdLevel (level);
                Buffer data = input;
                fft.perform (data, inverse);
                EXPECT_EQ (std::memcmp (data.data(), expected.data(), n * sizeof (data[0])), 0);
            }
        }
    }

    // Puts back the detected level, so later tests do not run with the last level the loop chose.
    orvane::dsp::setActiveSimdLevel (supported);
}

} // namespace
