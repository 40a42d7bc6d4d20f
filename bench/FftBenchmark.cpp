/*
 * Times a forward complex FFT of 1024 and 4096 points with the project's FftEngine, once per
 * kernel build, next to FFTW's single-precision in-place transform of the same seeded random
 * signal. Each benchmark plans and fills its input outside the timed loop. Every iteration copies
 * that input back into the working buffer, so each pass transforms the same values, and one item
 * is counted per transform. The engine benchmark changes the active kernel level for its run and
 * sets it back to the CPU's best when it ends.
 */
#include "FftEngine.h"
#include "SimdLevel.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <complex>
#include <random>
#include <vector>

namespace
{

std::vector<std::complex<float>> randomSignal (std::size_t n)
{
    // The fixed seed gives both benchmarks the same input on every run, so their timings compare
    // the same data.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<std::complex<float>> data (n);

    for (auto& x : data)
        x = { value (random), value (random) };

    return data;
}

// The second argument picks the build of the kernels (0 plain, 1 baseline, 2 AVX2, 3 AVX-512).
void fftEngineForward (benchmark::State& state)
{
    const auto n = (std::size_t) state.range (0);
    // The argument is cast straight to SimdLevel, so the numbers given in ArgsProduct must be the
    // enum's values.
    const auto level = (orvane::dsp::SimdLevel) state.range (1);

    // A level above what the CPU supports is reported as skipped, not run: with a best level of 2,
    // the level 3 runs are skipped.
    if ((int) level > (int) orvane::dsp::supportedSimdLevel())
    {
        state.SkipWithError ("this CPU lacks the instruction set");
        return;
    }

    orvane::dsp::setActiveSimdLevel (level);
    orvane::dsp::FftEngine fft;
    fft.setSize (n);
    const auto input = randomSignal (n);
    auto data = input;

    for (auto _ : state)
    {
        // Restarting from the same input keeps the values (and so the timing) steady.
        data = input;
        fft.perform (data, false);
        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations());
    // Puts back the best supported level, so a later benchmark does not run with the level left
    // from this one.
    orvane::dsp::setActiveSimdLevel (orvane::dsp::supportedSimdLevel());
}

void fftwForward (benchmark::State& state)
{
    const auto n = (int) state.range (0);
    auto* data = fftwf_alloc_complex ((std::size_t) n);
    auto* buffer = fftwf_alloc_complex ((std::size_t) n);
    // FFTW_MEASURE overwrites the arrays while planning, so the input goes into buffer only after
    // the plan is made.
    const fftwf_plan plan = fftwf_plan_dft_1d (n, data, data, FFTW_FORWARD, FFTW_MEASURE);
    const auto input = randomSignal ((std::size_t) n);

    for (int i = 0; i < n; ++i)
    {
        buffer[i][0] = input[(std::size_t) i].real();
        buffer[i][1] = input[(std::size_t) i].imag();
    }

    for (auto _ : state)
    {
        // Each fftwf_complex is two floats, real then imaginary, so n values take 2 * n floats.
        std::copy (&buffer[0][0], &buffer[0][0] + 2 * n, &data[0][0]);
        fftwf_execute (plan);
        benchmark::DoNotOptimize (data);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations());
    fftwf_destroy_plan (plan);
    fftwf_free (buffer);
    fftwf_free (data);
}

} // namespace

// Ours and FFTW's side by side in one run; the active build first, then every build.
BENCHMARK (fftEngineForward)->ArgNames ({ "n", "level" })->ArgsProduct ({ { 1024, 4096 }, { 3, 2, 1, 0 } });
BENCHMARK (fftwForward)->ArgName ("n")->Arg (1024)->Arg (4096);
