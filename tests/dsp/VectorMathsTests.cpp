#include "VectorMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{

using orvane::dsp::vectormaths::Float4;

uint32_t bitsOf (float x)
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

float floatOf (uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

// Distance in units in the last place, across zero as well; NaN only matches NaN.
int64_t ulpDistance (float a, float b)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b) ? 0 : INT64_MAX;

    const auto ordered = [] (float x)
    {
        const auto bits = (int64_t) bitsOf (x);
        return bits & 0x80000000 ? -(bits & 0x7fffffff) : bits;
    };

    return std::llabs (ordered (a) - ordered (b));
}

struct Sweep
{
    int64_t worst = 0;
    float worstInput = 0.0f;
    uint64_t differing = 0;
    uint64_t count = 0;
};

// Every float whose bit pattern lies in [first, last], four at a time.
template <typename Vector, typename Scalar>
Sweep sweep (uint32_t first, uint32_t last, Vector&& vectorised, Scalar&& library)
{
    Sweep result;

    for (uint64_t bits = first; bits <= last; bits += 4)
    {
        Float4 x;

        for (int lane = 0; lane < 4; ++lane)
            x[lane] = floatOf ((uint32_t) std::min<uint64_t> (bits + (uint64_t) lane, last));

        const Float4 y = vectorised (x);

        for (int lane = 0; lane < 4; ++lane)
        {
            const int64_t distance = ulpDistance (y[lane], library (x[lane]));
            result.differing += distance != 0 ? 1 : 0;

            if (distance > result.worst)
            {
                result.worst = distance;
                result.worstInput = x[lane];
            }
        }

        result.count += 4;
    }

    return result;
}

// The saturator calls expf(-2|u|): every float from -0 down to -infinity, and +0.
TEST (VectorMaths, ExpIsWithinOneUlpOfTheLibraryForEveryNonPositiveFloat)
{
    const auto vectorised = [] (Float4 x) { return orvane::dsp::vectormaths::exp4 (x); };
    const auto library = [] (float x) { return std::exp (x); };
    const Sweep negative = sweep (0x80000000u, 0xff800000u, vectorised, library);
    const Sweep zero = sweep (0u, 0u, vectorised, library);

    EXPECT_LE (negative.worst, 1) << "at " << negative.worstInput;
    EXPECT_EQ (zero.worst, 0);
    std::printf ("exp: %llu of %llu inputs differ from the library, by 1 ulp\n", (unsigned long long) negative.differing, (unsigned long long) negative.count);
}

// ... and log1pf of that result: every float from 0 to 1, and -0.
TEST (VectorMaths, Log1pIsWithinOneUlpOfTheLibraryFromZeroToOne)
{
    const auto vectorised = [] (Float4 x) { return orvane::dsp::vectormaths::log1p4 (x); };
    const auto library = [] (float x) { return std::log1p (x); };
    const Sweep unit = sweep (0u, bitsOf (1.0f), vectorised, library);
    const Sweep negativeZero = sweep (0x80000000u, 0x80000000u, vectorised, library);

    EXPECT_LE (unit.worst, 1) << "at " << unit.worstInput;
    EXPECT_EQ (negativeZero.worst, 0);
    std::printf ("log1p: %llu of %llu inputs differ from the library, by 1 ulp\n", (unsigned long long) unit.differing, (unsigned long long) unit.count);
}

// Sign and special values come out exactly as the library gives them.
TEST (VectorMaths, EdgesMatchTheLibraryExactly)
{
    const Float4 expInputs { -0.0f, -INFINITY, NAN, -103.5f };
    const Float4 expOut = orvane::dsp::vectormaths::exp4 (expInputs);
    const Float4 logInputs { 0.0f, -0.0f, 1.0f, NAN };
    const Float4 logOut = orvane::dsp::vectormaths::log1p4 (logInputs);

    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ (ulpDistance (expOut[lane], std::exp (expInputs[lane])), 0) << expInputs[lane];
        EXPECT_EQ (ulpDistance (logOut[lane], std::log1p (logInputs[lane])), 0) << logInputs[lane];
        EXPECT_EQ (std::signbit (logOut[lane]), std::signbit (std::log1p (logInputs[lane]))) << logInputs[lane];
    }
}

} // namespace
