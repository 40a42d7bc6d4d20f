#pragma once

#include <cstdint>

namespace orvane::dsp::vectormaths
{

// Four lanes at once of the maths-library functions the engine calls per sample, each lane
// within 1 ulp of the library's result over the inputs the engine gives it (the tests check
// every such float input, and the double-precision tan densely). The float functions evaluate
// in double precision and round once, which makes them all but correctly rounded. Inline, so that each instruction-set build of a caller builds them its own way.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float Float4 __attribute__ ((vector_size (16)));
typedef double Double4 __attribute__ ((vector_size (32)));
typedef int64_t Int4x64 __attribute__ ((vector_size (32)));

#define TARN_VECTOR_MATHS_INLINE inline __attribute__ ((always_inline))

// e^x in double precision for -104 <= x <= 89 (the caller clamps): e^x = 2^k * 2^f with k the
// integer nearest x / ln 2 and |f| <= 1/2; 2^f is its Taylor series to the ninth power, whose
// remainder is below 1e-11 relative: far below a float's rounding.
TARN_VECTOR_MATHS_INLINE Double4 expClamped4 (Double4 xd) noexcept
{
    // Adding and removing 1.5 * 2^52 rounds to the nearest integer and leaves it, as an
    // integer, in the low bits of the sum.
    constexpr double roundingShift = 6755399441055744.0;
    const Double4 t = xd * 1.4426950408889634;
    const Double4 shifted = t + roundingShift;
    const Double4 k = shifted - roundingShift;
    const Double4 f = t - k;

    // Estrin's scheme: four short chains instead of one long one.
    const Double4 f2 = f * f;
    const Double4 f4 = f2 * f2;
    const Double4 p01 = 1.0 + 0.6931471805599453 * f;
    const Double4 p23 = 0.24022650695910072 + 0.05550410866482158 * f;
    const Double4 p45 = 0.009618129107628477 + 0.0013333558146428443 * f;
    const Double4 p67 = 0.0001540353039338161 + 1.5252733804059841e-05 * f;
    const Double4 p89 = 1.321548679014431e-06 + 1.01780860092397e-07 * f;
    const Double4 p03 = p01 + f2 * p23;
    const Double4 p47 = p45 + f2 * p67;
    const Double4 p = p03 + f4 * (p47 + f4 * p89);

    const Int4x64 exponent = (Int4x64) shifted - (Int4x64) (Double4 {} + roundingShift);
    const Double4 scale = (Double4) ((exponent + 1023) << 52);
    return p * scale;
}

// e^x for every float x <= 0 (and for larger x as well: the clamp at 89 yields infinity past
// the float range).
TARN_VECTOR_MATHS_INLINE Float4 exp4 (Float4 x) noexcept
{
    Double4 xd = __builtin_convertvector(x, Double4);

    // Below -104 the result rounds to 0 whatever the exponent; NaN is restored at the end.
    xd = xd < -104.0 ? Double4 {} - 104.0 : xd;
    xd = xd > 89.0 ? Double4 {} + 89.0 : xd;

    const Float4 result = __builtin_convertvector(expClamped4 (xd), Float4);
    return x != x ? x : result;
}

// powf(10, w) for -1 <= w <= 1, the range of the shelf gains: e^(w ln 10) in double precision.
TARN_VECTOR_MATHS_INLINE Float4 exp10Unit4 (Float4 w) noexcept
{
    const Double4 wd = __builtin_convertvector(w, Double4);
    return __builtin_convertvector(expClamped4 (wd * 2.302585092994046), Float4);
}

// sinf(x) for |x| <= 0.32, the range of the body filter's argument: the Taylor series to x^13
// in double precision (remainder below 1e-16).
TARN_VECTOR_MATHS_INLINE Float4 sinSmall4 (Float4 x) noexcept
{
    const Double4 xd = __builtin_convertvector(x, Double4);
    const Double4 z = xd * xd;
    const Double4 z2 = z * z;
    const Double4 q01 = -1.0 / 6.0 + (1.0 / 120.0) * z;
    const Double4 q23 = -1.0 / 5040.0 + (1.0 / 362880.0) * z;
    const Double4 q45 = -1.0 / 39916800.0 + (1.0 / 6227020800.0) * z;
    const Double4 q = q01 + z2 * (q23 + z2 * q45);
    return __builtin_convertvector(xd + xd * z * q, Float4);
}

// tan(x) in double precision for |x| <= 0.12, the range of the low cut's argument (1 to 300 Hz
// at 8 kHz and above): x + x^3 P(x^2) with the Taylor series of tan to x^17, whose remainder is
// below 1e-20 relative. The correction term is below 0.005 x, so its rounding errors stay
// below 0.02 ulp and the result within 0.52 ulp of tan(x).
TARN_VECTOR_MATHS_INLINE Double4 tanSmall4 (Double4 x) noexcept
{
    const Double4 z = x * x;
    const Double4 z2 = z * z;
    const Double4 z4 = z2 * z2;
    const Double4 q01 = 0.3333333333333333 + 0.13333333333333333 * z;
    const Double4 q23 = 0.05396825396825397 + 0.021869488536155203 * z;
    const Double4 q45 = 0.008863235529902197 + 0.003592128036572481 * z;
    const Double4 q67 = 0.0014558343870513183 + 0.000590027440945586 * z;
    const Double4 q = (q01 + z2 * q23) + z4 * (q45 + z2 * q67);
    return x + x * z * q;
}

// log(1 + v) for 0 <= v <= 1 (and -0): 2 atanh(s) with s = v / (2 + v), or, above sqrt(2) - 1,
// ln 2 + 2 atanh(s) with s = (v - 1) / (v + 3), so that |s| <= 0.1716; the odd series of atanh
// to s^17 then leaves a remainder below 1e-15. Neither form cancels, even for tiny v.
TARN_VECTOR_MATHS_INLINE Float4 log1p4 (Float4 v) noexcept
{
    const Double4 vd = __builtin_convertvector(v, Double4);
    const auto upper = vd > 0.41421356237309503;
    const Double4 numerator = upper ? vd - 1.0 : vd;
    const Double4 denominator = upper ? vd + 3.0 : vd + 2.0;
    const Double4 s = numerator / denominator;
    const Double4 z = s * s;

    const Double4 z2 = z * z;
    const Double4 z4 = z2 * z2;
    const Double4 q01 = 1.0 + (1.0 / 3.0) * z;
    const Double4 q23 = 1.0 / 5.0 + (1.0 / 7.0) * z;
    const Double4 q45 = 1.0 / 9.0 + (1.0 / 11.0) * z;
    const Double4 q67 = 1.0 / 13.0 + (1.0 / 15.0) * z;
    const Double4 p = (q01 + z2 * q23) + z4 * ((q45 + z2 * q67) + z4 * (1.0 / 17.0));

    const Double4 r = 2.0 * s * p;
    return __builtin_convertvector(upper ? r + 0.6931471805599453 : r, Float4);
}

#undef TARN_VECTOR_MATHS_INLINE
#pragma GCC diagnostic pop

} // namespace orvane::dsp::vectormaths
