#include "VectorMaths.h"

#include <gtest/gtest.h>

// The four-lane vectors are passed by value only within this file.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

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

    const auto ordered = [] (float x) {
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

// One float function over the inputs the engine gives it: bit-pattern ranges [first, last].
struct FloatFunctionCase
{
    const char* name;
    Float4 (*vectorised) (Float4);
    float (*library) (float);
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

// Every input, tried one by one against the library: a few billion calls, about a minute.
//  - the saturator calls expf(-2|u|): every float from -0 down to -infinity, and +0;
//  - and log1pf of that: every float from 0 to 1, and -0;
//  - the shelf gains call powf(10, w) with w = amount * 3.5 / 20 or amount * -2.5 / 20,
//    amount from 0 to 1: every float from -0.125 to 0.175;
//  - the body filter calls sinf(frequency * pi / rate) with 50 to 800 Hz at 8 kHz and above:
//    every float from 0 to 0.3142.
TEST (VectorMaths, FloatFunctionsAreWithinOneUlpOfTheLibraryForEveryInputTheEngineGives)
{
    using namespace orvane::dsp::vectormaths;
    const FloatFunctionCase cases[] = {
        { "exp", [] (Float4 x) { return exp4 (x); }, [] (float x) { return std::exp (x); }, { { 0x80000000u, 0xff800000u }, { 0u, 0u } } },
        { "log1p", [] (Float4 x) { return log1p4 (x); }, [] (float x) { return std::log1p (x); }, { { 0u, bitsOf (1.0f) }, { 0x80000000u, 0x80000000u } } },
        { "exp10", [] (Float4 x) { return exp10Unit4 (x); }, [] (float x) { return std::pow (10.0f, x); }, { { 0u, bitsOf (0.175f) }, { 0x80000000u, bitsOf (-0.125f) } } },
        { "sin", [] (Float4 x) { return sinSmall4 (x); }, [] (float x) { return std::sin (x); }, { { 0u, bitsOf (0.3142f) } } },
    };

    for (const auto& function : cases)
    {
        SCOPED_TRACE (function.name);
        uint64_t differing = 0, count = 0;

        for (const auto& [first, last] : function.ranges)
        {
            const Sweep result = sweep (first, last, function.vectorised, function.library);
            EXPECT_LE (result.worst, 1) << "at " << result.worstInput;
            differing += result.differing;
            count += result.count;
        }

        std::printf ("%s: %llu of %llu inputs differ from the library, by 1 ulp\n", function.name, (unsigned long long) differing, (unsigned long long) count);
    }
}

int64_t ulpDistance (double a, double b)
{
    int64_t x, y;
    std::memcpy (&x, &a, sizeof (x));
    std::memcpy (&y, &b, sizeof (y));
    return std::llabs (x - y);
}

// The low cut calls tan(fc * pi / rate), in double precision, with fc from 1 to 300 Hz at
// 8 kHz and above: arguments up to 0.1179. Doubles cannot all be tried: every argument the
// engine forms at the common rates in steps of a thousandth of a hertz, and 200 million spread
// evenly in logarithm from 1e-12 up.
TEST (VectorMaths, TanIsWithinOneUlpOfTheLibraryOverTheLowCutRange)
{
    using orvane::dsp::vectormaths::Double4;
    int64_t worst = 0;
    double worstInput = 0.0;
    uint64_t differing = 0;
    uint64_t count = 0;

    const auto check = [&] (const Double4& x) {
        const Double4 y = orvane::dsp::vectormaths::tanSmall4 (x);

        for (int lane = 0; lane < 4; ++lane)
        {
            const int64_t distance = ulpDistance (y[lane], std::tan (x[lane]));
            differing += distance != 0 ? 1 : 0;
            ++count;

            if (distance > worst)
            {
                worst = distance;
                worstInput = x[lane];
            }
        }
    };

    for (double rate : { 8000.0, 11025.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        for (int step = 1000; step <= 300000; step += 4)
        {
            Double4 x;

            for (int lane = 0; lane < 4; ++lane)
                x[lane] = (double) (step + lane) * 0.001 * 3.141592653589793 / rate;

            check (x);
        }
    }

    constexpr int spread = 200000000;
    const double low = std::log (1.0e-12), high = std::log (300.0 * 3.141592653589793 / 8000.0);

    for (int i = 0; i < spread; i += 4)
    {
        Double4 x;

        for (int lane = 0; lane < 4; ++lane)
            x[lane] = std::exp (low + (high - low) * (double) (i + lane) / (double) (spread - 1));

        check (x);
    }

    EXPECT_LE (worst, 1) << "at " << worstInput;
    std::printf ("tan: %llu of %llu inputs differ from the library, by 1 ulp\n", (unsigned long long) differing, (unsigned long long) count);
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
