/*
 * Checks the Tarn engine's mid/side field shaping and its behaviour towards the host.
 * processFieldFrame is compared with a closed form: side bin k is scaled by g = clamp(1 + a *
 * c(k), 0, 2), where c depends on the bin's frequency relative to 1800 Hz, and the frame also
 * yields before and after magnitude curves and a width value. Whole-engine runs through TarnRig
 * then cover side sines, pure mid, the neutral flavour setting, the stereo-field flavour, the
 * glide of the field amount after a reset and the decay of the width meter. The remaining cases
 * cover latency, odd and surplus channels, in-place buffers, blocks without outputs, non-finite
 * samples and rates, re-preparation, and a process path that must allocate nothing.
 */
#include "AllocationCounter.h"
#include "TarnRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

namespace
{

using namespace orvane::dsp::products::tarn;
using tarn::test::Channels;
using tarn::test::Signal;
using tarn::test::TarnRig;

// c(k) for bin k: r = (k * rate / 1024) / 1800 Hz, c = (r^2 - 1) / (r^2 + 1).
double contourAt (double bin, double sampleRate)
{
    // c is -1 at 0 Hz, 0 at 1800 Hz and approaches +1 above. At 48 kHz, bin 38 is 1781.25 Hz, so r
    // ≈ 0.990 and c ≈ -0.0105.
    const double r = bin * sampleRate / 1024.0 / 1800.0;
    return (r * r - 1.0) / (r * r + 1.0);
}

double sideGain (int bin, double a, double sampleRate)
{
    // With a = 1, bin 0 gets g = 0 and loses its side entirely; with a = -1 it gets 2. The clamp
    // keeps g within [0, 2].
    return std::clamp (1.0 + a * contourAt (bin, sampleRate), 0.0, 2.0);
}

Signal negated (Signal signal)
{
    // A signal paired with its negation sums to zero, which gives the pair side content and no
    // mid.
    return tarn::test::scaled (std::move (signal), -1.0f);
}

TEST (FieldShaping, ScalesEverySideBinByTheContourOfItsSampleRate)
{
    std::mt19937 random (21);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (double sampleRate : { 44100.0, 96000.0 })
    {
        TarnRig rig (sampleRate, 2);

        // These values go straight to processFieldFrame as a, without passing through the tarn
        // control.
        for (float a : { 1.0f, -1.0f, 0.4f, 0.0f })
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, a = " << a);
            SpectrumPair pair;
            std::vector<std::complex<float>> side (1024);

            for (auto& bin : pair.midSpectrum)
                bin = { value (random), value (random) };

            for (auto& bin : side)
                bin = { value (random), value (random) };

            const auto original = side;
            const float width = rig.tarn().processFieldFrame (side, pair, a);

            double energy = 0.0, change = 0.0, maximumBefore = 0.0;

            // Covers the half spectrum from DC to bin 512, the Nyquist bin, inclusive.
            for (int k = 0; k <= 512; ++k)
            {
                const double g = sideGain (k, a, sampleRate);
                const std::complex<double> mid = pair.midSpectrum[k];
                const std::complex<double> s = original[(std::size_t) k];
                const std::complex<double> shaped = g * s;

                // Bins 0 and 512 are real after shaping; the rest mirror into the upper half.
                const std::complex<double> expected = (k == 0 || k == 512) ? std::complex<double> (shaped.real(), 0.0) : shaped;
                ASSERT_NEAR (side[(std::size_t) k].real(), expected.real(), 1e-5) << k;
                ASSERT_NEAR (side[(std::size_t) k].imag(), expected.imag(), 1e-5) << k;

                if (k > 0 && k < 512)
                {
                    ASSERT_EQ (side[1024 - (std::size_t) k], std::conj (side[(std::size_t) k])) << k;
                }

                const double before = (std::abs (mid + s) + std::abs (mid - s)) / 2.0;
                ASSERT_NEAR (pair.magnitudeBefore[k], before, 1e-5) << k;
                ASSERT_NEAR (pair.magnitudeAfter[k], (std::abs (mid + shaped) + std::abs (mid - shaped)) / 2.0, 1e-5) << k;
                maximumBefore = std::max (maximumBefore, before);
                energy += std::norm (mid) + std::norm (s);
                // The expected width is sqrt(Σ(g - 1)²|s|² / Σ(|m|² + |s|²)), capped at 1; with a
                // = 0 every g is 1, so the width is 0.
                change += (g - 1.0) * (g - 1.0) * std::norm (s);
            }

            EXPECT_NEAR (width, std::min (1.0, std::sqrt (change / energy)), 1e-5);

            // Curves: 256 points linear in frequency, both over the before-maximum, at most 1.
            EXPECT_NEAR (pair.curveBefore[0], pair.magnitudeBefore[0] / maximumBefore, 1e-5);
            EXPECT_NEAR (pair.curveBefore[255], pair.magnitudeBefore[512] / maximumBefore, 1e-5);
            EXPECT_NEAR (pair.curveAfter[255], std::min (1.0, pair.magnitudeAfter[512] / maximumBefore), 1e-5);
            EXPECT_LE (*std::max_element (std::begin (pair.curveAfter), std::end (pair.curveAfter)), 1.0f);
            EXPECT_TRUE (pair.ready);
        }
    }
}

TEST (FieldShaping, ResampledCurvesAreLinearInFrequency)
{
    float in[513];
    float out[256];

    // A straight line in k. Output point i lands at k = 512 i / 255, so i = 255 must give exactly
    // in[512] = 1537.
    for (int k = 0; k < 513; ++k)
        in[k] = 3.0f * (float) k + 1.0f;

    TarnEngine::resampleCurve (in, out);

    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (out[i], 3.0 * i * 512.0 / 255.0 + 1.0, 2e-3) << i;

    EXPECT_EQ (out[0], in[0]);
    EXPECT_EQ (out[255], in[512]);
}

// Through the whole engine: a side-only sine at the centre of bin k. Overlap-add of the
// Hann-windowed frames turns the three bins it covers into g(k) plus a third of the gain
// curve's second difference there (the first difference cancels over the four frames).
TEST (FieldShaping, SideSinesComeOutScaledByTheirBinsGain)
{
    for (double sampleRate : { 48000.0, 96000.0 })
    {
        for (float tarn : { 1.0f, 0.0f })
        {
            // tarn 1 gives a = 1 and tarn 0 gives a = -1.
            const double a = (tarn - 0.5) * 2.0;

            for (int bin : { 3, 20, 38, 100, 400 })
            {
                SCOPED_TRACE (testing::Message() << sampleRate << " Hz, tarn " << tarn << ", bin " << bin);
                TarnRig rig (sampleRate, 2);
                rig.set ("tarn", tarn);
                const double frequency = bin * sampleRate / 1024.0;
                // One second of settling, then 8192 samples are measured starting at sample rate.
                const Signal side = tarn::test::sine ((std::size_t) sampleRate + 8192, frequency, sampleRate, 0.25f);
                const Channels output = rig.run ({ side, negated (side) });

                const double g = sideGain (bin, a, sampleRate);
                const double curvature = (sideGain (bin + 1, a, sampleRate) + sideGain (bin - 1, a, sampleRate)) / 2.0 - g;
                // For gains of 0.2, 0.5 and 1.0 at bins k - 1, k and k + 1, the curvature is 0.6 -
                // 0.5 = 0.1, so the expected factor is 0.5 + 0.1 / 3 ≈ 0.533.
                const double expected = g + curvature / 3.0;
                const auto start = (std::size_t) sampleRate;

                // Both outputs must carry the same scaled amplitude, because the right input is
                // the left negated.
                EXPECT_NEAR (tarn::test::amplitudeAt (output[0], start, 8192, frequency, sampleRate) / 0.25, expected, 2e-4);
                EXPECT_NEAR (tarn::test::amplitudeAt (output[1], start, 8192, frequency, sampleRate) / 0.25, expected, 2e-4);
            }
        }
    }
}

TEST (FieldShaping, PureMidPassesUntouchedWhateverTheMainControl)
{
    const Signal mid = tarn::test::noise (12000, 8);

    for (float tarn : { 0.0f, 0.25f, 1.0f })
    {
        SCOPED_TRACE (tarn);
        TarnRig rig (48000.0, 2);
        rig.set ("tarn", tarn);
        // Identical channels are pure mid, so at every tarn setting the output must be the delayed
        // input, the width must be 0 and the curves must still be valid.
        const Channels output = rig.run ({ mid, mid });
        const Signal expected = tarn::test::delayed (mid, tarn::test::latency);

        EXPECT_LT (tarn::test::maximumDifference (output[0], expected, tarn::test::fullyOverlapped, mid.size()), 2e-6f);
        EXPECT_LT (tarn::test::maximumDifference (output[1], expected, tarn::test::fullyOverlapped, mid.size()), 2e-6f);
        EXPECT_EQ (rig.snapshot().fieldWidth, 0.0f);
        EXPECT_TRUE (rig.snapshot().fieldCurvesValid);
    }
}

TEST (FieldShaping, TheNeutralSettingLeavesTheFieldAloneWhateverOtherFlavour)
{
    const Signal left = tarn::test::noise (12000, 9);
    const Signal right = tarn::test::noise (12000, 10);

    // Mode 3, the stereo-field flavour, moves the field by itself (see the next test), so it is
    // not among these modes.
    for (float mode : { 0.0f, 1.0f, 2.0f, 4.0f })
    {
        SCOPED_TRACE (mode);
        const auto configure = [mode] (TarnRig& rig) {
            rig.set ("flavourMode", mode);
            rig.set ("flavourAmount", 0.7f);
        };

        TarnRig stereo (48000.0, 2);
        TarnRig monoLeft (48000.0, 1);
        TarnRig monoRight (48000.0, 1);
        configure (stereo);
        configure (monoLeft);
        configure (monoRight);

        // A mono instance is an unshaped delay through the same chain. Rounding differences of
        // the mid/side round trip stay at 1e-7, except where the saturator's difference quotient
        // magnifies them.
        const float tolerance = mode == 1.0f ? 2e-3f : 1e-5f;
        const Channels output = stereo.run ({ left, right });
        EXPECT_LT (tarn::test::maximumDifference (output[0], monoLeft.runMono (left), 0, left.size()), tolerance);
        EXPECT_LT (tarn::test::maximumDifference (output[1], monoRight.runMono (right), 0, right.size()), tolerance);
        EXPECT_EQ (stereo.snapshot().fieldWidth, 0.0f);
    }
}

TEST (FieldShaping, StereoFieldFlavourActsAsTheMainControlTurnedTowardsWide)
{
    struct Case
    {
        float tarn;
        float stereoFieldAmount;
        float equivalentTarn;
    };

    // a = amount * (1 - |t|) + t: strongest at the centre, nothing at either end.
    const Case cases[] = { { 0.5f, 1.0f, 1.0f }, { 0.5f, 0.5f, 0.75f }, { 1.0f, 1.0f, 1.0f }, { 0.0f, 1.0f, 0.0f }, { 0.25f, 1.0f, 0.5f }, { 0.75f, 0.5f, 0.875f } };

    const Signal left = tarn::test::noise (9000, 12);
    const Signal right = tarn::test::noise (9000, 13);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.tarn << " with " << c.stereoFieldAmount);
        TarnRig flavoured (48000.0, 2);
        flavoured.set ("tarn", c.tarn);
        flavoured.set ("flavourMode", 3.0f);
        flavoured.set ("flavourAmount", c.stereoFieldAmount);
        TarnRig plain (48000.0, 2);
        plain.set ("tarn", c.equivalentTarn);

        // The flavoured run must match the plain run exactly, not just closely.
        EXPECT_EQ (flavoured.run ({ left, right }), plain.run ({ left, right }));
    }
}

float smoothingCoefficient (double sampleRate)
{
    // One-pole coefficient with a 20 ms time constant; at 48 kHz it is 1 - e^(-1/960) ≈ 0.00104.
    return 1.0f - std::exp ((float) (-1.0 / (sampleRate * 0.02)));
}

TEST (FieldShaping, TheFieldAmountGlidesFromZeroAfterAReset)
{
    // A side-only signal with a constant part: at 0 Hz the side gain is 1 - a, and the field
    // curves (one pair, newest frame) carry after / before = 1 - a at their first point.
    Signal side = tarn::test::noise (4096, 14, 0.2f);

    for (auto& x : side)
        x += 0.3f;

    TarnRig rig (48000.0, 2, 256);
    rig.set ("tarn", 1.0f);

    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass);
        const double keep = 1.0 - (double) smoothingCoefficient (48000.0);

        for (std::size_t start = 0; start < side.size(); start += 256)
        {
            const Signal block (side.begin() + (long) start, side.begin() + (long) start + 256);
            rig.run ({ block, negated (block) });

            // Blocks ending before sample 1024 hold no frame yet; the block starting at 768 is the
            // first one checked.
            if (start + 256 < 1024)
                continue;

            // The frame of this block was taken at its last sample; the amount had then
            // taken one step per sample since the reset.
            const auto snapshot = rig.snapshot();
            // After N steps from zero the amount is 1 - keep^N. At N = 1024 and 48 kHz, keep^1024
            // = e^(-1024/960) ≈ 0.344, so the expected ratio is about 0.344.
            const double fieldAmount = 1.0 - std::pow (keep, (double) (start + 256));
            ASSERT_TRUE (snapshot.fieldCurvesValid);
            EXPECT_NEAR (snapshot.fieldCurveAfter[0] / snapshot.fieldCurveBefore[0], 1.0 - fieldAmount, 1e-4) << start;
        }

        // The second pass must glide up from zero again, which shows reset clears the smoothed
        // amount.
        rig.engine->reset();
    }
}

TEST (FieldShaping, WidthMeterHoldsItsPeakAndFallsWithAPointEighteenSecondTimeConstant)
{
    TarnRig rig (48000.0, 2, 512);
    rig.set ("tarn", 1.0f);
    const Signal side = tarn::test::noise (24000, 15);
    rig.run ({ side, negated (side) });
    const float loud = rig.snapshot().fieldWidth;
    EXPECT_GT (loud, 0.3f);
    EXPECT_LE (loud, 1.0f);

    // Silence: frames still hold signal for 1024 samples; after that every frame is empty
    // and the meter only decays.
    const Signal silence (512, 0.0f);
    rig.run ({ silence, silence });
    rig.run ({ silence, silence });
    rig.run ({ silence, silence });
    // Decay over one 512-sample block with a 0.18 s time constant: e^(-512/8640) ≈ 0.942.
    const float decay = std::exp (-512.0f / (48000.0f * 0.18f));

    float previous = rig.snapshot().fieldWidth;
    EXPECT_GT (previous, 0.0f);

    for (int b = 0; b < 20; ++b)
    {
        rig.run ({ silence, silence });
        const float now = rig.snapshot().fieldWidth;
        ASSERT_NEAR (now, previous * decay, 1e-6f * previous) << b;
        previous = now;
    }

    // A block of no samples leaves the meter where it is.
    rig.run ({ Signal(), Signal() });
    EXPECT_EQ (rig.snapshot().fieldWidth, previous);
    EXPECT_EQ (rig.snapshot().blockInputPeak, 0.0f);
}

TEST (TarnEngine, ReportsALatencyOf1024Samples)
{
    TarnEngine engine (describeTarnParameters());
    // The latency stays at 1024 before prepare and after preparing at 96 kHz, so it does not
    // depend on the rate.
    EXPECT_EQ (engine.getLatencySamples(), 1024);
    engine.prepare ({ 96000.0, 64, 2, 2 });
    EXPECT_EQ (engine.getLatencySamples(), 1024);
}

TEST (TarnEngine, AnOddChannelIsAnUnshapedDelayBesideItsPair)
{
    const Signal a = tarn::test::noise (9000, 16);
    const Signal b = tarn::test::noise (9000, 17);
    const Signal c = tarn::test::noise (9000, 18);

    TarnRig three (48000.0, 3);
    three.set ("tarn", 1.0f);
    const Channels output = three.run ({ a, b, c });

    TarnRig two (48000.0, 2);
    two.set ("tarn", 1.0f);
    const Channels pairOnly = two.run ({ a, b });

    // Channels 0 and 1 must match a two-channel run exactly and be shaped, differing from a plain
    // delay by more than 0.01. Channel 2 must be the plain delay.
    EXPECT_EQ (output[0], pairOnly[0]);
    EXPECT_EQ (output[1], pairOnly[1]);
    EXPECT_GT (tarn::test::maximumDifference (output[0], tarn::test::delayed (a, 1024), 2000, a.size()), 0.01f);
    EXPECT_LT (tarn::test::maximumDifference (output[2], tarn::test::delayed (c, 1024), tarn::test::fullyOverlapped, c.size()), 2e-6f);

    // A mono instance: the same unshaped delay.
    TarnRig mono (48000.0, 1);
    mono.set ("tarn", 1.0f);
    EXPECT_LT (tarn::test::maximumDifference (mono.runMono (c), tarn::test::delayed (c, 1024), tarn::test::fullyOverlapped, c.size()), 2e-6f);
}

TEST (TarnEngine, ChannelsPastTheLastInputReuseItEvenWhenProcessingInPlace)
{
    // One input, aliased with output 0, feeding three prepared outputs: the pair sees pure
    // mid, and channel 2 must get the input, not channel 0's freshly written output.
    TarnRig rig (48000.0, 3);
    const Signal input = tarn::test::noise (8192, 19);
    Signal first = input;
    // Filled with 9.0 so any output sample the engine fails to write shows up in the comparison.
    Signal second (input.size(), 9.0f);
    Signal third (input.size(), 9.0f);

    for (std::size_t start = 0; start < input.size(); start += 512)
    {
        float* outputs[] = { first.data() + start, second.data() + start, third.data() + start };
        // The single input aliases output 0, so channel 2 must take its input from it before
        // channel 0's output overwrites it.
        const float* inputs[] = { first.data() + start };
        orvane::dsp::ProcessBlock block;
        block.outputs = outputs;
        block.inputs = inputs;
        block.numInputChannels = 1;
        block.numOutputChannels = 3;
        block.numSamples = 512;
        rig.applyParameters();
        rig.engine->process (block);
    }

    const Signal expected = tarn::test::delayed (input, 1024);

    for (const Signal* output : { &first, &second, &third })
        EXPECT_LT (tarn::test::maximumDifference (*output, expected, tarn::test::fullyOverlapped, input.size()), 2e-6f);
}

TEST (TarnEngine, LeavesOutputsBeyondThePreparedChannelsAlone)
{
    TarnRig rig (48000.0, 2);
    // Four buffers for an engine prepared for two; the last two must keep their constant contents.
    Channels buffers { tarn::test::noise (512, 20), tarn::test::noise (512, 21), Signal (512, 0.3f), Signal (512, -0.7f) };
    std::vector<float*> pointers;

    for (auto& buffer : buffers)
        pointers.push_back (buffer.data());

    rig.processBlock (pointers, 512);
    EXPECT_EQ (buffers[2], Signal (512, 0.3f));
    EXPECT_EQ (buffers[3], Signal (512, -0.7f));
}

TEST (TarnEngine, ABlockWithoutOutputsFeedsSilenceAndLetsTheMeterFall)
{
    TarnRig rig (48000.0, 2);
    rig.set ("tarn", 1.0f);
    const Signal side = tarn::test::noise (6000, 22);
    rig.run ({ side, negated (side) });
    const float width = rig.snapshot().fieldWidth;
    ASSERT_GT (width, 0.0f);

    Signal loud (512, 0.9f);
    const float* inputs[] = { loud.data(), loud.data() };
    orvane::dsp::ProcessBlock block;
    block.inputs = inputs;
    block.numInputChannels = 2;
    // With no outputs, the loud input is not measured (peak 0) and the width decays by exactly one
    // 512-sample step, as it would over silence.
    block.numOutputChannels = 0;
    block.numSamples = 512;
    rig.engine->process (block);

    EXPECT_EQ (rig.snapshot().blockInputPeak, 0.0f);
    EXPECT_NEAR (rig.snapshot().fieldWidth, width * std::exp (-512.0f / (48000.0f * 0.18f)), 1e-6f);
}

TEST (TarnEngine, NonFiniteInputsAreSilenceAndLeaveNoTrace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Signal left = tarn::test::noise (12000, 23);
    Signal right = tarn::test::noise (12000, 24);
    Signal cleanLeft = left;
    Signal cleanRight = right;

    // Samples 5000 to 5039 are non-finite in the dirty run and zero in the clean one. The outputs
    // must match exactly, so non-finite samples count as zeros and leave no state behind.
    for (std::size_t n = 5000; n < 5040; ++n)
    {
        left[n] = n % 3 == 0 ? nan : (n % 3 == 1 ? inf : -inf);
        right[n] = nan;
        cleanLeft[n] = 0.0f;
        cleanRight[n] = 0.0f;
    }

    const auto configure = [] (TarnRig& rig) {
        rig.set ("tarn", 0.9f);
        rig.set ("body", 0.8f);
        rig.set ("flavourMode", 1.0f);
        rig.set ("flavourAmount", 0.6f);
        rig.set ("lowCut", 120.0f);
    };

    TarnRig dirty (48000.0, 2);
    TarnRig clean (48000.0, 2);
    configure (dirty);
    configure (clean);

    const Channels output = dirty.run ({ left, right });
    EXPECT_EQ (output, clean.run ({ cleanLeft, cleanRight }));
    EXPECT_TRUE (std::all_of (output[0].begin(), output[0].end(), [] (float x) { return std::isfinite (x); }));
}

TEST (TarnEngine, ARateThatIsNotFiniteRunsAsTheLowestRate)
{
    const Signal left = tarn::test::noise (6000, 25);
    const Signal right = tarn::test::noise (6000, 26);

    const auto runAt = [&] (double sampleRate) {
        TarnRig rig (sampleRate, 2);
        rig.set ("tarn", 0.8f);
        rig.set ("body", 1.0f);
        rig.set ("flavourMode", 2.0f);
        rig.set ("flavourAmount", 1.0f);
        rig.set ("lowCut", 200.0f);
        return rig.run ({ left, right });
    };

    const Channels lowest = runAt (8000.0);
    ASSERT_TRUE (std::all_of (lowest[0].begin(), lowest[0].end(), [] (float x) { return std::isfinite (x); }));

    // An infinite, NaN, zero or negative rate must give output identical to preparing at 8000 Hz.
    for (double rate : { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.0, -44100.0 })
        EXPECT_EQ (runAt (rate), lowest) << rate;
}

TEST (TarnEngine, RepreparingStartsAfresh)
{
    const Signal left = tarn::test::noise (6000, 27);
    const Signal right = tarn::test::noise (6000, 28);

    TarnRig fresh (48000.0, 2);
    fresh.set ("tarn", 0.1f);
    const Channels expected = fresh.run ({ left, right });

    TarnRig reused (96000.0, 1);
    reused.set ("tarn", 0.1f);
    reused.runMono (tarn::test::noise (5000, 29));
    // Preparing from 96 kHz mono to 48 kHz stereo and then resetting must give output identical to
    // a fresh 48 kHz rig.
    reused.engine->prepare ({ 48000.0, 512, 2, 2 });
    reused.engine->reset();
    EXPECT_EQ (reused.run ({ left, right }), expected);
}

TEST (TarnEngine, TheAudioPathAllocatesNothing)
{
    auto engine = std::make_unique<TarnEngine> (describeTarnParameters());
    const auto descriptors = describeTarnParameters();
    engine->prepare ({ 48000.0, 512, 2, 2 });
    engine->reset();

    Signal left = tarn::test::noise (512, 30);
    Signal right = tarn::test::noise (512, 31);
    float* channels[] = { left.data(), right.data() };
    orvane::dsp::ProcessBlock block;
    block.outputs = channels;
    block.inputs = channels;
    block.numInputChannels = 2;
    block.numOutputChannels = 2;
    block.numSamples = 512;

    // Counting starts only after prepare and reset, so only setParameter, process and getSnapshot
    // are measured.
    tarn::test::ScopedAllocationCounter counter;

    for (int b = 0; b < 40; ++b)
    {
        // Every parameter moves, the flavour steps through its modes, the low cut turns on
        // and off, so every smoothing and coefficient path runs.
        for (const auto& descriptor : descriptors)
        {
            // The position cycles through 0, 0.25, 0.5, 0.75 and 1 across blocks, offset by the
            // length of each id so the parameters do not all move in step.
            const float position = (float) ((b + (int) descriptor.id.size()) % 5) / 4.0f;
            engine->setParameter (descriptor.id.c_str(), descriptor.minimum + position * (descriptor.maximum - descriptor.minimum));
        }

        engine->process (block);
    }

    (void) engine->getSnapshot();
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_TRUE (engine->getSnapshot().analyserValid);
}

} // namespace
