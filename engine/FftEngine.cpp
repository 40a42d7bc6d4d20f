#include "FftEngine.h"

#include "SimdLevel.h"

#include <cstring>
#include <stdexcept>

namespace orvane::dsp
{

namespace
{

// Every vector helper lives in this file and is inlined, so the note that passing 256-bit
// vectors changes the ABI without AVX concerns no call that exists.
#pragma GCC diagnostic ignored "-Wpsabi"

// Eight lanes of single precision. Vector arithmetic is element-wise IEEE arithmetic, so each
// lane computes exactly what a scalar butterfly computes. This file is built without
// floating-point contraction: a product folded into a sum would round differently.
typedef float Float8 __attribute__ ((vector_size (32)));
constexpr std::size_t lanes = 8;

// Everything below is inlined into the entry points, which are built once per instruction set.
#define TARN_FFT_INLINE inline __attribute__ ((always_inline))

TARN_FFT_INLINE Float8 load8 (const float* p) noexcept
{
    Float8 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

TARN_FFT_INLINE void store8 (float* p, const Float8& v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

TARN_FFT_INLINE Float8 broadcast (float x) noexcept
{
    return Float8 {} + x;
}

// t = w * b (w conjugated for the inverse); b = a - t; a = a + t. Conjugating w and folding
// the sign into the sums gives bit-identical results: (-wi) * x is exactly -(wi * x).
template <bool inverse, typename T>
TARN_FFT_INLINE void butterfly (T& ar, T& ai, T& br, T& bi, const T& wr, const T& wi) noexcept
{
    T tr, ti;

    if constexpr (inverse)
    {
        tr = wr * br + wi * bi;
        ti = wr * bi - wi * br;
    }
    else
    {
        tr = wr * br - wi * bi;
        ti = wr * bi + wi * br;
    }

    br = ar - tr;
    bi = ai - ti;
    ar = ar + tr;
    ai = ai + ti;
}

// The same butterfly with the twiddle of index 0, (cosf(0), sinf(-0)) = (1, -0): 1 * x is
// exactly x, so only the products with the imaginary part remain (they decide signed zeros).
template <bool inverse, typename T>
TARN_FFT_INLINE void unitButterfly (T& ar, T& ai, T& br, T& bi, const T& wi) noexcept
{
    T tr, ti;

    if constexpr (inverse)
    {
        tr = br + wi * bi;
        ti = bi - wi * br;
    }
    else
    {
        tr = br - wi * bi;
        ti = bi + wi * br;
    }

    br = ar - tr;
    bi = ai - ti;
    ar = ar + tr;
    ai = ai + ti;
}

// Splits 8 interleaved complex values into their real and imaginary parts, and back.
TARN_FFT_INLINE void deinterleave (const float* p, Float8& re, Float8& im) noexcept
{
    const Float8 a = load8 (p), b = load8 (p + lanes);
    re = __builtin_shufflevector (a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    im = __builtin_shufflevector (a, b, 1, 3, 5, 7, 9, 11, 13, 15);
}

TARN_FFT_INLINE void interleave (float* p, const Float8& re, const Float8& im) noexcept
{
    store8 (p, __builtin_shufflevector (re, im, 0, 8, 1, 9, 2, 10, 3, 11));
    store8 (p + lanes, __builtin_shufflevector (re, im, 4, 12, 5, 13, 6, 14, 7, 15));
}

// r[i][j] becomes r[j][i].
TARN_FFT_INLINE void transpose (Float8 (&r)[lanes]) noexcept
{
    Float8 t[lanes], u[lanes];

    for (std::size_t k = 0; k < lanes; k += 2)
    {
        t[k] = __builtin_shufflevector (r[k], r[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[k + 1] = __builtin_shufflevector (r[k], r[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }

    for (std::size_t k = 0; k < lanes; k += 4)
    {
        u[k] = __builtin_shufflevector (t[k], t[k + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 1] = __builtin_shufflevector (t[k], t[k + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[k + 2] = __builtin_shufflevector (t[k + 1], t[k + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[k + 3] = __builtin_shufflevector (t[k + 1], t[k + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }

    for (std::size_t k = 0; k < 4; ++k)
    {
        r[k] = __builtin_shufflevector (u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[k + 4] = __builtin_shufflevector (u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

struct Tables
{
    const float* twRe; // stage-ordered twiddles: the stage of half-length h starts at h - 1
    const float* twIm;
    const uint32_t* groupReverse;
    float* workRe;
    float* workIm;
    std::size_t n;
};

constexpr std::size_t reverse3[lanes] = { 0, 4, 2, 6, 1, 5, 3, 7 };

// The transform for n >= 64 in three passes, each butterfly with the twiddle the plain loop
// gives it. After the bit-reversal permutation, position p = 8g + m (m < 8) holds input
// reverse3(m) * n/8 + reverse(g) (g reversed over log2(n) - 3 bits). Lane l of block q works
// on the group g with reverse(g) = 8q + l, so its inputs lie side by side in the data.
//  1. The stages of half-length 1, 2 and 4 inside each group: row m of block q is a vector of
//     element m of its eight groups. Rows go to the work buffers.
//  2. The stages of half-length 8 up to n/16 pair group g with g + 2^s, that is block q with
//     block q + 2^t: whole rows, with one twiddle per row. Two stages per sweep.
//  3. The last three stages pair the lanes: a transpose turns block q into eight vectors of
//     eight neighbouring positions, n/8 apart from one vector to the next, which the three
//     stages then combine before they go back, interleaved, into the data.
template <bool inverse>
TARN_FFT_INLINE void transformVector (float* data, const Tables& tables) noexcept
{
    const std::size_t n = tables.n;
    const std::size_t eighth = n / 8;
    const std::size_t blocks = n / (lanes * lanes);
    const float* twRe = tables.twRe;
    const float* twIm = tables.twIm;
    float* workRe = tables.workRe;
    float* workIm = tables.workIm;

    // Pass 1.
    {
        Float8 wr[7], wi[7];

        for (int k = 0; k < 7; ++k)
        {
            wr[k] = broadcast (twRe[k]);
            wi[k] = broadcast (twIm[k]);
        }

        for (std::size_t q = 0; q < blocks; ++q)
        {
            Float8 r[lanes], i[lanes];

            for (std::size_t m = 0; m < lanes; ++m)
                deinterleave (data + 2 * (reverse3[m] * eighth + lanes * q), r[m], i[m]);

            for (std::size_t m = 0; m < lanes; m += 2)
                unitButterfly<inverse> (r[m], i[m], r[m + 1], i[m + 1], wi[0]);

            for (std::size_t m : { std::size_t { 0 }, std::size_t { 4 } })
            {
                unitButterfly<inverse> (r[m], i[m], r[m + 2], i[m + 2], wi[1]);
                butterfly<inverse> (r[m + 1], i[m + 1], r[m + 3], i[m + 3], wr[2], wi[2]);
            }

            unitButterfly<inverse> (r[0], i[0], r[4], i[4], wi[3]);

            for (std::size_t m = 1; m < 4; ++m)
                butterfly<inverse> (r[m], i[m], r[m + 4], i[m + 4], wr[3 + m], wi[3 + m]);

            for (std::size_t m = 0; m < lanes; ++m)
            {
                store8 (workRe + (lanes * q + m) * lanes, r[m]);
                store8 (workIm + (lanes * q + m) * lanes, i[m]);
            }
        }
    }

    // Pass 2. Stage s (half-length 8 * 2^s) pairs block q with q + 2^t, t = log2(blocks) - 1 - s;
    // the twiddle index is (g mod 2^s) * 8 + m, the same for every lane of the row.
    int blockBits = 0;

    while (((std::size_t) 1 << blockBits) < blocks)
        ++blockBits;

    const auto twiddleIndex = [&] (std::size_t q, int s, std::size_t m) noexcept {
        return ((tables.groupReverse[q] & (((std::size_t) 1 << s) - 1)) << 3) + m;
    };

    const auto rowButterfly = [&] (float* re, float* im, std::size_t a, std::size_t b, std::size_t half, std::size_t j) noexcept {
        Float8 ar = load8 (re + a), ai = load8 (im + a), br = load8 (re + b), bi = load8 (im + b);

        if (j == 0)
            unitButterfly<inverse> (ar, ai, br, bi, broadcast (twIm[half - 1]));
        else
            butterfly<inverse> (ar, ai, br, bi, broadcast (twRe[half - 1 + j]), broadcast (twIm[half - 1 + j]));

        store8 (re + a, ar);
        store8 (im + a, ai);
        store8 (re + b, br);
        store8 (im + b, bi);
    };

    int s = 0;

    for (; s + 1 < blockBits; s += 2)
    {
        const std::size_t half = lanes << s;
        const std::size_t bigStride = (std::size_t) 1 << (blockBits - 1 - s);
        const std::size_t smallStride = bigStride / 2;

        for (std::size_t q = 0; q < blocks; ++q)
        {
            if ((q & (bigStride | smallStride)) != 0)
                continue;

            const std::size_t q1 = q + bigStride, q2 = q + smallStride, q3 = q + bigStride + smallStride;

            for (std::size_t m = 0; m < lanes; ++m)
            {
                const std::size_t a = (lanes * q + m) * lanes, b = (lanes * q1 + m) * lanes;
                const std::size_t c = (lanes * q2 + m) * lanes, d = (lanes * q3 + m) * lanes;
                Float8 ar = load8 (workRe + a), ai = load8 (workIm + a);
                Float8 br = load8 (workRe + b), bi = load8 (workIm + b);
                Float8 cr = load8 (workRe + c), ci = load8 (workIm + c);
                Float8 dr = load8 (workRe + d), di = load8 (workIm + d);

                // Stage s: (q, q1) and (q2, q3), each with the twiddle of its first block.
                const std::size_t j0 = twiddleIndex (q, s, m);
                const std::size_t j2 = twiddleIndex (q2, s, m);

                if (j0 == 0)
                    unitButterfly<inverse> (ar, ai, br, bi, broadcast (twIm[half - 1]));
                else
                    butterfly<inverse> (ar, ai, br, bi, broadcast (twRe[half - 1 + j0]), broadcast (twIm[half - 1 + j0]));

                butterfly<inverse> (cr, ci, dr, di, broadcast (twRe[half - 1 + j2]), broadcast (twIm[half - 1 + j2]));

                // Stage s + 1: (q, q2) and (q1, q3).
                const std::size_t nextHalf = 2 * half;
                const std::size_t k0 = twiddleIndex (q, s + 1, m);
                const std::size_t k1 = twiddleIndex (q1, s + 1, m);

                if (k0 == 0)
                    unitButterfly<inverse> (ar, ai, cr, ci, broadcast (twIm[nextHalf - 1]));
                else
                    butterfly<inverse> (ar, ai, cr, ci, broadcast (twRe[nextHalf - 1 + k0]), broadcast (twIm[nextHalf - 1 + k0]));

                butterfly<inverse> (br, bi, dr, di, broadcast (twRe[nextHalf - 1 + k1]), broadcast (twIm[nextHalf - 1 + k1]));

                store8 (workRe + a, ar);
                store8 (workIm + a, ai);
                store8 (workRe + b, br);
                store8 (workIm + b, bi);
                store8 (workRe + c, cr);
                store8 (workIm + c, ci);
                store8 (workRe + d, dr);
                store8 (workIm + d, di);
            }
        }
    }

    for (; s < blockBits; ++s)
    {
        const std::size_t half = lanes << s;
        const std::size_t stride = (std::size_t) 1 << (blockBits - 1 - s);

        for (std::size_t q = 0; q < blocks; ++q)
        {
            if ((q & stride) != 0)
                continue;

            for (std::size_t m = 0; m < lanes; ++m)
                rowButterfly (workRe, workIm, (lanes * q + m) * lanes, (lanes * (q + stride) + m) * lanes, half, twiddleIndex (q, s, m));
        }
    }

    // Pass 3. After the transpose, vector l of block q holds positions
    // reverse3(l) * n/8 + base + (0 .. 7), base = 8 * reverse(q).
    const float* w1r = twRe + (eighth - 1);
    const float* w1i = twIm + (eighth - 1);
    const float* w2r = twRe + (2 * eighth - 1);
    const float* w2i = twIm + (2 * eighth - 1);
    const float* w3r = twRe + (4 * eighth - 1);
    const float* w3i = twIm + (4 * eighth - 1);

    for (std::size_t q = 0; q < blocks; ++q)
    {
        Float8 r[lanes], i[lanes];

        for (std::size_t m = 0; m < lanes; ++m)
        {
            r[m] = load8 (workRe + (lanes * q + m) * lanes);
            i[m] = load8 (workIm + (lanes * q + m) * lanes);
        }

        transpose (r);
        transpose (i);

        // Point k (position k * n/8 + base) is vector reverse3(k).
        Float8 pr[lanes], pi[lanes];

        for (std::size_t k = 0; k < lanes; ++k)
        {
            pr[k] = r[reverse3[k]];
            pi[k] = i[reverse3[k]];
        }

        const std::size_t start = lanes * tables.groupReverse[q];

        {
            const Float8 wr = load8 (w1r + start), wi = load8 (w1i + start);

            for (std::size_t k = 0; k < lanes; k += 2)
                butterfly<inverse> (pr[k], pi[k], pr[k + 1], pi[k + 1], wr, wi);
        }

        for (std::size_t k : { std::size_t { 0 }, std::size_t { 1 }, std::size_t { 4 }, std::size_t { 5 } })
            butterfly<inverse> (pr[k], pi[k], pr[k + 2], pi[k + 2], load8 (w2r + start + (k & 1) * eighth), load8 (w2i + start + (k & 1) * eighth));

        for (std::size_t k = 0; k < 4; ++k)
            butterfly<inverse> (pr[k], pi[k], pr[k + 4], pi[k + 4], load8 (w3r + start + k * eighth), load8 (w3i + start + k * eighth));

        for (std::size_t k = 0; k < lanes; ++k)
            interleave (data + 2 * (k * eighth + start), pr[k], pi[k]);
    }
}

using Kernel = void (*) (float*, const Tables&) noexcept;

__attribute__ ((target ("avx512f,avx512vl"))) void forwardAvx512 (float* data, const Tables& tables) noexcept { transformVector<false> (data, tables); }
__attribute__ ((target ("avx512f,avx512vl"))) void inverseAvx512 (float* data, const Tables& tables) noexcept { transformVector<true> (data, tables); }
__attribute__ ((target ("avx2"))) void forwardAvx2 (float* data, const Tables& tables) noexcept { transformVector<false> (data, tables); }
__attribute__ ((target ("avx2"))) void inverseAvx2 (float* data, const Tables& tables) noexcept { transformVector<true> (data, tables); }
// Null when the plain loops are the better choice: without AVX2 the lane shuffles of the
// kernels fall apart into single-element moves.
Kernel vectorKernel (SimdLevel level, bool inverse) noexcept
{
    switch (level)
    {
        case SimdLevel::avx512: return inverse ? inverseAvx512 : forwardAvx512;
        case SimdLevel::avx2: return inverse ? inverseAvx2 : forwardAvx2;
        case SimdLevel::baseline:
        case SimdLevel::plain: break;
    }

    return nullptr;
}

} // namespace

void FftEngine::setSize (uint64_t n)
{
    if (n < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument ("FFT size must be a power of two");

    int bits = 0;

    for (uint64_t m = n; m > 1; m >>= 1)
        ++bits;

    const auto reversed = [] (uint64_t j, int width) {
        uint64_t r = 0;

        for (int b = 0; b < width; ++b)
            if ((j >> b) & 1u)
                r |= uint64_t { 1 } << (width - 1 - b);

        return r;
    };

    std::vector<uint64_t> newBitReverse (n);

    for (uint64_t j = 0; j < n; ++j)
        newBitReverse[j] = reversed (j, bits);

    std::vector<std::complex<float>> newTwiddles (n / 2);

    for (uint64_t k = 0; k < n / 2; ++k)
    {
        const float theta = (float) k * -6.2831855f / (float) n;
        newTwiddles[k] = { std::cos (theta), std::sin (theta) };
    }

    std::vector<float> newStageReal (n - 1), newStageImag (n - 1);

    for (uint64_t half = 1; half < n; half *= 2)
    {
        const uint64_t step = n / (half * 2);

        for (uint64_t j = 0; j < half; ++j)
        {
            newStageReal[half - 1 + j] = newTwiddles[j * step].real();
            newStageImag[half - 1 + j] = newTwiddles[j * step].imag();
        }
    }

    const uint64_t blocks = n / (lanes * lanes);
    std::vector<uint32_t> newGroupReverse (blocks);

    for (uint64_t q = 0; q < blocks; ++q)
        newGroupReverse[q] = (uint32_t) reversed (lanes * q, bits - 3);

    std::vector<float> newWorkReal (n), newWorkImag (n);

    size = n;
    bitReverse.swap (newBitReverse);
    twiddles.swap (newTwiddles);
    stageTwiddleReal.swap (newStageReal);
    stageTwiddleImag.swap (newStageImag);
    groupReverse.swap (newGroupReverse);
    workReal.swap (newWorkReal);
    workImag.swap (newWorkImag);
}

void FftEngine::perform (std::vector<std::complex<float>>& data, bool inverse) noexcept
{
    if (size == 0 || data.size() != size)
        return;

    const Kernel kernel = size >= lanes * lanes ? vectorKernel (activeSimdLevel(), inverse) : nullptr;

    if (kernel == nullptr)
    {
        performPlain (data, inverse);
        return;
    }

    const Tables tables { stageTwiddleReal.data(), stageTwiddleImag.data(), groupReverse.data(),
                          workReal.data(), workImag.data(), (std::size_t) size };
    kernel (reinterpret_cast<float*> (data.data()), tables);
}

void FftEngine::performPlain (std::vector<std::complex<float>>& data, bool inverse) const noexcept
{
    const uint64_t n = size;

    for (uint64_t i = 0; i < n; ++i)
        if (i < bitReverse[i])
            std::swap (data[i], data[bitReverse[i]]);

    for (uint64_t len = 2; len <= n; len *= 2)
    {
        const uint64_t half = len / 2;
        const uint64_t step = n / len;

        for (uint64_t s = 0; s < n; s += len)
        {
            for (uint64_t j = 0; j < half; ++j)
            {
                const float wr = twiddles[j * step].real();
                const float wi = inverse ? -twiddles[j * step].imag() : twiddles[j * step].imag();
                const float xr = data[s + j + half].real(), xi = data[s + j + half].imag();
                const float tr = wr * xr - wi * xi;
                const float ti = wr * xi + wi * xr;
                const float ar = data[s + j].real(), ai = data[s + j].imag();
                data[s + j + half] = { ar - tr, ai - ti };
                data[s + j] = { ar + tr, ai + ti };
            }
        }
    }
}

} // namespace orvane::dsp
