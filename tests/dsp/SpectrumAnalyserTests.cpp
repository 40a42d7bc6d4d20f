/*
 * Checks the 256-band spectrum analyser and the engine's two-channel spectra seen through the
 * TarnRig snapshot. push takes one sample and returns true when a frame completes: the first frame
 * comes after 4096 samples and each later one after another 512, and the same cadence follows a
 * reset. The direct cases cover amplitude calibration, the warped band scale whose top is the
 * lower of 20 kHz and half the rate, silence and an analyser that was never prepared. The engine
 * cases check that both channels are normalised against one shared reference, that the snapshot
 * refreshes on the same cadence, and how a mono instance fills the field curves.
 */
#include "SpectrumAnalyser.h"
#include "TarnRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using orvane::dsp::products::tarn::SpectrumAnalyser;
using tarn::test::Signal;

// The band whose centre lies nearest the frequency on the band scale
// f(u) = 90 * ((1 + top / 90)^u - 1), u = i / 255, top = min(rate / 2, 20 kHz).
int expectedBand (double frequency, double sampleRate)
{
    const double top = std::min (sampleRate / 2.0, 20000.0);
    // Solves the band scale for u and rounds 255u. For 1000 Hz at 48 kHz, top = 20000,
    // log1p(11.11) / log1p(222.2) ≈ 2.494 / 5.408 ≈ 0.461, and 255 * 0.461 ≈ 117.6 rounds to band
    // 118.
    return (int) std::lround (255.0 * std::log1p (frequency / 90.0) / std::log1p (top / 90.0));
}

int loudestBand (const float* bands)
{
    // max_element returns the first of equal maxima, so ties resolve to the lowest band.
    return (int) (std::max_element (bands, bands + SpectrumAnalyser::bandCount) - bands);
}

Signal tone (std::size_t length, double frequency, double sampleRate, float amplitude)
{
    // At or above half the rate, such as 16 kHz at 32 kHz where 2f equals the rate, the tone is
    // the alternating ±amplitude sequence at exactly the Nyquist frequency.
    if (frequency * 2.0 < sampleRate)
        return tarn::test::sine (length, frequency, sampleRate, amplitude);

    Signal alternating (length);

    for (std::size_t n = 0; n < length; ++n)
        alternating[n] = n % 2 == 0 ? amplitude : -amplitude;

    return alternating;
}

// Both passes, with a reset between them, must give frames at exactly these sample counts. The
// next frame would be at 6144, which lies beyond the 6000 samples pushed.
TEST (SpectrumAnalyser, TakesTheFirstFrameAfter4096SamplesAndThenEvery512)
{
    SpectrumAnalyser analyser;
    analyser.prepare (48000.0);

    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<int> frames;

        for (int n = 1; n <= 6000; ++n)
            if (analyser.push (0.1f))
                frames.push_back (n);

        EXPECT_EQ (frames, (std::vector<int> { 4096, 4608, 5120, 5632 }));
        analyser.reset();
    }
}

TEST (SpectrumAnalyser, ASineAtABinCentreReadsItsAmplitude)
{
    SpectrumAnalyser analyser;
    analyser.prepare (48000.0);

    // Bin 100 of 4096 points.
    const Signal input = tarn::test::sine (4096, 100.0 * 48000.0 / 4096.0, 48000.0, 0.5f);
    // Holds the result of the last push only: sample 4096 must complete the first frame. A
    // bin-centred sine of amplitude 0.5 must then read 0.5 within 1e-3 in its loudest band.
    bool completed = false;

    for (float x : input)
        completed = analyser.push (x);

    ASSERT_TRUE (completed);
    EXPECT_NEAR (*std::max_element (analyser.bands(), analyser.bands() + 256), 0.5f, 1e-3f);
}

TEST (SpectrumAnalyser, BandsFollowTheWarpedScaleUpToTheTopFrequency)
{
    struct Case
    {
        double sampleRate;
        double frequency;
        int band;
    };

    // Low bands are narrower than a bin and interpolate between bins: a tone there sits on a
    // bin centre so that one band is clearly the loudest. The top band is 20 kHz unless half
    // the rate is lower.
    constexpr double lowBinWidth = 48000.0 / 4096.0;
    // At 32 kHz the top is 16 kHz, so a 16 kHz tone belongs in band 255; at 44.1 kHz half the rate
    // exceeds 20 kHz, so the top stays 20 kHz. Nine bin widths is about 105.5 Hz.
    const Case cases[] = {
        { 48000.0, 1000.0, expectedBand (1000.0, 48000.0) },
        { 44100.0, 1000.0, expectedBand (1000.0, 44100.0) },
        { 32000.0, 1000.0, expectedBand (1000.0, 32000.0) },
        { 96000.0, 1000.0, expectedBand (1000.0, 96000.0) },
        { 48000.0, 9 * lowBinWidth, expectedBand (9 * lowBinWidth, 48000.0) },
        { 48000.0, 10000.0, expectedBand (10000.0, 48000.0) },
        { 48000.0, 20000.0, 255 },
        { 44100.0, 20000.0, 255 },
        { 32000.0, 16000.0, 255 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz rate, " << c.frequency << " Hz tone");
        SpectrumAnalyser analyser;
        analyser.prepare (c.sampleRate);

        for (float x : tone (4096, c.frequency, c.sampleRate, 0.5f))
            analyser.push (x);

        // The loudest band may miss the expected band by one, but it must read above 0.3 for a
        // 0.5-amplitude tone.
        EXPECT_NEAR (loudestBand (analyser.bands()), c.band, 1);
        EXPECT_GT (analyser.bands()[loudestBand (analyser.bands())], 0.3f);
    }
}

TEST (SpectrumAnalyser, SilenceGivesZeroBands)
{
    SpectrumAnalyser analyser;
    analyser.prepare (44100.0);

    for (int n = 0; n < 5000; ++n)
        analyser.push (0.0f);

    // Silence must give bands of exactly zero, not only small values.
    EXPECT_TRUE (std::all_of (analyser.bands(), analyser.bands() + 256, [] (float v) { return v == 0.0f; }));
}

TEST (SpectrumAnalyser, AnUnpreparedAnalyserCompletesNoFrame)
{
    SpectrumAnalyser analyser;

    // Without prepare, push never reports a frame, even past the 4096 samples a prepared analyser
    // needs.
    for (int n = 0; n < 5000; ++n)
        ASSERT_FALSE (analyser.push (0.5f));
}

// The engine's copy into the snapshot, with the common normalisation.

struct LevelCase
{
    // Sine amplitudes per channel, then the expected loudest band per channel. In every case the
    // peak equals that channel's amplitude divided by the louder channel's, so {1, 0.5} expects 1
    // and 0.5, and {0.5, 0.5} expects 1 and 1.
    float left;
    float right;
    float leftPeak;
    float rightPeak;
};

TEST (EngineSpectra, ShareOneReferenceSoTheChannelLevelsStayVisible)
{
    const LevelCase cases[] = {
        { 1.0f, 0.0f, 1.0f, 0.0f },
        { 0.5f, 0.5f, 1.0f, 1.0f },
        { 1.0f, 0.5f, 1.0f, 0.5f },
        { 0.25f, 1.0f, 0.25f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.left << " / " << c.right);
        // A new rig for each case, so no earlier frame takes part in the shared reference. 9000
        // samples is more than the 4096 needed for the first frame.
        tarn::test::TarnRig rig (48000.0, 2);
        const Signal sine = tarn::test::sine (9000, 1000.0, 48000.0, 1.0f);
        rig.run ({ tarn::test::scaled (sine, c.left), tarn::test::scaled (sine, c.right) });
        const auto snapshot = rig.snapshot();

        ASSERT_TRUE (snapshot.analyserValid);
        const float* loudest = c.left >= c.right ? snapshot.analyserLeft : snapshot.analyserRight;
        EXPECT_NEAR (loudestBand (loudest), expectedBand (1000.0, 48000.0), 1);
        EXPECT_NEAR (*std::max_element (snapshot.analyserLeft, snapshot.analyserLeft + 256), c.leftPeak, 2e-3f);
        EXPECT_NEAR (*std::max_element (snapshot.analyserRight, snapshot.analyserRight + 256), c.rightPeak, 2e-3f);
    }
}

TEST (EngineSpectra, FirstArriveAfter4096SamplesThenRefreshEvery512)
{
    tarn::test::TarnRig rig (48000.0, 2, 256);

    // The right channel grows louder, so every new frame changes the normalised spectra.
    Signal left = tarn::test::sine (8192, 1000.0, 48000.0, 0.5f);
    Signal right = left;

    // The right channel's gain ramps from 0.1 towards 0.9 over the 8192 samples, so each frame's
    // right peak differs from the one before.
    for (std::size_t n = 0; n < right.size(); ++n)
        right[n] *= 0.1f + 0.8f * (float) n / (float) right.size();

    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass);
        std::vector<int> refreshedAfterBlocks;
        // No real peak equals -1, so the first valid snapshot always counts as a refresh.
        float previousRight = -1.0f;

        for (int b = 0; b < 32; ++b)
        {
            rig.run ({ Signal (left.begin() + b * 256, left.begin() + (b + 1) * 256),
                       Signal (right.begin() + b * 256, right.begin() + (b + 1) * 256) });
            const auto snapshot = rig.snapshot();

            if (! snapshot.analyserValid)
                continue;

            const float rightPeak = *std::max_element (snapshot.analyserRight, snapshot.analyserRight + 256);

            // A change in the right peak marks a new frame: block 15 ends at sample 4096, then
            // every second block adds the 512 samples of another frame.
            if (rightPeak != previousRight)
                refreshedAfterBlocks.push_back (b);

            previousRight = rightPeak;
        }

        // Block b ends with sample 256 * (b + 1).
        EXPECT_EQ (refreshedAfterBlocks, (std::vector<int> { 15, 17, 19, 21, 23, 25, 27, 29, 31 }));

        // After an engine reset the snapshot must report no valid spectra, and the second pass
        // must see the same cadence from the start.
        rig.engine->reset();
        EXPECT_FALSE (rig.snapshot().analyserValid);
    }
}

TEST (EngineSpectra, AMonoInstanceMirrorsItsSpectrumIntoTheFieldCurves)
{
    // Setting "tarn" to 1 shows that even at a full control setting a single channel forms no pair
    // to shape.
    tarn::test::TarnRig rig (48000.0, 1);
    rig.set ("tarn", 1.0f);
    rig.runMono (tarn::test::sine (6000, 3000.0, 48000.0, 0.5f));
    const auto snapshot = rig.snapshot();

    ASSERT_TRUE (snapshot.analyserValid);
    ASSERT_TRUE (snapshot.fieldCurvesValid);
    EXPECT_NEAR (loudestBand (snapshot.analyserLeft), expectedBand (3000.0, 48000.0), 1);

    for (int k = 0; k < 256; ++k)
    {
        // The right spectrum stays zero, and both field curves must copy the left spectrum
        // exactly.
        ASSERT_EQ (snapshot.analyserRight[k], 0.0f) << k;
        ASSERT_EQ (snapshot.fieldCurveBefore[k], snapshot.analyserLeft[k]) << k;
        ASSERT_EQ (snapshot.fieldCurveAfter[k], snapshot.analyserLeft[k]) << k;
    }

    // No pair: no coarse curves and no width.
    EXPECT_TRUE (std::all_of (std::begin (snapshot.coarseCurveAfter), std::end (snapshot.coarseCurveAfter), [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (snapshot.fieldWidth, 0.0f);
}

} // namespace
