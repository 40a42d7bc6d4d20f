/*
 * Test helpers that make float signals (sines, seeded uniform noise, scaled and delayed copies),
 * measure them (the amplitude at one frequency, the largest sample difference), and wrap a Tarn
 * engine in a rig. The rig keeps one stored value per parameter descriptor, starting at the
 * defaults. set changes only that stored value, and processBlock pushes every stored value to the
 * engine before each block. run cuts the channels into blockSize chunks and processes them in
 * place, so the returned channels hold the engine's output.
 */
#pragma once

#include "TarnEngine.h"
#include "TarnParameters.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace tarn::test
{

using Signal = std::vector<float>;
using Channels = std::vector<Signal>;

inline Signal sine (std::size_t length, double frequency, double sampleRate, float amplitude, double phase = 0.0)
{
    Signal signal (length);

    for (std::size_t n = 0; n < length; ++n)
        signal[n] = amplitude * (float) std::sin (2.0 * std::numbers::pi * frequency * (double) n / sampleRate + phase);

    return signal;
}

inline Signal noise (std::size_t length, unsigned seed, float amplitude = 0.5f)
{
    // A fixed seed repeats the same sequence, so two calls with equal arguments give the same
    // noise.
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-amplitude, amplitude);
    Signal signal (length);

    for (auto& x : signal)
        x = value (random);

    return signal;
}

inline Signal scaled (Signal signal, float gain)
{
    for (auto& x : signal)
        x *= gain;

    return signal;
}

// Complex amplitude of the component at frequency over [start, start + length): exact for a
// steady sinusoid when the span holds a whole number of its periods.
inline std::complex<double> component (const Signal& signal, std::size_t start, std::size_t length, double frequency, double sampleRate)
{
    std::complex<double> sum;

    for (std::size_t n = start; n < start + length; ++n)
        sum += (double) signal[n] * std::polar (1.0, -2.0 * std::numbers::pi * frequency * (double) n / sampleRate);

    // A steady sine of amplitude A over whole periods sums to A·length/2 in magnitude, so the
    // 2/length scale returns A: 48 samples of amplitude 0.5 sum to 12, and 12·2/48 = 0.5.
    return sum * (2.0 / (double) length);
}

inline double amplitudeAt (const Signal& signal, std::size_t start, std::size_t length, double frequency, double sampleRate)
{
    return std::abs (component (signal, start, length, frequency, sampleRate));
}

// A Tarn engine with the product's eight parameters, driven the way the processor drives it:
// in place, every parameter set before every block.
class TarnRig
{
public:
    explicit TarnRig (double sampleRate = 48000.0, int32_t channels = 2, int32_t samplesPerBlock = 512)
        : descriptors (orvane::dsp::products::tarn::describeTarnParameters()),
          engine (std::make_unique<orvane::dsp::products::tarn::TarnEngine> (orvane::dsp::products::tarn::describeTarnParameters())),
          blockSize (samplesPerBlock)
    {
        // values stays index-aligned with descriptors, which set and applyParameters both rely on.
        for (const auto& descriptor : descriptors)
            values.push_back (descriptor.defaultValue);

        engine->prepare ({ sampleRate, blockSize, channels, channels });
        engine->reset();
    }

    // An id that matches no descriptor changes nothing; a match takes effect only at the next
    // applyParameters.
    void set (const char* id, float value)
    {
        for (std::size_t i = 0; i < descriptors.size(); ++i)
            if (descriptors[i].id == id)
                values[i] = value;
    }

    void applyParameters()
    {
        for (std::size_t i = 0; i < descriptors.size(); ++i)
            engine->setParameter (descriptors[i].id.c_str(), values[i]);
    }

    // Runs the signals through in blocks; returns the outputs. All channels have one length.
    Channels run (Channels signals)
    {
        // No channels means length 0 and no blocks; every channel is taken to be as long as the
        // first.
        const std::size_t length = signals.empty() ? 0 : signals[0].size();
        std::vector<float*> pointers (signals.size());

        for (std::size_t start = 0; start < length; start += (std::size_t) blockSize)
        {
            // The last block may be short: 1000 samples with blocks of 512 run as 512 and then
            // 488.
            const auto count = (int32_t) std::min<std::size_t> ((std::size_t) blockSize, length - start);

            for (std::size_t c = 0; c < signals.size(); ++c)
                pointers[c] = signals[c].data() + start;

            processBlock (pointers, count);
        }

        return signals;
    }

    void processBlock (const std::vector<float*>& pointers, int32_t numSamples)
    {
        applyParameters();
        orvane::dsp::ProcessBlock block;
        // Inputs and outputs share the same pointers, so the engine overwrites the caller's
        // samples.
        block.outputs = pointers.data();
        block.inputs = pointers.data();
        block.numInputChannels = (int32_t) pointers.size();
        block.numOutputChannels = (int32_t) pointers.size();
        block.numSamples = numSamples;
        engine->process (block);
    }

    Signal runMono (const Signal& signal) { return run ({ signal })[0]; }

    orvane::dsp::products::tarn::TarnEngine& tarn() { return *engine; }
    orvane::dsp::AnalysisSnapshot snapshot() const { return engine->getSnapshot(); }

    std::vector<orvane::dsp::ParameterDescriptor> descriptors;
    std::vector<float> values;
    std::unique_ptr<orvane::dsp::products::tarn::TarnEngine> engine;
    int32_t blockSize;
};

inline Signal delayed (const Signal& signal, std::size_t delay)
{
    Signal out (signal.size(), 0.0f);

    // The first delay samples stay zero, and a delay at or past the length leaves the whole output
    // zero.
    for (std::size_t n = delay; n < signal.size(); ++n)
        out[n] = signal[n - delay];

    return out;
}

// Largest difference over [start, end).
inline float maximumDifference (const Signal& a, const Signal& b, std::size_t start, std::size_t end)
{
    float maximum = 0.0f;

    // end must lie within both signals; an empty range returns 0.
    for (std::size_t n = start; n < end; ++n)
        maximum = std::max (maximum, std::fabs (a[n] - b[n]));

    return maximum;
}

constexpr std::size_t latency = 1024;

// From here on all four overlapping frames of the short-time path are present.
constexpr std::size_t fullyOverlapped = 1792;

} // namespace tarn::test
