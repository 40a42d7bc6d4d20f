/*
 * Checks the Tarn channel chain in two ways: directly, by calling processChannelChain with
 * hand-built controls and coefficients, and through a one-channel TarnRig driven by parameter ids.
 * Closed-form responses of each stage are written here from their difference equations on the unit
 * circle and compared with gains measured from settled sines and from a signal alternating at half
 * the sample rate. Further tests trace the 20 ms one-pole smoothing sample by sample through
 * flavour switches, trim changes and the low cut fading out. Others check the ±32 clamp and
 * recovery from a NaN or infinity in the chain state.
 */
#include "ChannelChain.h"
#include "TarnRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace orvane::dsp::products::tarn;
using tarn::test::Signal;
using Complex = std::complex<double>;

// Shared by the rigs, the coefficient updates and the closed-form responses; the formulas place
// each frequency on the unit circle at this rate, so all of them must agree.
constexpr double rate = 48000.0;

// Neutral controls for direct calls: unity trim and a one-hot weight on flavourOff, so no flavour
// is mixed in; the first test relies on these leaving the signal unchanged apart from the clamp.
SmoothedParameters<double> defaultControls()
{
    SmoothedParameters<double> controls;
    controls.trimGain = 1.0;
    controls.bodyFrequency = 180.0;
    controls.bodyDecay = 0.25;
    controls.modeWeights[flavourOff] = 1.0;
    return controls;
}

// Runs the three coefficient updates the chain reads; a low-cut frequency of 0.0 is what the first
// test passes to get a chain that only clamps.
ChainCoefficients coefficientsFor (const SmoothedParameters<double>& controls, double lowCutFrequency)
{
    ChainCoefficients coefficients;
    updateFlavourCoefficients (coefficients, controls, rate);
    updateTiltCoefficients (coefficients, rate);
    updateLowCutSections (coefficients, lowCutFrequency, rate);
    return coefficients;
}

TEST (ChannelChain, AtTheDefaultsPassesTheInputOnlyClampedToThirtyTwo)
{
    const auto controls = defaultControls();
    const auto coefficients = coefficientsFor (controls, 0.0);
    ChainState state;
    Signal input = tarn::test::noise (5000, 11, 40.0f);

    // Noise at amplitude 40 reaches past ±32, so both the exact pass-through and the clamp are
    // exercised; ASSERT_EQ demands bit-exact equality, not closeness.
    for (float x : input)
        ASSERT_EQ (processChannelChain (coefficients, controls, 0.0, x, state), std::clamp (x, -32.0f, 32.0f)) << x;
}

TEST (ChannelChain, ACorruptedStateIsFlushedInsteadOfSilencingTheChannel)
{
    auto controls = defaultControls();
    const auto coefficients = coefficientsFor (controls, 120.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // A NaN in the low cut's state is hidden while the low cut is blended out, and would
    // surface the moment it fades in; one in the body state reaches the output at once.
    for (int corrupted = 0; corrupted < 2; ++corrupted)
    {
        SCOPED_TRACE (corrupted);
        ChainState state;

        if (corrupted == 0)
            state.lowCutSection2[0] = nan;
        else
            state.bodyBand = std::numeric_limits<float>::infinity();

        // The third argument is 0.0 here and 1.0 below, matching the comment above: the first
        // sample runs with the low cut blended out, the following ones with it fully in, where a
        // hidden NaN would surface.
        const float first = processChannelChain (coefficients, controls, 0.0, 0.5f, state);
        EXPECT_TRUE (std::isfinite (first));

        float last = 0.0f;

        for (int n = 0; n < 100; ++n)
            last = processChannelChain (coefficients, controls, 1.0, 0.5f, state);

        EXPECT_TRUE (std::isfinite (last));
        // A finite but zero output would mean the chain silenced itself; a nonzero result from the
        // constant 0.5 shows the bad state was flushed and processing resumed.
        EXPECT_NE (last, 0.0f);
    }
}

// Expected responses, from the difference equations of each stage.

Complex delayOperator (double frequency)
{
    // e^(−jω) with ω = 2π·frequency/rate, which is z⁻¹ on the unit circle, so each transfer
    // function below gives its difference equation's response at that frequency.
    return std::polar (1.0, -2.0 * std::numbers::pi * frequency / rate);
}

double bodyGain (double frequency, double amount, double centre, double damping)
{
    // Integrator gain of the resonator, capped at 0.5; at 180 Hz it is 2·sin(π·180/48000) ≈
    // 0.0236, far below the cap, which is reached only for centres near 3.9 kHz.
    const double g = std::min (2.0 * std::sin (std::numbers::pi * centre / rate), 0.5);
    const Complex zi = delayOperator (frequency);
    const Complex band = g * (1.0 - zi) / ((1.0 - (1.0 - g * damping) * zi) * (1.0 - zi) + g * g * zi);
    // The band output is added to the dry signal scaled by amount·0.45, so at the centre the gain
    // is about 1 + 0.45·amount/damping: with damping 0.95 that is 1.47, the 3.4 dB checked below.
    return std::abs (1.0 + amount * 0.45 * band);
}

double broadToneGain (double frequency, double amount)
{
    const auto lowPass = [&] (double corner) {
        const double c = 1.0 - std::exp (-2.0 * std::numbers::pi * corner / rate);
        return c / (1.0 - (1.0 - c) * delayOperator (frequency));
    };

    // Shelf gains in linear terms, +3.5 dB and −2.5 dB at amount 1; each adds its excess gain
    // through a one-pole low-pass at 250 Hz or the complement of one at 4 kHz. At DC the low-pass
    // is 1 and the complement 0, so the gain is exactly the low shelf, about 1.50.
    const double lowShelf = std::pow (10.0, 3.5 * amount / 20.0);
    const double highShelf = std::pow (10.0, -2.5 * amount / 20.0);
    return std::abs (1.0 + (lowShelf - 1.0) * lowPass (250.0) + (highShelf - 1.0) * (1.0 - lowPass (4000.0)));
}

double phaseShiftGain (double frequency, double amount)
{
    // All-pass coefficient from 0.05 at amount 0 to 0.85 at amount 1. At Nyquist z⁻¹ = −1 makes
    // the all-pass −1 whatever a is, so the gain is 1 − amount: 0, 0.5 and 1 for amounts 1, 0.5
    // and 0, as the Nyquist test asserts.
    const double a = 0.8 * amount + 0.05;
    const Complex zi = delayOperator (frequency);
    const Complex allPass = (a + zi) / (1.0 + a * zi);
    return std::abs (1.0 + 0.5 * amount * (allPass - 1.0));
}

// Fourth-order Butterworth high-pass through the bilinear transform.
double lowCutGain (double frequency, double corner)
{
    // Prewarped ratio of corner to frequency; 1/sqrt(1 + ratio⁸) is exactly 1/√2, −3.01 dB, at the
    // corner where the ratio is 1.
    const double ratio = std::tan (std::numbers::pi * corner / rate) / std::tan (std::numbers::pi * frequency / rate);
    return 1.0 / std::sqrt (1.0 + std::pow (ratio, 8.0));
}

// One row of the response table: rig parameter ids and values, the sine frequency, and the
// closed-form linear gain the measurement must match.
struct ResponseCase
{
    std::string name;
    std::vector<std::pair<const char*, float>> parameters;
    double frequency;
    double expectedGain;
};

// A mono instance: the short-time path is a plain delay, so the steady-state gain of a sine
// is the chain's response.
double measuredGain (const std::vector<std::pair<const char*, float>>& parameters, double frequency, float amplitude = 0.25f)
{
    tarn::test::TarnRig rig (rate, 1);

    for (const auto& [id, value] : parameters)
        rig.set (id, value);

    const Signal output = rig.runMono (tarn::test::sine (48000, frequency, rate, amplitude));
    // One second of sine; the amplitude is read over the last 24000 samples, after half a second
    // for the filters and smoothing to settle, and divided by the input amplitude to give a linear
    // gain.
    return tarn::test::amplitudeAt (output, 24000, 24000, frequency, rate) / amplitude;
}

TEST (ChannelChain, SteadyStateResponsesFollowTheFilterEquations)
{
    const std::vector<ResponseCase> cases {
        { "defaults", {}, 1000.0, 1.0 },
        { "body resonant peak", { { "body", 1.0f }, { "bodyDecay", 0.05f } }, 180.0, bodyGain (180.0, 1.0, 180.0, 0.05) },
        { "body off its peak", { { "body", 1.0f }, { "bodyDecay", 0.05f } }, 1000.0, bodyGain (1000.0, 1.0, 180.0, 0.05) },
        { "body broad bump", { { "body", 1.0f }, { "bodyDecay", 0.95f } }, 180.0, bodyGain (180.0, 1.0, 180.0, 0.95) },
        { "body half at 400 Hz", { { "body", 0.5f }, { "bodyFrequency", 400.0f }, { "bodyDecay", 0.3f } }, 400.0, bodyGain (400.0, 0.5, 400.0, 0.3) },
        { "broad tone lows", { { "flavourMode", 2.0f }, { "flavourAmount", 1.0f } }, 20.0, broadToneGain (20.0, 1.0) },
        { "broad tone middle", { { "flavourMode", 2.0f }, { "flavourAmount", 1.0f } }, 1000.0, broadToneGain (1000.0, 1.0) },
        { "broad tone highs", { { "flavourMode", 2.0f }, { "flavourAmount", 1.0f } }, 20000.0, broadToneGain (20000.0, 1.0) },
        { "broad tone half", { { "flavourMode", 2.0f }, { "flavourAmount", 0.5f } }, 8000.0, broadToneGain (8000.0, 0.5) },
        { "phase shift full", { { "flavourMode", 4.0f }, { "flavourAmount", 1.0f } }, 5000.0, phaseShiftGain (5000.0, 1.0) },
        { "phase shift half", { { "flavourMode", 4.0f }, { "flavourAmount", 0.5f } }, 12000.0, phaseShiftGain (12000.0, 0.5) },
        { "saturation at amount 0", { { "flavourMode", 1.0f } }, 1000.0, 1.0 },
        { "stereo field leaves a mono channel alone", { { "flavourMode", 3.0f }, { "flavourAmount", 1.0f } }, 1000.0, 1.0 },
        { "low cut corner", { { "lowCut", 300.0f } }, 300.0, lowCutGain (300.0, 300.0) },
        { "low cut octave below", { { "lowCut", 300.0f } }, 150.0, lowCutGain (150.0, 300.0) },
        { "low cut pass band", { { "lowCut", 300.0f } }, 3000.0, lowCutGain (3000.0, 300.0) },
        { "trim +12 dB", { { "outputTrim", 12.0f } }, 1000.0, std::pow (10.0, 12.0 / 20.0) },
        { "trim -12 dB", { { "outputTrim", -12.0f } }, 1000.0, std::pow (10.0, -12.0 / 20.0) },
    };

    // The tolerance is 0.2% of the expected gain, relative, so the −12 dB trim and the resonant
    // body peak are held to the same proportional accuracy.
    for (const auto& c : cases)
        EXPECT_NEAR (measuredGain (c.parameters, c.frequency), c.expectedGain, 2e-3 * c.expectedGain) << c.name;

    // The published figures, as a check on the equations above.
    EXPECT_NEAR (20.0 * std::log10 (bodyGain (180.0, 1.0, 180.0, 0.95)), 3.4, 0.1);
    EXPECT_NEAR (20.0 * std::log10 (lowCutGain (300.0, 300.0)), -3.01, 0.01);
    // 150 Hz and 75 Hz are one and two octaves below the corner, deep in the stop band, where the
    // ratio roughly doubles per octave and 2⁴ = 16 gives the fourth-order slope of 24 dB.
    EXPECT_NEAR (20.0 * std::log10 (lowCutGain (150.0, 300.0) / lowCutGain (75.0, 300.0)), 24.0, 0.3);
    EXPECT_NEAR (20.0 * std::log10 (broadToneGain (1.0, 1.0)), 3.5, 0.05);
}

// Gain for a signal alternating at half the sample rate.
double nyquistGain (const std::vector<std::pair<const char*, float>>& parameters)
{
    tarn::test::TarnRig rig (rate, 1);

    for (const auto& [id, value] : parameters)
        rig.set (id, value);

    Signal input (20000);

    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] = n % 2 == 0 ? 0.5f : -0.5f;

    const Signal output = rig.runMono (input);
    double sum = 0.0;

    // The second half only, after settling; the input is shifted back by the rig's latency so each
    // product pairs an output sample with the input that produced it.
    for (std::size_t n = 10000; n < 20000; ++n)
        sum += (double) output[n] * (double) input[n - tarn::test::latency];

    // Each product averages gain·0.25 for a ±0.5 input, so dividing by 10000 samples and by 0.25
    // gives the signed gain; an inverted output would show as a negative value.
    return sum / (10000.0 * 0.25);
}

TEST (ChannelChain, AtHalfTheSampleRate)
{
    // Phase Shift nulls at amount 1 and halves at amount 0.5; Broad Tone is about -1.7 dB.
    EXPECT_NEAR (nyquistGain ({ { "flavourMode", 4.0f }, { "flavourAmount", 1.0f } }), 0.0, 1e-4);
    EXPECT_NEAR (nyquistGain ({ { "flavourMode", 4.0f }, { "flavourAmount", 0.5f } }), 0.5, 1e-4);
    EXPECT_NEAR (nyquistGain ({ { "flavourMode", 4.0f }, { "flavourAmount", 0.0f } }), 1.0, 1e-4);

    const double broadTone = nyquistGain ({ { "flavourMode", 2.0f }, { "flavourAmount", 1.0f } });
    EXPECT_NEAR (broadTone, broadToneGain (rate / 2.0, 1.0), 1e-3);
    // At Nyquist the 4 kHz high-pass complement is about 0.74 and the 250 Hz low-pass about 0.016,
    // so 1 − 0.25·0.74 plus a small low-shelf residue ≈ 0.82, which is −1.7 dB.
    EXPECT_NEAR (20.0 * std::log10 (broadTone), -1.7, 0.05);
}

TEST (ChannelChain, SaturationSoftClipsAndTakesTanhForEqualNeighbours)
{
    // A constant input: every difference is below the threshold, so tanh of the midpoint.
    {
        tarn::test::TarnRig rig (rate, 1);
        rig.set ("flavourMode", 1.0f);
        rig.set ("flavourAmount", 1.0f);
        const Signal output = rig.runMono (Signal (6000, 0.5f));

        // Constant 0.5 at amount 1 gives tanh(4.5), so the drive is 9 at full amount; the 2e-6
        // tolerance leaves room only for float rounding.
        for (std::size_t n = 2000; n < output.size(); ++n)
            ASSERT_NEAR (output[n], std::tanh (4.5), 2e-6) << n;
    }

    // A full-scale sine: the mean of tanh(9 u) between neighbouring samples, bounded by 1.
    {
        tarn::test::TarnRig rig (rate, 1);
        rig.set ("flavourMode", 1.0f);
        rig.set ("flavourAmount", 1.0f);
        const Signal input = tarn::test::sine (20000, 100.0, rate, 1.0f);
        const Signal output = rig.runMono (input);
        float peak = 0.0f;

        for (std::size_t n = 3000; n < output.size(); ++n)
        {
            // The output lags the input by 1024 samples here; the midpoint of the two samples at
            // that lag stands in for the mean of tanh(9u) between them, which the 2e-3 tolerance
            // covers for a 100 Hz sine.
            const double midpoint = 0.5 * (input[n - 1024] + input[n - 1025]);
            ASSERT_NEAR (output[n], std::tanh (9.0 * midpoint), 2e-3) << n;
            peak = std::max (peak, std::fabs (output[n]));
        }

        // tanh never exceeds 1, so a peak above it would be overshoot; a peak above 0.9999 shows a
        // full-scale sine at drive 9 really saturates.
        EXPECT_LE (peak, 1.0f + 1e-5f);
        EXPECT_GT (peak, 0.9999f);
    }
}

float smoothingCoefficient()
{
    // One-pole coefficient for a 20 ms time constant: 1 − e^(−1/960) ≈ 0.00104, so after 960
    // samples about 63% of a step has been made.
    return 1.0f - std::exp ((float) (-1.0 / (rate * 0.02)));
}

TEST (ChannelChain, SwitchingFlavourCrossfadesOverTwentyMilliseconds)
{
    constexpr std::size_t length = 12288;
    constexpr std::size_t switchAt = 4096;
    const Signal input = tarn::test::sine (length, 100.0, rate, 0.8f);

    // Runs the first 4096 samples in one mode and the rest in another on the same rig, so the
    // smoothing state carries across the switch; equal modes give the steady reference outputs.
    const auto runWithModes = [&] (float before, float after) {
        tarn::test::TarnRig rig (rate, 1);
        rig.set ("flavourAmount", 1.0f);
        rig.set ("flavourMode", before);
        Signal output = rig.runMono (Signal (input.begin(), input.begin() + switchAt));
        rig.set ("flavourMode", after);
        const Signal rest = rig.runMono (Signal (input.begin() + switchAt, input.end()));
        output.insert (output.end(), rest.begin(), rest.end());
        return output;
    };

    const Signal saturation = runWithModes (1.0f, 1.0f);
    const Signal phaseShift = runWithModes (4.0f, 4.0f);

    // Both directions: a flavour fading in must sound as if it had run all along.
    for (const bool towardsPhaseShift : { true, false })
    {
        SCOPED_TRACE (towardsPhaseShift ? "Saturation to Phase Shift" : "Phase Shift to Saturation");
        const Signal& from = towardsPhaseShift ? saturation : phaseShift;
        const Signal& to = towardsPhaseShift ? phaseShift : saturation;
        const Signal switched = towardsPhaseShift ? runWithModes (1.0f, 4.0f) : runWithModes (4.0f, 1.0f);

        // The switched output is the two steady outputs mixed by the smoothed one-hot weights.
        const double keep = 1.0 - (double) smoothingCoefficient();

        for (std::size_t n = 0; n < length; ++n)
        {
            // The exponent is 1 at the switch sample itself, so the weight moves on the very first
            // sample after the change; 960 samples later the old flavour keeps about e⁻¹ ≈ 37%.
            const double fromWeight = n < switchAt ? 1.0 : std::pow (keep, (double) (n - switchAt + 1));
            ASSERT_NEAR (switched[n], fromWeight * from[n] + (1.0 - fromWeight) * to[n], 2e-5) << n;
        }

        // A hard switch would jump from one output to the other; the fade moves no further
        // than the outputs themselves do from one sample to the next.
        const auto step = [] (const Signal& s) { return std::fabs (s[switchAt] - s[switchAt - 1]); };
        // Guards that the comparison means something: the two steady outputs are more than 0.2
        // apart at the switch, the jump a hard switch would make.
        EXPECT_GT (std::fabs (to[switchAt] - from[switchAt - 1]), 0.2f);
        EXPECT_LE (step (switched), std::max (step (from), step (to)) + 1e-3f);
    }
}

TEST (ChannelChain, TrimGlidesToItsGainAndOnlyTheSanitisingLimitsIt)
{
    constexpr std::size_t switchAt = 4096;
    tarn::test::TarnRig rig (rate, 1);
    Signal output = rig.runMono (Signal (switchAt, 0.25f));
    rig.set ("outputTrim", 12.0f);
    const Signal rest = rig.runMono (Signal (8192, 0.25f));
    output.insert (output.end(), rest.begin(), rest.end());

    // +12 dB is 10^0.6 ≈ 3.981; the gain glides from 1 toward it with the same one-pole smoothing
    // as the flavour weights.
    const double target = std::pow (10.0, 0.6);
    const double keep = 1.0 - (double) smoothingCoefficient();

    for (std::size_t n = 2000; n < output.size(); ++n)
    {
        const double gain = n < switchAt ? 1.0 : target + (1.0 - target) * std::pow (keep, (double) (n - switchAt + 1));
        ASSERT_NEAR (output[n], 0.25 * gain, 2e-6) << n;
    }

    // After 8192 samples keep^8193 ≈ 0.0002, so the gain is within about 0.0006 of its target and
    // the output within 0.001 of 0.995.
    EXPECT_NEAR (output.back(), 0.25 * 3.98, 0.001);

    tarn::test::TarnRig loud (rate, 1);
    loud.set ("outputTrim", 12.0f);
    // 10 at +12 dB would be about 39.8; a final sample of exactly 32 shows the sanitising clamp,
    // not the trim, sets the ceiling.
    EXPECT_EQ (loud.runMono (Signal (4000, 10.0f)).back(), 32.0f);
}

TEST (ChannelChain, LowCutFadesOutWithoutAJumpAndThenPassesExactly)
{
    // Just over one second at 48 kHz, long enough for the fourth-order high-pass at 300 Hz to
    // remove the constant 0.5.
    constexpr std::size_t switchAt = 48128;
    tarn::test::TarnRig rig (rate, 1);
    rig.set ("lowCut", 300.0f);
    Signal output = rig.runMono (Signal (switchAt, 0.5f));

    // Settled, the fourth-order high-pass removes the constant input.
    EXPECT_LT (std::fabs (output.back()), 1e-4f);

    rig.set ("lowCut", 0.0f);
    const Signal rest = rig.runMono (Signal (24000, 0.5f));
    output.insert (output.end(), rest.begin(), rest.end());

    double maximumStep = 0.0;

    for (std::size_t n = switchAt - 100; n < output.size(); ++n)
        maximumStep = std::max (maximumStep, (double) std::fabs (output[n] - output[n - 1]));

    // A largest step under 0.01 from just before the switch shows no jump; 10 samples in the
    // output is still under 0.05 and by 2000 samples above 0.4, so the dry signal returns
    // gradually with the blend.
    EXPECT_LT (maximumStep, 0.01);
    EXPECT_LT (output[switchAt + 10], 0.05f);
    EXPECT_GT (output[switchAt + 2000], 0.4f);

    // Once the blend has reached 0 the chain is transparent again.
    EXPECT_NEAR (output.back(), 0.5f, 1e-6f);
}

} // namespace
