// The pure pieces of the lit dials: frame selection, light weights and frame composition.
#include "LitFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

using namespace orvane::dsp::ui;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Builds a cleared ARGB software image with `frames` frames side by side, each frameWidth wide.
// For example, strip (3, 2, 1) is 6 x 1, and frame 1 covers columns 2 and 3.
juce::Image strip (int frames, int frameWidth, int frameHeight)
{
    return juce::Image (juce::Image::ARGB, frames * frameWidth, frameHeight, true, juce::SoftwareImageType());
}

// Writes the stored bytes straight through BitmapData, so they are taken as premultiplied values
// as they stand. The expected numbers in the tests below are worked on these raw bytes.
void setRaw (juce::Image& image, int x, int y, juce::uint8 a, juce::uint8 r, juce::uint8 g, juce::uint8 b)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y))->setARGB (a, r, g, b);
}

// Reads the stored bytes back the same raw way as setRaw, so each check compares integers in the
// same premultiplied space the blend works in.
juce::PixelARGB raw (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
}
} // namespace

TEST (FrameIndex, FollowsTheSliderPositionAcrossTheStrip)
{
    struct Case
    {
        float position;
        int frames;
        int expected;
    };
    // Position 0..1 maps to round (position * (frames - 1)). For example, 0.5 of 65 frames is 32
    // and 0.5 of 145 is 72, and 0.26 / 64 + 0.25 of 65 gives 16.26, so frame 16. Out-of-range
    // positions clamp to the first or last frame, NaN gives frame 0 and +infinity the last. Strips
    // of zero or one frame always give 0.
    const Case cases[] = {
        { 0.0f, 65, 0 },
        { 1.0f, 65, 64 },
        { 0.5f, 65, 32 },
        { 0.0f, 145, 0 },
        { 1.0f, 145, 144 },
        { 0.5f, 145, 72 },
        { 0.5f / 64.0f, 65, 0 }, // 0.5 rounds to even
        { 1.5f / 64.0f, 65, 2 }, // 1.5 rounds to even
        { 2.5f / 64.0f, 65, 2 },
        { 0.26f / 64.0f + 0.25f, 65, 16 },
        { -0.3f, 65, 0 },
        { 1.7f, 145, 144 },
        { notANumber, 145, 0 },
        { infinity, 65, 64 },
        { -infinity, 65, 0 },
        { 0.7f, 1, 0 },
        { 0.7f, 0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (frameIndexForPosition (c.position, c.frames), c.expected) << c.position << " of " << c.frames;
}

TEST (LightAmount, FlickersAroundNinetySixPercentAtFixedSeconds)
{
    struct Case
    {
        float glow;
        double seconds;
        float phase;
        float gain;
        int expected;
    };
    // The result is on a 4096 scale, and glow scales it linearly: 0.5 gives 1988, half of 3976.
    // Time, phase and gain move the flicker. NaN, negative or infinite glow gives 0, as does gain
    // that is negative or NaN; infinite glow is not clamped to 1.
    const Case cases[] = {
        { 1.0f, 0.0, 0.0f, 1.0f, 3976 },
        { 0.5f, 0.0, 0.0f, 1.0f, 1988 },
        { 1.0f, 10.0, 0.0f, 1.0f, 3954 },
        { 1.0f, 100.0, 0.7f, 0.97f, 3896 },
        { 0.25f, 3.5, 2.1f, 0.99f, 936 },
        { 1.0f, 0.0, 3.5f, 0.98f, 3845 },
        { 2.0f, 0.0, 0.0f, 1.0f, 3976 }, // glow above 1 counts as 1
        { 1.0f, 0.0, 0.0f, 2.0f, 3976 }, // gain above 1 counts as 1
        { 1.0f, 0.0, 0.0f, -1.0f, 0 },
        { 1.0f, 0.0, 0.0f, notANumber, 0 },
        { notANumber, 0.0, 0.0f, 1.0f, 0 },
        { -0.5f, 0.0, 0.0f, 1.0f, 0 },
        { infinity, 0.0, 0.0f, 1.0f, 0 },
        { 1.0f, std::numeric_limits<double>::quiet_NaN(), notANumber, 1.0f, 3976 }, // clock and phase count as 0
    };

    for (const auto& c : cases)
        EXPECT_EQ (lightAmount (c.glow, c.seconds, c.phase, c.gain), c.expected)
            << c.glow << " " << c.seconds << " " << c.phase << " " << c.gain;

    // Over a long stretch of time the flicker stays within 0.92 ... 1.0 of full light.
    for (double seconds = 0.0; seconds < 600.0; seconds += 0.37)
    {
        // Samples every 0.37 s over ten minutes at phase 1.4. The lower bound is (int) (0.92 *
        // 4096) - 1 = 3768 - 1 = 3767, which leaves one unit of rounding below 92 %.
        const int amount = lightAmount (1.0f, seconds, 1.4f, 1.0f);
        EXPECT_GE (amount, (int) (0.92 * 4096) - 1);
        EXPECT_LE (amount, 4096);
    }
}

TEST (FourLightWeights, SplitTheLightByBalanceAndAlwaysSumTo4096)
{
    // e = 3976 at glow 1, second 0, phase 0, gain 1.
    struct Case
    {
        std::array<float, 3> balance;
        std::array<int, 4> expected;
    };
    // Weight 0 is the base strip and takes the unlit rest, 4096 - 3976 = 120. The light amount
    // 3976 is shared by balance: balance[1] goes to weight 1, balance[0] to weight 2 and
    // balance[2] to weight 3. For { 0.2, 0.5, 0.3 } that gives 1988, 795.2 and 1192.8. The floors
    // sum to 3975, and the spare unit goes to the .8 remainder, giving 1193.
    const Case cases[] = {
        { { 0.0f, 1.0f, 0.0f }, { 120, 3976, 0, 0 } },
        { { 1.0f, 0.0f, 0.0f }, { 120, 0, 3976, 0 } },
        { { 0.0f, 0.0f, 1.0f }, { 120, 0, 0, 3976 } },
        { { 0.0f, 0.0f, 0.0f }, { 120, 3976, 0, 0 } }, // no balance: all to the centre
        { { 1.0f, 1.0f, 1.0f }, { 120, 1325, 1326, 1325 } },
        { { 0.2f, 0.5f, 0.3f }, { 120, 1988, 795, 1193 } },
        { { notANumber, 1.0f, -1.0f }, { 120, 3976, 0, 0 } }, // unusable weights count as 0
        { { infinity, 0.0f, 0.0f }, { 120, 3976, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto weights = fourLightWeights (1.0f, c.balance, 0.0, 0.0f, 1.0f);
        EXPECT_EQ (weights, c.expected) << c.balance[0] << " " << c.balance[1] << " " << c.balance[2];
        // The sum is checked for every case, so rounding may never lose or add a unit.
        EXPECT_EQ (std::accumulate (weights.begin(), weights.end(), 0), 4096);
    }

    // At glow 0 the whole 4096 stays on the base strip, whatever the balance.
    EXPECT_EQ (fourLightWeights (0.0f, { 1.0f, 1.0f, 1.0f }, 0.0, 0.0f, 1.0f), (std::array<int, 4> { 4096, 0, 0, 0 }));
}

TEST (SixLightWeights, HandOutTheLightByBandWithLargestRemaindersFirst)
{
    struct Case
    {
        std::array<float, 5> bands;
        std::array<int, 6> expected;
    };
    // Weight 0 is again the base strip at 120, and bands 0..4 feed weights 1..5 in order. Five
    // equal bands give 3976 / 5 = 795.2 each; the floors leave one unit, which goes to index 1.
    // NaN, negative and infinite bands count as 0, so in the last case only band 4 remains and
    // takes all 3976.
    const Case cases[] = {
        { { 0, 0, 1, 0, 0 }, { 120, 0, 0, 3976, 0, 0 } },
        { { 0, 0, 0, 0, 0 }, { 120, 0, 0, 3976, 0, 0 } },
        { { 1, 1, 1, 1, 1 }, { 120, 796, 795, 795, 795, 795 } }, // equal remainders: lowest index
        { { 1, 2, 0, 0, 1 }, { 120, 994, 1988, 0, 0, 994 } },
        { { 1, 1, 1, 0, 0 }, { 120, 1326, 1325, 1325, 0, 0 } },
        { { 0, 1, 0, 2, 0 }, { 120, 0, 1325, 0, 2651, 0 } }, // 1325.33 and 2650.67: the larger remainder gets the unit
        { { notANumber, -1, 0, infinity, 1 }, { 120, 0, 0, 0, 0, 3976 } },
    };

    for (const auto& c : cases)
    {
        const auto weights = sixLightWeights (1.0f, c.bands, 0.0, 0.0f, 1.0f);
        EXPECT_EQ (weights, c.expected);
        EXPECT_EQ (std::accumulate (weights.begin(), weights.end(), 0), 4096);
    }

    // Glow 0 gives the base strip all of 4096, as in the four-light split.
    EXPECT_EQ (sixLightWeights (0.0f, { 1, 1, 1, 1, 1 }, 0.0, 0.0f, 1.0f), (std::array<int, 6> { 4096, 0, 0, 0, 0, 0 }));

    // Sweeps glow in steps of 0.013 with time tied to glow, so many different fractional
    // remainders are tried. The largest-remainder hand-out must still land on exactly 4096 each
    // time.
    for (float glow = 0.0f; glow <= 1.0f; glow += 0.013f)
    {
        const auto weights = sixLightWeights (glow, { 0.3f, 0.1f, 0.05f, 0.4f, 0.15f }, glow * 40.0, 2.1f, 0.99f);
        EXPECT_EQ (std::accumulate (weights.begin(), weights.end(), 0), 4096);
    }
}

TEST (ComposeLitFrame, BlendsTheStoredPixelsWithIntegerWeights)
{
    LitFrameCache cache;
    // Sizes the cache's frame to 2 x 1, the size of one frame of the strips below.
    cache.reset (2, 1);
    auto base = strip (3, 2, 1);
    auto light = strip (3, 2, 1);

    // Frame 1, column 0 of each strip (stored premultiplied values).
    setRaw (base, 2, 0, 255, 200, 100, 0);
    setRaw (light, 2, 0, 255, 0, 50, 255);
    // Frame 1, column 1: half-transparent light over a transparent base.
    setRaw (light, 3, 0, 128, 128, 64, 0);

    // Only frame 1 of each strip is read, and three of the four sources share one image. The
    // weights 3072 + 1024 sum to 4096: three quarters base, one quarter light.
    ASSERT_TRUE (composeLitFrame (cache, std::array<juce::Image, 4> { base, light, light, light }, 1, { 3072, 1024, 0, 0 }));

    const auto first = raw (cache.frame, 0, 0);
    EXPECT_EQ (first.getAlpha(), 255); // (3072 * 255 + 1024 * 255 + 2048) >> 12
    EXPECT_EQ (first.getRed(), 150); // (3072 * 200 + 2048) >> 12 = 150.5 -> 150
    EXPECT_EQ (first.getGreen(), 88); // (3072 * 100 + 1024 * 50 + 2048) >> 12
    EXPECT_EQ (first.getBlue(), 64); // (1024 * 255 + 2048) >> 12 = 64.25 -> 64

    const auto second = raw (cache.frame, 1, 0);
    EXPECT_EQ (second.getAlpha(), 32); // (1024 * 128 + 2048) >> 12 = 32.5 -> 32
    // The base pixel is transparent here, so only the light's quarter counts. Red is (1024 * 128 +
    // 2048) >> 12 = 32.5, giving 32, and green is (1024 * 64 + 2048) >> 12 = 16.5, giving 16.
    EXPECT_EQ (second.getRed(), 32);
    EXPECT_EQ (second.getGreen(), 16);
    EXPECT_EQ (second.getBlue(), 0);

    // The cache keeps the key it composed with: the frame index, the weights and each source's
    // pixel-data pointer. The next test relies on this key to skip work.
    EXPECT_EQ (cache.frameIndex, 1);
    EXPECT_EQ (cache.weights[0], 3072);
    EXPECT_EQ (cache.sources[0], base.getPixelData());

    // Six sources, each weight on its own strip.
    std::array<juce::Image, 6> six;
    // The six one-frame strips have red 0, 40, ..., 200, so the result's red shows which weights
    // were used. All on source 5 gives 200. Half on sources 0 and 5 gives (2048 * 200 + 2048) >>
    // 12 = 100.5, giving 100.
    for (int i = 0; i < 6; ++i)
    {
        six[(size_t) i] = strip (1, 2, 1);
        setRaw (six[(size_t) i], 0, 0, 255, (juce::uint8) (i * 40), 0, 0);
    }
    ASSERT_TRUE (composeLitFrame (cache, six, 0, { 0, 0, 0, 0, 0, 4096 }));
    EXPECT_EQ (raw (cache.frame, 0, 0).getRed(), 200);
    ASSERT_TRUE (composeLitFrame (cache, six, 0, { 2048, 0, 0, 0, 0, 2048 }));
    EXPECT_EQ (raw (cache.frame, 0, 0).getRed(), 100);
}

TEST (ComposeLitFrame, RecomposesOnlyWhenItsKeyChanges)
{
    LitFrameCache cache;
    cache.reset (1, 1);
    auto base = strip (2, 1, 1);
    auto light = strip (2, 1, 1);
    setRaw (base, 0, 0, 255, 100, 100, 100);
    setRaw (light, 0, 0, 255, 200, 200, 200);

    const std::array<juce::Image, 4> sources { base, light, light, light };
    // Half of red 100 and half of red 200 give 150.
    ASSERT_TRUE (composeLitFrame (cache, sources, 0, { 2048, 2048, 0, 0 }));
    EXPECT_EQ (raw (cache.frame, 0, 0).getRed(), 150);

    // Same key: the cached frame stays even though the strip's pixels changed.
    setRaw (base, 0, 0, 255, 0, 0, 0);
    // The base image keeps the same pixel data, and the weights and frame are unchanged, so the
    // key matches and the earlier blend of 150 is returned without reading the new black pixel.
    ASSERT_TRUE (composeLitFrame (cache, sources, 0, { 2048, 2048, 0, 0 }));
    EXPECT_EQ (raw (cache.frame, 0, 0).getRed(), 150);

    // New weights recompose.
    ASSERT_TRUE (composeLitFrame (cache, sources, 0, { 2048, 1024, 1024, 0 }));
    // Now the changed base is read: (2048 * 0 + 1024 * 200 + 1024 * 200 + 2048) >> 12 = 100.5,
    // giving 100.
    EXPECT_EQ (raw (cache.frame, 0, 0).getRed(), 100);
}

TEST (ComposeLitFrame, RefusesInputsThatDoNotFitAndKeepsTheCache)
{
    LitFrameCache cache;
    cache.reset (2, 2);
    auto base = strip (3, 2, 2);
    auto light = strip (3, 2, 2);
    setRaw (base, 0, 0, 255, 10, 20, 30);
    // A valid compose first leaves frame 0 with red 10 in the cache. Every refused case below must
    // leave exactly that in place.
    ASSERT_TRUE (composeLitFrame (cache, std::array<juce::Image, 4> { base, light, light, light }, 0, { 4096, 0, 0, 0 }));

    // rgb has the width and height of a three-frame strip but is not ARGB. shortStrip has only two
    // frames, so frame 2 lies past it. tall has three rows against the cache's two.
    const auto rgb = juce::Image (juce::Image::RGB, 6, 2, true, juce::SoftwareImageType());
    const auto shortStrip = strip (2, 2, 2);
    const auto tall = strip (3, 2, 3);

    struct Case
    {
        const char* what;
        std::array<juce::Image, 4> sources;
        int frame;
        std::array<int, 4> weights;
    };
    // The "negative weight" and "weight above 4096" cases still sum to 4096, so each weight is
    // checked on its own and not only the total.
    const Case cases[] = {
        { "negative weight", { base, light, light, light }, 1, { 4096 + 100, -100, 0, 0 } },
        { "sum below 4096", { base, light, light, light }, 1, { 4000, 0, 0, 0 } },
        { "sum above 4096", { base, light, light, light }, 1, { 4096, 1, 0, 0 } },
        { "weight above 4096", { base, light, light, light }, 1, { 8192, -4096, 0, 0 } },
        { "negative frame", { base, light, light, light }, -1, { 4096, 0, 0, 0 } },
        { "frame past the strip", { base, light, light, light }, 3, { 4096, 0, 0, 0 } },
        { "strip too short", { base, shortStrip, light, light }, 2, { 4096, 0, 0, 0 } },
        { "not ARGB", { base, rgb, light, light }, 1, { 4096, 0, 0, 0 } },
        { "wrong height", { base, tall, light, light }, 1, { 4096, 0, 0, 0 } },
        { "null source", { base, juce::Image(), light, light }, 1, { 4096, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // Besides returning false, a refusal leaves frameIndex at 0 and the pixel at red 10, so
        // nothing is written before the checks pass.
        EXPECT_FALSE (composeLitFrame (cache, c.sources, c.frame, c.weights)) << c.what;
        EXPECT_EQ (cache.frameIndex, 0) << c.what;
        EXPECT_EQ (raw (cache.frame, 0, 0).getRed(), 10) << c.what;
    }

    LitFrameCache empty;
    // A cache that was never reset has no frame to write into, so it is refused even with inputs
    // that work for a sized cache.
    EXPECT_FALSE (composeLitFrame (empty, std::array<juce::Image, 4> { base, light, light, light }, 0, { 4096, 0, 0, 0 }));
}

TEST (ComposeGlowFrame, MixesBaseAndLightByTheGlowAlone)
{
    LitFrameCache cache;
    cache.reset (1, 1);
    auto base = strip (1, 1, 1);
    auto light = strip (1, 1, 1);
    setRaw (base, 0, 0, 255, 0, 0, 0);
    setRaw (light, 0, 0, 255, 255, 255, 255);

    struct Case
    {
        float glow;
        int red;
    };
    // With white light over a black base, red reads the glow directly: 0.5 gives 128 and 0.25
    // gives 64. Glow above 1 counts as 1, while negative glow and NaN count as 0.
    const Case cases[] = { { 0.0f, 0 }, { 1.0f, 255 }, { 0.5f, 128 }, { 2.0f, 255 }, { -1.0f, 0 }, { notANumber, 0 }, { 0.25f, 64 } };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (composeGlowFrame (cache, base, light, 0, c.glow)) << c.glow;
        EXPECT_EQ (raw (cache.frame, 0, 0).getRed(), c.red) << c.glow;
    }
}
