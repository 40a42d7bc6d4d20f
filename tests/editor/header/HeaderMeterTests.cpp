// The header's trim read-out text and meter segments.
#include "HeaderMeter.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using orvane::dsp::HeaderMeter;

TEST (HeaderMeter, TrimTextKeepsTwoDecimalsBelowTenDecibelsAndNeverASignedZero)
{
    const std::pair<double, const char*> cases[] {
        { 0.0, "0.00 dB" },
        { -0.0, "0.00 dB" },
        { -0.004, "0.00 dB" },
        { 0.004999, "0.00 dB" },
        { 0.005, "0.01 dB" },
        { -0.006, "-0.01 dB" },
        { 1.5, "1.50 dB" },
        { -3.25, "-3.25 dB" },
        { 9.994, "9.99 dB" },
        { 9.999, "10.00 dB" },
        { 10.0, "10.0 dB" },
        { -9.999, "-10.00 dB" },
        { -10.0, "-10.0 dB" },
        { 12.0, "12.0 dB" },
        { -12.0, "-12.0 dB" },
        { 11.26, "11.3 dB" },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ (HeaderMeter::trimText (value), juce::String (expected)) << value;
}

// segmentFill (level, index) gives the fraction of one segment that is lit: 0.525 × 20 = 10.5, so
// segments 0..9 are full, segment 10 is half lit and the rest are dark.
TEST (HeaderMeter, SegmentsLightUpToTheLevelAndTheOneItFallsInPartly)
{
    // 0.525 of 20 segments: 0..9 fully, 10 half.
    for (int i = 0; i < HeaderMeter::segmentCount; ++i)
    {
        const float expected = i < 10 ? 1.0f : (i == 10 ? 0.5f : 0.0f);
        EXPECT_NEAR (HeaderMeter::segmentFill (0.525f, i), expected, 1.0e-5f) << i;
    }
}

// Levels are clamped to 0..1 before lighting segments, so negatives and negative infinity light
// none, while 7 and infinity light all 20, and 0.25 lights 0.25 × 20 = 5.
TEST (HeaderMeter, LevelsOutsideTheRangeShowAsEmptyOrFull)
{
    const std::pair<float, int> cases[] {
        { -0.5f, 0 },
        { 0.0f, 0 },
        { 0.25f, 5 },
        { 1.0f, 20 },
        { 7.0f, 20 },
        { std::numeric_limits<float>::infinity(), 20 },
        { -std::numeric_limits<float>::infinity(), 0 },
    };
    for (const auto& [level, litSegments] : cases)
    {
        int lit = 0;
        for (int i = 0; i < HeaderMeter::segmentCount; ++i)
        {
            const auto fill = HeaderMeter::segmentFill (level, i);
            // For these levels each segment must be wholly on or off, so the count of full
            // segments equals the lit count.
            ASSERT_TRUE (fill == 0.0f || fill == 1.0f) << level << " segment " << i;
            lit += fill == 1.0f ? 1 : 0;
        }
        EXPECT_EQ (lit, litSegments) << level;
    }
}

} // namespace
