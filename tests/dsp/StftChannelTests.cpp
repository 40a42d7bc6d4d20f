/*
 * Checks a one-sample-in, one-sample-out STFT channel whose writeSample can take a callback that
 * edits each frame's 1024-bin spectrum between analysis and synthesis. Frames of 1024 samples fall
 * due at sample 1023 and then every 256 samples. The output is the input delayed by 1024 samples,
 * faded in while the window sums still cover only part of the overlap. reset must return the
 * channel to the state just after prepare, and a channel that was never prepared outputs silence.
 */
#include "StftChannel.h"
#include "TarnRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using orvane::dsp::products::tarn::StftChannel;
using tarn::test::Signal;

// Runs without a callback, so each frame is resynthesised unchanged.
Signal runChannel (StftChannel& channel, const Signal& input)
{
    Signal output (input.size());

    for (std::size_t n = 0; n < input.size(); ++n)
        output[n] = channel.writeSample (input[n]);

    return output;
}

// Analysis window x synthesis window x overlap-add scale summed over the frames that hold
// input sample t0: frames are taken at samples 1023, 1279, ... and cover the last 1024.
double impulseWeight (std::size_t t0)
{
    // Hann window over 1024 points; its squares summed over four frames 256 apart total 1.5, which
    // is the divisor below.
    const auto hann = [] (std::size_t j) { return 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) j / 1024.0); };
    double squareSum = 0.0;

    // Visits the frames ending at 1023, 1279, ... that hold t0, where t0 sits at index t0 + 1023 -
    // frameEnd. For t0 = 512, the frame ending at 1023 gives hann(512)² = 1, the one ending at
    // 1279 gives hann(256)² = 0.25 and the one ending at 1535 gives 0, so the weight is 1.25 / 1.5
    // = 5/6.
    for (std::size_t frameEnd = 1023; frameEnd < t0 + 1024; frameEnd += 256)
        if (frameEnd >= t0)
            squareSum += hann (t0 + 1023 - frameEnd) * hann (t0 + 1023 - frameEnd);

    return squareSum / 1.5;
}

TEST (StftChannel, ImpulsesLeaveAfterExactly1024SamplesFadedInByThePartialWindowSums)
{
    struct Case
    {
        std::size_t position;
        double weight;
    };

    // The weights of the quarter points follow from the window: 0, 1/6, 5/6, then 1.
    const Case cases[] = { { 0, 0.0 }, { 100, impulseWeight (100) }, { 256, 1.0 / 6.0 }, { 512, 5.0 / 6.0 }, { 700, impulseWeight (700) }, { 768, 1.0 }, { 1000, 1.0 }, { 3001, 1.0 } };

    StftChannel channel;
    channel.prepare();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        channel.reset();
        Signal input (4600, 0.0f);
        input[c.position] = 1.0f;
        const Signal output = runChannel (channel, input);

        for (std::size_t n = 0; n < output.size(); ++n)
        {
            // Exactly one nonzero output is allowed, 1024 samples after the impulse; every other
            // sample must be zero within 2e-6.
            const double expected = n == c.position + 1024 ? c.weight : 0.0;
            ASSERT_NEAR (output[n], expected, 2e-6) << "output index " << n;
        }
    }
}

TEST (StftChannel, OutputIsSilentForAFrameThenTheInputDelayed)
{
    StftChannel channel;
    channel.prepare();
    const Signal input = tarn::test::noise (8000, 3);
    const Signal output = runChannel (channel, input);

    // The first latency samples must be exactly zero.
    for (std::size_t n = 0; n < tarn::test::latency; ++n)
        ASSERT_EQ (output[n], 0.0f) << n;

    // Between 1024 and 1792 the input is still fading in.
    const Signal expected = tarn::test::delayed (input, tarn::test::latency);
    // Samples 1024 to 1792 must still differ from the delayed input by more than 0.01, while
    // everything from fullyOverlapped on must match within 2e-6.
    EXPECT_GT (tarn::test::maximumDifference (output, expected, 1024, 1792), 0.01f);
    EXPECT_LT (tarn::test::maximumDifference (output, expected, tarn::test::fullyOverlapped, output.size()), 2e-6f);
}

TEST (StftChannel, FramesFallDueAtTheFrameLengthAndThenEveryHop)
{
    StftChannel channel;
    channel.prepare();

    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass);
        std::vector<std::size_t> frameSamples;

        for (std::size_t n = 0; n < 2100; ++n)
            channel.writeSample (0.25f, [&] (std::vector<std::complex<float>>& spectrum) noexcept {
                EXPECT_EQ (spectrum.size(), 1024u);
                frameSamples.push_back (n);
            });

        // The callback sees a 1024-bin spectrum at samples 1023 and then every 256. The next frame
        // would fall at 2303, past the 2100 samples written.
        EXPECT_EQ (frameSamples, (std::vector<std::size_t> { 1023, 1279, 1535, 1791, 2047 }));

        // Reset starts the fill of the first frame again.
        channel.reset();
    }
}

TEST (StftChannel, TheFrameStepShapesTheOutput)
{
    StftChannel channel;
    channel.prepare();
    const Signal input = tarn::test::noise (6000, 4);
    Signal output (input.size());

    // Halving every bin between analysis and synthesis halves the delayed output.
    for (std::size_t n = 0; n < input.size(); ++n)
        output[n] = channel.writeSample (input[n], [] (std::vector<std::complex<float>>& spectrum) noexcept {
            // Halving every bin halves the output, because analysis and synthesis are linear.
            for (auto& bin : spectrum)
                bin *= 0.5f;
        });

    const Signal expected = tarn::test::scaled (tarn::test::delayed (input, tarn::test::latency), 0.5f);
    EXPECT_LT (tarn::test::maximumDifference (output, expected, tarn::test::fullyOverlapped, output.size()), 2e-6f);
}

TEST (StftChannel, ResetReturnsToTheJustPreparedState)
{
    StftChannel fresh;
    fresh.prepare();
    StftChannel used;
    used.prepare();
    runChannel (used, tarn::test::noise (3333, 5));
    used.reset();

    const Signal input = tarn::test::noise (4000, 6);
    // A channel that has processed other noise and then been reset must match a fresh one exactly,
    // sample for sample.
    EXPECT_EQ (runChannel (used, input), runChannel (fresh, input));
}

TEST (StftChannel, AnUnpreparedChannelIsSilent)
{
    StftChannel channel;
    EXPECT_EQ (channel.writeSample (1.0f), 0.0f);
}

} // namespace
