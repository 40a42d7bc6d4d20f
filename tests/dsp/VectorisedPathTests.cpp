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

// A fixed signal (noise, a sine, a silent stretch) through an engine whose parameters move
// every few blocks: every flavour (the saturator only when asked), the low cut on and off, body, trim and the main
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

void expectBitIdentical (const Rendering& expected, const Rendering& actual)
{
    for (std::size_t c = 0; c < expected.outputs.size(); ++c)
        for (std::size_t n = 0; n < expected.outputs[c].size(); ++n)
            ASSERT_TRUE (sameBits (expected.outputs[c][n], actual.outputs[c][n]))
                << "channel " << c << " sample " << n << ": " << expected.outputs[c][n] << " against " << actual.outputs[c][n];

    ASSERT_EQ (expected.snapshots.size(), actual.snapshots.size());

    for (std::size_t b = 0; b < expected.snapshots.size(); ++b)
    {
        SCOPED_TRACE (::testing::Message() << "block " << b);
        expectSameAnalysis (expected.snapshots[b], actual.snapshots[b]);
    }
}

// The vectorised kernels change only how many operations run at once, never which: the
// build that keeps the maths library renders the plain build's output bit for bit, and so
// is everything the display reads, whatever the parameters do.
TEST_P (VectorisedPath, WithTheMathsLibraryRendersBitIdenticallyToThePlainPath)
{
    const int32_t channelCount = GetParam();

    for (bool withSaturation : { false, true })
    {
        SCOPED_TRACE (withSaturation ? "with the saturator" : "without the saturator");
        expectBitIdentical (render (SimdLevel::plain, channelCount, withSaturation),
                            render (SimdLevel::baseline, channelCount, withSaturation));
    }
}

// The AVX builds also replace the maths-library calls (sinf, powf, tan, expf, log1pf) by
// vectorised versions within 1 ulp: the two builds agree bit for bit with each other, and
// with the plain build up to what those last-place differences make of the output.
TEST_P (VectorisedPath, AvxBuildsDifferFromThePlainPathOnlyByTheMathsFunctions)
{
    const int32_t channelCount = GetParam();
    const Rendering plain = render (SimdLevel::plain, channelCount, true);
    std::vector<Rendering> renderings;

    for (auto level : vectorisedLevels())
    {
        if (level == SimdLevel::baseline)
            continue;

        SCOPED_TRACE (::testing::Message() << "level " << (int) level);
        renderings.push_back (render (level, channelCount, true));
        const Rendering& vectorised = renderings.back();
        float largest = 0.0f;

        for (std::size_t c = 0; c < plain.outputs.size(); ++c)
            for (std::size_t n = 0; n < plain.outputs[c].size(); ++n)
                largest = std::max (largest, std::fabs (plain.outputs[c][n] - vectorised.outputs[c][n]));

        EXPECT_LT (largest, 1.0e-4f);

        float largestSpectrum = 0.0f;

        for (std::size_t b = 0; b < plain.snapshots.size(); ++b)
            for (int k = 0; k < 256; ++k)
                largestSpectrum = std::max ({ largestSpectrum,
                                              std::fabs (plain.snapshots[b].analyserLeft[k] - vectorised.snapshots[b].analyserLeft[k]),
                                              std::fabs (plain.snapshots[b].fieldCurveAfter[k] - vectorised.snapshots[b].fieldCurveAfter[k]) });

        EXPECT_LT (largestSpectrum, 1.0e-4f);
    }

    if (renderings.size() == 2)
        expectBitIdentical (renderings[0], renderings[1]);
}

// Mono, a stereo pair, and a pair beside an unshaped odd channel.
INSTANTIATE_TEST_SUITE_P (Channels, VectorisedPath, ::testing::Values (1, 2, 3));

} // namespace
