#include "SimdLevel.h"
#include "TarnRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

using orvane::dsp::SimdLevel;
using tarn::test::Channels;
using tarn::test::TarnRig;

// Chooses a build of the kernels for the duration of a test.
class ScopedSimdLevel
{
public:
    explicit ScopedSimdLevel (SimdLevel level) { orvane::dsp::setActiveSimdLevel (level); }
    ~ScopedSimdLevel() { orvane::dsp::setActiveSimdLevel (orvane::dsp::supportedSimdLevel()); }
};

struct Rendering
{
    Channels outputs;
    std::vector<orvane::dsp::AnalysisSnapshot> snapshots;
};

// A fixed stereo signal (noise, a sine, a silent stretch) through an engine whose parameters
// move every few blocks: every flavour (the saturator only when asked), the low cut on and off, body, trim and the main
// control, so smoothing, crossfades, the field shaping and the analysers all run. Block sizes
// vary so frames fall at every position within a block.
Rendering render (SimdLevel level, int32_t channelCount, bool withSaturation)
{
    const ScopedSimdLevel chosen (level);
    constexpr std::size_t length = 48000;
    TarnRig rig (48000.0, channelCount, 512);
    Channels signals;

    for (int32_t c = 0; c < channelCount; ++c)
    {
        auto signal = tarn::test::noise (length, 40 + (unsigned) c, 0.8f);
        const auto tone = tarn::test::sine (length, 220.0 * (c + 1), 48000.0, 0.5f);

        for (std::size_t n = 0; n < length; ++n)
            signal[n] = (n / 6000) % 4 == 3 ? 0.0f : signal[n] + tone[n];

        signals.push_back (std::move (signal));
    }

    Rendering rendering;
    const int32_t blockSizes[] = { 512, 1, 37, 256, 511, 64, 500 };
    std::size_t start = 0;

    for (int block = 0; start < length; ++block)
    {
        const int step = block / 6;
        rig.set ("tarn", (float) (step % 5) / 4.0f);
        const int modes[] = { 0, 2, 3, 4, 1 };
        rig.set ("flavourMode", (float) modes[step % (withSaturation ? 5 : 4)]);
        rig.set ("flavourAmount", (float) ((step + 2) % 4) / 3.0f);
        rig.set ("body", step % 3 == 0 ? 0.0f : 0.8f);
        rig.set ("bodyFrequency", 80.0f + 40.0f * (float) (step % 7));
        rig.set ("bodyDecay", step % 2 == 0 ? 0.05f : 0.6f);
        rig.set ("lowCut", step % 4 < 2 ? 0.0f : 30.0f * (float) (step % 9));
        rig.set ("outputTrim", (float) (step % 3) * 4.0f - 4.0f);

        const auto count = (int32_t) std::min<std::size_t> ((std::size_t) blockSizes[block % 7], length - start);
        std::vector<float*> pointers;

        for (auto& signal : signals)
            pointers.push_back (signal.data() + start);

        rig.processBlock (pointers, count);
        rendering.snapshots.push_back (rig.snapshot());
        start += (std::size_t) count;
    }

    rendering.outputs = std::move (signals);
    return rendering;
}

// The snapshot fields the engine writes; timing fields differ from run to run.
void expectSameAnalysis (const orvane::dsp::AnalysisSnapshot& a, const orvane::dsp::AnalysisSnapshot& b)
{
    EXPECT_EQ (std::memcmp (a.analyserLeft, b.analyserLeft, sizeof (a.analyserLeft)), 0);
    EXPECT_EQ (std::memcmp (a.analyserRight, b.analyserRight, sizeof (a.analyserRight)), 0);
    EXPECT_EQ (std::memcmp (a.fieldCurveBefore, b.fieldCurveBefore, sizeof (a.fieldCurveBefore)), 0);
    EXPECT_EQ (std::memcmp (a.fieldCurveAfter, b.fieldCurveAfter, sizeof (a.fieldCurveAfter)), 0);
    EXPECT_EQ (std::memcmp (&a.fieldWidth, &b.fieldWidth, sizeof (a.fieldWidth)), 0);
    EXPECT_EQ (a.analyserValid, b.analyserValid);
    EXPECT_EQ (a.fieldCurvesValid, b.fieldCurvesValid);
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

class VectorisedPath : public ::testing::TestWithParam<int32_t>
{
protected:
    static std::vector<SimdLevel> vectorisedLevels()
    {
        std::vector<SimdLevel> levels;

        for (auto level : { SimdLevel::baseline, SimdLevel::avx2, SimdLevel::avx512 })
            if ((int) level <= (int) orvane::dsp::supportedSimdLevel())
                levels.push_back (level);

        return levels;
    }
};

// The vectorised builds change only how many operations run at once, never which: with the
// saturator silent (the only user of vectorised maths functions) the output is the plain
// build's, bit for bit, and so is everything the display reads.
TEST_P (VectorisedPath, RendersBitIdenticallyToThePlainPath)
{
    const int32_t channelCount = GetParam();
    const Rendering plain = render (SimdLevel::plain, channelCount, false);

    for (auto level : vectorisedLevels())
    {
        SCOPED_TRACE (::testing::Message() << "level " << (int) level);
        const Rendering vectorised = render (level, channelCount, false);

        for (std::size_t c = 0; c < plain.outputs.size(); ++c)
            for (std::size_t n = 0; n < plain.outputs[c].size(); ++n)
                ASSERT_TRUE (sameBits (plain.outputs[c][n], vectorised.outputs[c][n]))
                    << "channel " << c << " sample " << n << ": " << plain.outputs[c][n] << " against " << vectorised.outputs[c][n];

        ASSERT_EQ (plain.snapshots.size(), vectorised.snapshots.size());

        for (std::size_t b = 0; b < plain.snapshots.size(); ++b)
        {
            SCOPED_TRACE (::testing::Message() << "block " << b);
            expectSameAnalysis (plain.snapshots[b], vectorised.snapshots[b]);
        }
    }
}

// With the saturator heard, the build that keeps the maths library is still bit-identical;
// the AVX builds, which use the vectorised expf and log1pf, differ only by what a 1-ulp
// difference in a log-cosh value makes of the anti-aliased difference quotient.
TEST_P (VectorisedPath, WithTheSaturatorOnlyTheMathsFunctionsMakeADifference)
{
    const int32_t channelCount = GetParam();
    const Rendering plain = render (SimdLevel::plain, channelCount, true);

    for (auto level : vectorisedLevels())
    {
        SCOPED_TRACE (::testing::Message() << "level " << (int) level);
        const Rendering vectorised = render (level, channelCount, true);
        float largest = 0.0f;
        std::size_t differing = 0;

        for (std::size_t c = 0; c < plain.outputs.size(); ++c)
        {
            for (std::size_t n = 0; n < plain.outputs[c].size(); ++n)
            {
                const float a = plain.outputs[c][n], b = vectorised.outputs[c][n];
                differing += sameBits (a, b) ? 0 : 1;
                largest = std::max (largest, std::fabs (a - b));
            }
        }

        if (level == SimdLevel::baseline || channelCount < 2)
            EXPECT_EQ (differing, 0u);
        else
            EXPECT_LT (largest, 1.0e-4f);

        std::printf ("level %d, %d channels: %zu samples differ, by at most %g\n", (int) level, channelCount, differing, (double) largest);
    }
}

// Mono, a stereo pair, and a pair beside an unshaped odd channel.
INSTANTIATE_TEST_SUITE_P (Channels, VectorisedPath, ::testing::Values (1, 2, 3));

} // namespace
