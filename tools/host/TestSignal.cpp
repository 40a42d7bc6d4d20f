/*
 * Builds a stereo buffer one sample at a time by summing fixed mid tones and fixed side tones plus
 * an exponential sweep on the side. It then encodes the result as left = mid + side and right =
 * mid − side, scaled by a linear fade at both ends.
 */
#include "TestSignal.h"

#include <algorithm>
#include <cmath>

namespace tarn::host
{

juce::AudioBuffer<float> makeTestSignal (double sampleRate, double seconds)
{
    // Length is at least one sample, so a zero or negative duration still yields a usable buffer;
    // for example, 48000 Hz × 2 s gives 96000 samples.
    const int length = std::max (1, static_cast<int> (sampleRate * seconds));
    // 10 ms of samples, for example 480 at 48 kHz, and never fewer than one, so the fade divisions
    // below cannot divide by zero.
    const int fadeLength = std::max (1, static_cast<int> (sampleRate * 0.01));
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    struct Tone
    {
        double frequency;
        double level;
    };

    constexpr Tone midTones[] { { 110.0, 0.20 }, { 1000.0, 0.10 }, { 6000.0, 0.05 } };
    constexpr Tone sideTones[] { { 60.0, 0.12 }, { 2500.0, 0.08 }, { 10000.0, 0.04 } };

    // The sweep rises exponentially from 40 Hz to 16 kHz over the whole signal.
    const double sweepStart = 40.0;
    // The 0.45 × sampleRate cap keeps the sweep below Nyquist: at 22050 Hz it ends at 9922.5 Hz
    // instead of 16 kHz.
    const double sweepEnd = std::min (16000.0, sampleRate * 0.45);
    // Rate k = ln(end/start) / duration, so the instantaneous frequency start·e^(kt) reaches
    // sweepEnd at the end of the signal.
    const double sweepRate = std::log (sweepEnd / sweepStart) / (length / sampleRate);

    juce::AudioBuffer<float> signal (2, length);

    for (int n = 0; n < length; ++n)
    {
        const double t = n / sampleRate;
        double mid = 0.0;
        double side = 0.0;

        for (const auto& tone : midTones)
            mid += tone.level * std::sin (twoPi * tone.frequency * t);

        for (const auto& tone : sideTones)
            side += tone.level * std::sin (twoPi * tone.frequency * t);

        // The phase is the integral of 2π·start·e^(kt), which is 2π·start·(e^(kt) − 1)/k, so the
        // sweep starts at zero phase with no jump.
        side += 0.05 * std::sin (twoPi * sweepStart * (std::exp (sweepRate * t) - 1.0) / sweepRate);

        // The gain is the smallest of 1, the ramp up and the ramp down, so the first and last
        // samples are exactly zero.
        const double fade = std::min ({ 1.0, static_cast<double> (n) / fadeLength,
                                        static_cast<double> (length - 1 - n) / fadeLength });

        signal.setSample (0, n, static_cast<float> ((mid + side) * fade));
        signal.setSample (1, n, static_cast<float> ((mid - side) * fade));
    }

    return signal;
}

} // namespace tarn::host
