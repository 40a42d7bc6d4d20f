#include "SimdLevel.h"
#include "TarnModule.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <time.h>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace
{

using orvane::dsp::AudioEngine;
using orvane::dsp::ProcessBlock;
using orvane::dsp::products::tarn::TarnModule;

constexpr double sampleRate = 48000.0;

// Every stage in use: field shaping, body, a flavour, low cut and trim.
void setBusySettings (AudioEngine& engine, float tarn = 0.8f)
{
    engine.setParameter ("tarn", tarn);
    engine.setParameter ("outputTrim", -1.0f);
    engine.setParameter ("body", 0.4f);
    engine.setParameter ("bodyFrequency", 180.0f);
    engine.setParameter ("bodyDecay", 0.25f);
    engine.setParameter ("flavourMode", 1.0f);
    engine.setParameter ("flavourAmount", 0.5f);
    engine.setParameter ("lowCut", 60.0f);
}

// Stereo 48 kHz audio processed in place, in blocks of a fixed size. The noise is generated
// before any timing starts; blocks copy their slice of it into the in-place buffers.
class StereoStream
{
public:
    static constexpr std::size_t noiseLength = 1 << 17;

    explicit StereoStream (int blockSize)
        : engine (TarnModule().createEngine()), left ((std::size_t) blockSize), right ((std::size_t) blockSize),
          noiseLeft (noiseLength), noiseRight (noiseLength)
    {
        std::mt19937 random { 3 };
        std::uniform_real_distribution<float> value { -0.5f, 0.5f };

        // Correlated channels, so the field shaping has both mid and side to work on.
        for (std::size_t n = 0; n < noiseLength; ++n)
        {
            noiseLeft[n] = value (random);
            noiseRight[n] = 0.6f * noiseLeft[n] + 0.4f * value (random);
        }

        engine->prepare ({ sampleRate, blockSize, 2, 2 });
        engine->reset();
        block.outputs = channels;
        block.inputs = channels;
        block.numInputChannels = 2;
        block.numOutputChannels = 2;
        block.numSamples = blockSize;
    }

    // The next slice of noise (so the input never goes silent), then one block.
    void processNoise()
    {
        copyNoise (1.0f, 1.0f);
        process();
    }

    void processDecay (float& level, float factor)
    {
        const float start = level;

        for (std::size_t n = 0; n < left.size(); ++n)
            level *= factor;

        copyNoise (start, factor);
        process();
    }

    void processSilence()
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        process();
    }

    void process()
    {
        channels[0] = left.data();
        channels[1] = right.data();
        engine->process (block);
    }

    std::unique_ptr<AudioEngine> engine;
    std::vector<float> left, right;
    float* channels[2] {};
    ProcessBlock block;

private:
    // Noise from the current position on, scaled by a gain that starts at level and is
    // multiplied by factor from one sample to the next.
    void copyNoise (float level, float factor)
    {
        for (std::size_t n = 0; n < left.size(); ++n)
        {
            left[n] = level * noiseLeft[position];
            right[n] = level * noiseRight[position];
            position = (position + 1) % noiseLength;

            if (factor != 1.0f)
                level *= factor;
        }
    }

    std::vector<float> noiseLeft, noiseRight;
    std::size_t position = 0;
};

// Runs a benchmark with one build of the kernels, then goes back to the supported one.
class ChosenSimdLevel
{
public:
    explicit ChosenSimdLevel (benchmark::State& state, int64_t level)
    {
        if (level > (int64_t) orvane::dsp::supportedSimdLevel())
            state.SkipWithError ("this CPU lacks the instruction set");
        else
            orvane::dsp::setActiveSimdLevel ((orvane::dsp::SimdLevel) level);
    }

    ~ChosenSimdLevel() { orvane::dsp::setActiveSimdLevel (orvane::dsp::supportedSimdLevel()); }
};

// Seconds of audio per second of processing on one core.
void reportRealtime (benchmark::State& state, double audioSeconds)
{
    state.counters["xRealtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

// Steady playback: the smoothing settles first, then blocks of noise are timed.
void measureSettled (benchmark::State& state, int blockSize)
{
    StereoStream stream (blockSize);
    setBusySettings (*stream.engine);

    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        stream.processNoise();

    for (auto _ : state)
        stream.processNoise();

    reportRealtime (state, (double) state.iterations() * blockSize / sampleRate);
}

void engineThroughput (benchmark::State& state)
{
    measureSettled (state, (int) state.range (0));
}

// The 512-sample case with each build of the kernels (0 plain, 1 baseline, 2 AVX2, 3 AVX-512).
void engineThroughputByLevel (benchmark::State& state)
{
    const ChosenSimdLevel chosen (state, state.range (0));

    if (! state.error_occurred())
        measureSettled (state, 512);
}

// A parameter moving every block keeps the per-sample smoothing and coefficient work busy.
void engineThroughputAutomated (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    StereoStream stream (blockSize);
    setBusySettings (*stream.engine);
    int step = 0;

    for (auto _ : state)
    {
        ++step;
        stream.engine->setParameter ("bodyFrequency", 150.0f + (float) (step % 100));
        stream.engine->setParameter ("flavourAmount", 0.3f + 0.004f * (float) (step % 100));
        stream.engine->setParameter ("lowCut", 40.0f + (float) (step % 50));
        stream.processNoise();
    }

    reportRealtime (state, (double) state.iterations() * blockSize / sampleRate);
}

// The slowest single block: a 32-sample block has 0.67 ms of real time, and some of them carry
// the 1024-point frames and the 4096-point analyser transforms at once. Wall time includes
// whatever preempted the thread; the thread's CPU time does not.
double threadCpuMicroseconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec * 1.0e-3;
}

void engineWorstBlock (benchmark::State& state)
{
    constexpr int blockSize = 32;
    StereoStream stream (blockSize);
    setBusySettings (*stream.engine);

    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        stream.processNoise();

    double worstWall = 0.0;
    std::vector<double> cpuTimes;
    cpuTimes.reserve ((std::size_t) state.max_iterations);

    for (auto _ : state)
    {
        const double cpuStart = threadCpuMicroseconds();
        const auto wallStart = std::chrono::steady_clock::now();
        stream.processNoise();
        const std::chrono::duration<double, std::micro> wall = std::chrono::steady_clock::now() - wallStart;
        cpuTimes.push_back (threadCpuMicroseconds() - cpuStart);
        worstWall = std::max (worstWall, wall.count());
    }

    // On a shared machine the very worst block also carries time the thread was not given;
    // the 99.9th percentile shows the blocks that carry every transform at once.
    const auto percentile = [&] (double fraction) {
        if (cpuTimes.empty())
            return 0.0;

        auto at = cpuTimes.begin() + (long) (fraction * (double) (cpuTimes.size() - 1));
        std::nth_element (cpuTimes.begin(), at, cpuTimes.end());
        return *at;
    };

    state.counters["worstBlockWallUs"] = worstWall;
    state.counters["worstBlockCpuUs"] = percentile (1.0);
    state.counters["p999BlockCpuUs"] = percentile (0.999);
    state.counters["medianBlockCpuUs"] = percentile (0.5);
    state.counters["budgetUs"] = 1.0e6 * blockSize / sampleRate;
}

// A decaying burst, then a long silent tail with body and low cut active: filter states decay
// into the subnormal range. Run with and without flush-to-zero and denormals-are-zero.
void silentTail (benchmark::State& state)
{
    const bool flushToZero = state.range (0) != 0;
    constexpr int blockSize = 512;
    constexpr int tailBlocks = (int) (4.0 * sampleRate) / blockSize;

#if defined(__SSE__)
    const unsigned int savedMxcsr = _mm_getcsr();

    if (flushToZero)
        _mm_setcsr (savedMxcsr | 0x8040u);
#else
    if (flushToZero)
    {
        state.SkipWithError ("flush-to-zero is set through MXCSR on x86 only");
        return;
    }
#endif

    StereoStream stream (blockSize);
    setBusySettings (*stream.engine, 0.5f);
    stream.engine->setParameter ("body", 1.0f);
    stream.engine->setParameter ("bodyDecay", 0.05f);
    stream.engine->setParameter ("lowCut", 120.0f);

    for (auto _ : state)
    {
        state.PauseTiming();
        stream.engine->reset();
        float level = 1.0f;

        for (int b = 0; b < 20; ++b)
            stream.processDecay (level, 0.999f);

        state.ResumeTiming();

        for (int b = 0; b < tailBlocks; ++b)
            stream.processSilence();
    }

#if defined(__SSE__)
    _mm_setcsr (savedMxcsr);
#endif

    reportRealtime (state, (double) state.iterations() * tailBlocks * blockSize / sampleRate);
}

} // namespace

BENCHMARK (engineThroughput)->ArgName ("block")->Arg (32)->Arg (64)->Arg (512)->Arg (2048)->MinTime (1.0);
BENCHMARK (engineThroughputByLevel)->ArgName ("level")->DenseRange (0, 3)->MinTime (1.0);
BENCHMARK (engineThroughputAutomated)->ArgName ("block")->Arg (512)->MinTime (1.0);
BENCHMARK (engineWorstBlock)->Iterations (200000);
BENCHMARK (silentTail)->ArgName ("ftz")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
