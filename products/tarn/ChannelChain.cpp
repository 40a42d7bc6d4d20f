#include "ChannelChain.h"

#include "Sanitise.h"

#include <cmath>

namespace orvane::dsp::products::tarn
{

namespace
{

// log(cosh(u)), the antiderivative of tanh, written so that it cannot overflow.
inline float logCosh (float u) noexcept
{
    const float magnitude = std::fabs (u);
    return magnitude + std::log1p (std::exp (-2.0f * magnitude)) - 0.6931472f;
}

// One trapezoidal state-variable section; returns its high-pass output.
inline double highPassSection (const LowCutSection& section, double (&state)[2], double input) noexcept
{
    const double e = input - state[1];
    const double band = section.a1 * state[0] + section.a2 * e;
    const double low = state[1] + section.a2 * state[0] + section.a3 * e;
    state[0] = 2.0 * band - state[0];
    state[1] = 2.0 * low - state[1];
    return input - section.k * band - low;
}

} // namespace

void updateFlavourCoefficients (ChainCoefficients& coefficients, const SmoothedParameters<double>& smoothed, double sampleRate) noexcept
{
    // Written so that a NaN lands on the stable limit rather than in the filter.
    float g = 2.0f * std::sin ((float) (smoothed.bodyFrequency * 3.1415927410125732 / sampleRate));

    if (! (g < 0.5f))
        g = 0.5f;

    if (! (g > 0.0f))
        g = 0.0f;

    coefficients.bodyCoefficient = g;
    coefficients.drive = (float) (smoothed.flavourAmount * 8.0 + 1.0);
    coefficients.lowShelfGain = std::pow (10.0f, (float) (smoothed.flavourAmount * 3.5) / 20.0f);
    coefficients.highShelfGain = std::pow (10.0f, (float) (smoothed.flavourAmount * -2.5) / 20.0f);
    coefficients.allpassCoefficient = (float) (smoothed.flavourAmount * 0.8f + 0.05f);
}

void updateTiltCoefficients (ChainCoefficients& coefficients, double sampleRate) noexcept
{
    coefficients.tiltCoefficientLow = 1.0f - std::exp ((float) (-1570.7963705062866 / sampleRate));
    coefficients.tiltCoefficientHigh = 1.0f - std::exp ((float) (-25132.741928100586 / sampleRate));
}

void stepLowCutGlide (double& frequency, double& mix, double frequencyTarget, double mixTarget, double coefficient) noexcept
{
    frequency += (frequencyTarget - frequency) * coefficient;
    mix += (mixTarget - mix) * coefficient;

    if (std::fabs (frequencyTarget - frequency) < 1.0e-8)
        frequency = frequencyTarget;

    if (std::fabs (mixTarget - mix) < 1.0e-8)
        mix = mixTarget;
}

void updateLowCutSections (ChainCoefficients& coefficients, double frequency, double sampleRate) noexcept
{
    // Never below 1 Hz, so tan() never sees 0; a NaN takes the floor as well.
    const double fc = frequency > 1.0 ? frequency : 1.0;
    const double g = std::tan (fc * 3.141592653589793 / sampleRate);

    for (auto& section : coefficients.lowCutSections)
    {
        section.a1 = 1.0 / ((g + section.k) * g + 1.0);
        section.a2 = section.a1 * g;
        section.a3 = section.a2 * g;
    }
}

float processChannelChain (const ChainCoefficients& coefficients,
                           const SmoothedParameters<double>& smoothed,
                           double lowCutMix,
                           float x,
                           ChainState& state) noexcept
{
    // Body: a state-variable band-pass added onto the signal.
    const float g = coefficients.bodyCoefficient;
    state.bodyLow = state.bodyLow + g * state.bodyBand;
    state.bodyBand = (float) (((x - state.bodyLow) - state.bodyBand * smoothed.bodyDecay) * g + state.bodyBand);
    const double y = x + smoothed.body * 0.45f * state.bodyBand;
    const float yf = (float) y;

    // Saturation: tanh with first-order antiderivative anti-aliasing; nearly equal neighbours
    // take tanh at their midpoint instead of the ill-conditioned difference quotient. Its only
    // state is the previous input, so while its weight is exactly 0 (its output is multiplied
    // by 0) the transcendental work can be left out without changing a single output sample.
    const float drive = coefficients.drive;
    const float previous = state.saturationPrevious;
    const bool saturationHeard = smoothed.flavourActive != 0.0 && smoothed.modeWeights[flavourSaturation] != 0.0;
    float saturated;

    if (! saturationHeard)
    {
        saturated = yf;
        state.saturationPreviousDrive = 0.0f;
    }
    else if (std::fabs (yf - previous) > 1.0e-4f)
    {
        const float current = logCosh (yf * drive);
        const float before = state.saturationPreviousDrive == drive ? state.saturationPreviousLogCosh : logCosh (drive * previous);
        saturated = (current - before) / ((yf - previous) * drive);
        state.saturationPreviousLogCosh = current;
        state.saturationPreviousDrive = drive;
    }
    else
    {
        saturated = std::tanh ((previous + yf) * (drive * 0.5f));
        state.saturationPreviousDrive = 0.0f;
    }

    // The mean of tanh never leaves +-1, but the difference quotient of two large, nearly
    // equal log-cosh values can overshoot by a rounding error; hold the promised bound.
    if (! (saturated < 1.0f))
        saturated = 1.0f;

    if (! (saturated > -1.0f))
        saturated = -1.0f;

    state.saturationPrevious = yf;

    // Broad Tone: low shelf and high shelf from two one-pole low-passes.
    state.tiltLowState = (float) (coefficients.tiltCoefficientLow * (y - state.tiltLowState) + state.tiltLowState);
    state.tiltHighState = (float) (coefficients.tiltCoefficientHigh * (y - state.tiltHighState) + state.tiltHighState);
    const double tilt = y + (coefficients.lowShelfGain - 1.0f) * state.tiltLowState
                      + (coefficients.highShelfGain - 1.0f) * (y - state.tiltHighState);

    // Phase Shift: a first-order all-pass.
    const float a = coefficients.allpassCoefficient;
    const double allpass = a * y + state.allpassInput - a * state.allpassOutput;
    state.allpassInput = yf;
    state.allpassOutput = (float) allpass;

    // Every flavour runs; the smoothed one-hot weights pick and crossfade them.
    double z = y + smoothed.flavourActive
                       * (smoothed.modeWeights[flavourSaturation] * (saturated - y)
                          + smoothed.modeWeights[flavourBroadTone] * (tilt - y)
                          + smoothed.modeWeights[flavourPhaseShift] * smoothed.flavourAmount * 0.5 * (allpass - y));

    // The low cut runs on every sample so that it is current whenever it fades in.
    const double firstSection = highPassSection (coefficients.lowCutSections[0], state.lowCutSection1, z);
    const double highPassed = highPassSection (coefficients.lowCutSections[1], state.lowCutSection2, firstSection);

    if (lowCutMix != 0.0)
        z = (float) (z + (highPassed - z) * lowCutMix);

    const float out = (float) (z * smoothed.trimGain);

    // A non-finite value can only come from a corrupted state; start the chain afresh rather
    // than let it hold the channel at silence until the next reset.
    if (! std::isfinite (out) || ! std::isfinite (highPassed))
        state = ChainState {};

    return sanitiseSample (out);
}

} // namespace orvane::dsp::products::tarn
