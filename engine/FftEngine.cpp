#include "FftEngine.h"

#include <cmath>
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
// lane computes exactly what a scalar butterfly computes.
typedef float Float8 __attribute__ ((vector_size (32)));
constexpr std::size_t lanes = 8;
constexpr std::size_t transposedBlock = lanes * lanes;

// Everything below is inlined into the two entry points, whose AVX clones then build it with
// 256-bit instructions.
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
// the sign into the sums gives bit-identical results.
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

// Every stage from the one of half-length firstHalf on, one butterfly at a time.
template <bool inverse>
TARN_FFT_INLINE void scalarStages (float* re, float* im, const float* twRe, const float* twIm, std::size_t n, std::size_t firstHalf) noexcept
{
    for (std::size_t half = firstHalf; half < n; half *= 2)
    {
        const float* wr = twRe + (half - 1);
        const float* wi = twIm + (half - 1);

        for (std::size_t s = 0; s < n; s += 2 * half)
            for (std::size_t j = 0; j < half; ++j)
                butterfly<inverse> (re[s + j], im[s + j], re[s + j + half], im[s + j + half], wr[j], wi[j]);
    }
}

// The stages of half-length 1, 2 and 4 on the transposed layout: row m of a 64-point block
// holds element m of eight neighbouring 8-point blocks, so each butterfly is one vector wide.
template <bool inverse>
TARN_FFT_INLINE void firstThreeStages (float* re, float* im, const float* twRe, const float* twIm, std::size_t n) noexcept
{
    Float8 wr[7], wi[7];

    for (int k = 0; k < 7; ++k)
    {
        wr[k] = broadcast (twRe[k]);
        wi[k] = broadcast (twIm[k]);
    }

    for (std::size_t block = 0; block < n; block += transposedBlock)
    {
        Float8 r[lanes], i[lanes];

        for (std::size_t m = 0; m < lanes; ++m)
        {
            r[m] = load8 (re + block + m * lanes);
            i[m] = load8 (im + block + m * lanes);
        }

        for (int m = 0; m < 8; m += 2)
            butterfly<inverse> (r[m], i[m], r[m + 1], i[m + 1], wr[0], wi[0]);

        for (int m : { 0, 1, 4, 5 })
            butterfly<inverse> (r[m], i[m], r[m + 2], i[m + 2], wr[1 + (m & 1)], wi[1 + (m & 1)]);

        for (int m = 0; m < 4; ++m)
            butterfly<inverse> (r[m], i[m], r[m + 4], i[m + 4], wr[3 + m], wi[3 + m]);

        for (std::size_t m = 0; m < lanes; ++m)
        {
            store8 (re + block + m * lanes, r[m]);
            store8 (im + block + m * lanes, i[m]);
        }
    }
}

TARN_FFT_INLINE void untranspose (const float* from, float* to, std::size_t n) noexcept
{
    for (std::size_t block = 0; block < n; block += transposedBlock)
        for (std::size_t row = 0; row < lanes; ++row)
            for (std::size_t column = 0; column < lanes; ++column)
                to[block + column * lanes + row] = from[block + row * lanes + column];
}

// The stages of half-length 8 and up, two at a time where possible: the four points a, b, c, d
// of a radix-2 pair of stages stay in registers between them.
template <bool inverse>
TARN_FFT_INLINE void laterStages (float* re, float* im, const float* twRe, const float* twIm, std::size_t n) noexcept
{
    std::size_t half = lanes;

    for (; half * 4 <= n; half *= 4)
    {
        const float* w1r = twRe + (half - 1);
        const float* w1i = twIm + (half - 1);
        const float* w2r = twRe + (2 * half - 1);
        const float* w2i = twIm + (2 * half - 1);

        for (std::size_t s = 0; s < n; s += 4 * half)
        {
            for (std::size_t j = 0; j < half; j += lanes)
            {
                float* pr = re + s + j;
                float* pi = im + s + j;
                Float8 ar = load8 (pr), ai = load8 (pi);
                Float8 br = load8 (pr + half), bi = load8 (pi + half);
                Float8 cr = load8 (pr + 2 * half), ci = load8 (pi + 2 * half);
                Float8 dr = load8 (pr + 3 * half), di = load8 (pi + 3 * half);

                const Float8 ur = load8 (w1r + j), ui = load8 (w1i + j);
                butterfly<inverse> (ar, ai, br, bi, ur, ui);
                butterfly<inverse> (cr, ci, dr, di, ur, ui);

                const Float8 vr = load8 (w2r + j), vi = load8 (w2i + j);
                butterfly<inverse> (ar, ai, cr, ci, vr, vi);
                const Float8 xr = load8 (w2r + j + half), xi = load8 (w2i + j + half);
                butterfly<inverse> (br, bi, dr, di, xr, xi);

                store8 (pr, ar);
                store8 (pi, ai);
                store8 (pr + half, br);
                store8 (pi + half, bi);
                store8 (pr + 2 * half, cr);
                store8 (pi + 2 * half, ci);
                store8 (pr + 3 * half, dr);
                store8 (pi + 3 * half, di);
            }
        }
    }

    if (half < n)
    {
        const float* wr = twRe + (half - 1);
        const float* wi = twIm + (half - 1);

        for (std::size_t j = 0; j < half; j += lanes)
        {
            Float8 ar = load8 (re + j), ai = load8 (im + j);
            Float8 br = load8 (re + j + half), bi = load8 (im + j + half);
            butterfly<inverse> (ar, ai, br, bi, load8 (wr + j), load8 (wi + j));
            store8 (re + j, ar);
            store8 (im + j, ai);
            store8 (re + j + half, br);
            store8 (im + j + half, bi);
        }
    }
}

struct SplitBuffers
{
    float* re;
    float* im;
    float* blockRe;
    float* blockIm;
};

template <bool inverse>
TARN_FFT_INLINE void transformSplit (const SplitBuffers& buffers, const float* twRe, const float* twIm, std::size_t n) noexcept
{
    if (n < transposedBlock)
    {
        scalarStages<inverse> (buffers.re, buffers.im, twRe, twIm, n, 1);
        return;
    }

    firstThreeStages<inverse> (buffers.blockRe, buffers.blockIm, twRe, twIm, n);
    untranspose (buffers.blockRe, buffers.re, n);
    untranspose (buffers.blockIm, buffers.im, n);
    laterStages<inverse> (buffers.re, buffers.im, twRe, twIm, n);
}

// The transform proper, built for AVX as well and picked at load time by the CPU it runs on.
// No FMA: contracting a product into a sum would change the rounding. ThreadSanitizer's
// runtime is not yet up when the load-time resolver runs, so sanitized builds keep one version.
#if defined(__SANITIZE_THREAD__)
 #define TARN_FFT_CLONES
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TARN_FFT_CLONES
 #endif
#endif
#ifndef TARN_FFT_CLONES
 #define TARN_FFT_CLONES __attribute__ ((target_clones ("avx", "default")))
#endif

TARN_FFT_CLONES
void forwardSplit (const SplitBuffers& buffers, const float* twRe, const float* twIm, std::size_t n) noexcept
{
    transformSplit<false> (buffers, twRe, twIm, n);
}

TARN_FFT_CLONES
void inverseSplit (const SplitBuffers& buffers, const float* twRe, const float* twIm, std::size_t n) noexcept
{
    transformSplit<true> (buffers, twRe, twIm, n);
}

} // namespace

void FftEngine::setSize (uint64_t n)
{
    if (n < 2 || (n & (n - 1)) != 0)
        throw std::invalid_argument ("FFT size must be a power of two");

    int bits = 0;

    for (uint64_t m = n; m > 1; m >>= 1)
        ++bits;

    std::vector<uint64_t> newBitReverse (n);

    for (uint64_t j = 0; j < n; ++j)
    {
        uint64_t reversed = 0;

        for (int b = 0; b < bits; ++b)
            if ((j >> b) & 1u)
                reversed |= uint64_t { 1 } << (bits - 1 - b);

        newBitReverse[j] = reversed;
    }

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

    // Point p = block + 8 * column + row of the bit-reversed sequence goes to slot
    // block + 8 * row + column; below 64 points the layout is the plain one.
    std::vector<uint32_t> newScatterSlot (n);

    for (uint64_t p = 0; p < n; ++p)
    {
        uint64_t slot = p;

        if (n >= transposedBlock)
        {
            const uint64_t block = p - p % transposedBlock;
            const uint64_t column = (p % transposedBlock) / lanes;
            const uint64_t row = p % lanes;
            slot = block + row * lanes + column;
        }

        newScatterSlot[newBitReverse[p]] = (uint32_t) slot;
    }

    std::vector<float> newWorkReal (n), newWorkImag (n), newBlockReal (n), newBlockImag (n);

    size = n;
    bitReverse.swap (newBitReverse);
    twiddles.swap (newTwiddles);
    stageTwiddleReal.swap (newStageReal);
    stageTwiddleImag.swap (newStageImag);
    scatterSlot.swap (newScatterSlot);
    workReal.swap (newWorkReal);
    workImag.swap (newWorkImag);
    blockReal.swap (newBlockReal);
    blockImag.swap (newBlockImag);
}

void FftEngine::perform (std::vector<std::complex<float>>& data, bool inverse) noexcept
{
    if (size == 0 || data.size() != size)
        return;

    const std::size_t n = size;
    float* interleaved = reinterpret_cast<float*> (data.data());
    const SplitBuffers buffers { workReal.data(), workImag.data(), blockReal.data(), blockImag.data() };

    // The permutation of the swap loop: point p takes input bitReverse[p], since bit reversal
    // is its own inverse.
    float* gatherRe = n >= transposedBlock ? buffers.blockRe : buffers.re;
    float* gatherIm = n >= transposedBlock ? buffers.blockIm : buffers.im;

    // Reading in order and scattering the writes keeps the loads streaming.
    const uint32_t* slots = scatterSlot.data();

    for (std::size_t i = 0; i < n; ++i)
    {
        const std::size_t slot = slots[i];
        gatherRe[slot] = interleaved[2 * i];
        gatherIm[slot] = interleaved[2 * i + 1];
    }

    if (inverse)
        inverseSplit (buffers, stageTwiddleReal.data(), stageTwiddleImag.data(), n);
    else
        forwardSplit (buffers, stageTwiddleReal.data(), stageTwiddleImag.data(), n);

    for (std::size_t i = 0; i < n; ++i)
    {
        interleaved[2 * i] = buffers.re[i];
        interleaved[2 * i + 1] = buffers.im[i];
    }
}

} // namespace orvane::dsp
