/*
 * Exercises the display's pure math helpers one at a time, each test feeding hand-built arrays or
 * values and checking the result against a number derived in the test itself. It covers smoothing
 * toward a target, the frequency axis and its readings, band levels, turning drags, text and keys
 * into a low cut, joining the two channels at the centre, the spectrum scale that keeps peaks
 * inside the window, the eight scene lights and the five glow shares. The tests share no state
 * beyond the two non-finite constants below.
 */
#include "SpectralDisplayMath.h"
#include "TarnPanel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>

using namespace orvane::dsp::ui;
using namespace orvane::dsp::ui::spectral;

namespace
{
// Non-finite inputs used to check that the low-cut conversions fall back to 0 rather than passing
// NaN or infinity on.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
} // namespace

TEST (SpectralDisplayMath, SmoothingRisesFastAndFallsSlowly)
{
    struct Case
    {
        float x, target, dt, expected;
    };
    // Each coefficient is 1 - exp(-dt / time constant), so a step from 0 to 1 lands exactly on the
    // rise coefficient and a step from 1 to 0 keeps 1 - fall; the 0.08 s case shows the step
    // follows dt rather than being fixed per frame.
    const auto rise = 1.0f - std::exp (-(1.0f / 60.0f) / 0.035f); // 0.379
    const auto fall = 1.0f - std::exp (-(1.0f / 60.0f) / 0.19f); // 0.084
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f / 60.0f, rise },
        { 1.0f, 0.0f, 1.0f / 60.0f, 1.0f - fall },
        { 0.5f, 0.5f, 1.0f / 60.0f, 0.5f },
        { 0.0f, 1.0f, 0.08f, 1.0f - std::exp (-0.08f / 0.035f) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (smoothTowards (c.x, c.target, c.dt, 0.035f, 0.19f), c.expected, 1e-6f) << c.x << " -> " << c.target;
}

TEST (SpectralDisplayMath, FrequencyAxisPutsLowCutAtTheCentreAndTopAtTheEdge)
{
    // The axis maps 0 Hz to 0 and the top frequency to 1, and the top is capped by half the sample
    // rate.
    EXPECT_DOUBLE_EQ (axisPosition (0.0, 48000.0), 0.0);
    EXPECT_DOUBLE_EQ (axisPosition (20000.0, 48000.0), 1.0);
    EXPECT_DOUBLE_EQ (axisPosition (16000.0, 32000.0), 1.0); // half the rate is the top
    // 90 Hz reads log 2 over log1p(20000 / 90), which fits a log1p(f / 90) scale topped at 20 kHz
    // when half the rate is above that.
    EXPECT_NEAR (axisPosition (90.0, 44100.0), std::log (2.0) / std::log1p (20000.0 / 90.0), 1e-12);

    // With no low cut each of the 256 readings sits exactly on its own point, and the last one's
    // upper neighbour is clamped to 255 rather than running past the array.
    AxisReadings readings;
    buildAxisReadings (0.0f, readings);
    for (int i : { 0, 1, 128, 255 })
    {
        EXPECT_EQ (readings[(size_t) i].k, i);
        EXPECT_NEAR (readings[(size_t) i].t, 0.0f, 1e-4f);
    }
    EXPECT_EQ (readings[255].k1, 255);

    // With a low cut the centre reads the cut frequency and the edge still reads the top.
    const auto c = (float) axisPosition (300.0, 48000.0);
    buildAxisReadings (c, readings);
    // The centre reading starts at the cut's axis position scaled to point indices, so the
    // frequencies below the cut are never shown.
    EXPECT_NEAR ((float) readings[0].k + readings[0].t, c * 255.0f, 1e-3f);
    EXPECT_EQ (readings[255].k, 255);

    float ramp[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = (float) i;
    // Readings interpolate linearly between points k and k1 at t: 10 and 11 at 0.25 give 10.25.
    EXPECT_NEAR (readSpectrum (ramp, { 10, 11, 0.25f }), 10.25f, 1e-6f);
}

// Levels map 0 dB to 1 and -66 dB to 0 with a power of 1.85 between, so -33 dB, half way, gives
// 0.5 to the 1.85; activity scales the result and values above 1 clamp to 1.
TEST (SpectralDisplayMath, BandLevelsSpanSixtySixDecibels)
{
    struct Case
    {
        float value, activity, expected;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0f },
        { 1.0f, 0.5f, 0.5f },
        { std::pow (10.0f, -33.0f / 20.0f), 1.0f, std::pow (0.5f, 1.85f) },
        { std::pow (10.0f, -66.0f / 20.0f), 1.0f, 0.0f },
        { 0.0f, 1.0f, 0.0f },
        { 2.0f, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (bandLevel (c.value, c.activity), c.expected, 1e-4f) << c.value;
}

TEST (SpectralDisplayMath, LowCutFromDragsAndTexts)
{
    struct Drag
    {
        float start;
        int dx, dy;
        bool fine;
        float expected;
    };
    // A drag counts dx minus dy at 0.8 Hz per pixel, 0.12 Hz when fine: 10 - (-5) = 15 px gives 12
    // Hz, then the result is clamped to 0..300 and made whole.
    const Drag drags[] = {
        { 100.0f, 10, -5, false, 112.0f }, // 15 px at 0.8 Hz
        { 100.0f, 10, -5, true, 102.0f }, // 101.8 shown and sent as 102
        { 10.0f, -50, 0, false, 0.0f }, // clamps at off
        { 290.0f, 100, 0, false, 300.0f },
        { 100.0f, 0, 25, false, 80.0f }, // dragging down lowers it
    };
    for (const auto& d : drags)
        EXPECT_EQ (lowCutAfterDrag (d.start, d.dx, d.dy, d.fine), d.expected) << d.start << " " << d.dx << " " << d.dy;

    struct Whole
    {
        float hz, expected;
    };
    // Non-finite and negative values become 0, halves round up (0.5 to 1, 2.5 to 3) and anything
    // past 300 clamps to 300.
    const Whole wholes[] = { { notANumber, 0.0f }, { infinity, 0.0f }, { -5.0f, 0.0f }, { 0.5f, 1.0f }, { 2.5f, 3.0f }, { 1e9f, 300.0f }, { 42.4f, 42.0f } };
    for (const auto& w : wholes)
        EXPECT_EQ (wholeLowCutHz (w.hz), w.expected) << w.hz;

    struct Text
    {
        const char* text;
        float expected;
    };
    // Every one of these texts is accepted: "off" in any case with spaces, the value text itself,
    // a trailing "Hz", and unreadable text as 0, so a parse never leaves the value unset.
    const Text texts[] = { { "OFF", 0.0f }, { "  off ", 0.0f }, { "Off (0 Hz)", 0.0f }, { "75", 75.0f }, { " 75 Hz", 75.0f }, { "not a number", 0.0f }, { "1e9", 300.0f }, { "-20", 0.0f } };
    for (const auto& t : texts)
    {
        float hz = -1.0f;
        EXPECT_TRUE (lowCutFromText (t.text, hz)) << t.text;
        EXPECT_EQ (hz, t.expected) << t.text;
    }

    EXPECT_EQ (lowCutValueText (0.0f), "Off (0 Hz)");
    EXPECT_EQ (lowCutValueText (42.4f), "42 Hz");
    EXPECT_EQ (lowCutValueText (42.5f), "42 Hz"); // halves to even
    EXPECT_EQ (lowCutValueText (300.0f), "300 Hz");
}

TEST (SpectralDisplayMath, KeyStepsAndTheirLimits)
{
    using juce::KeyPress;
    struct Case
    {
        int key;
        float current, requested;
    };
    // Page keys step by 10, arrow keys by 1 (left and down lower it), Home and End jump to 0 and
    // 300; the request itself is not clamped, so 305 and -1 come back as they are.
    const Case cases[] = {
        { KeyPress::pageUpKey, 295.0f, 305.0f },
        { KeyPress::pageDownKey, 100.0f, 90.0f },
        { KeyPress::endKey, 12.0f, 300.0f },
        { KeyPress::homeKey, 250.0f, 0.0f },
        { KeyPress::leftKey, 0.0f, -1.0f },
        { KeyPress::downKey, 50.0f, 49.0f },
        { KeyPress::upKey, 50.0f, 51.0f },
        { KeyPress::rightKey, 299.0f, 300.0f },
    };
    for (const auto& c : cases)
    {
        float requested = 0.0f;
        ASSERT_TRUE (lowCutForKey (c.key, c.current, requested)) << c.key;
        EXPECT_EQ (requested, c.requested) << c.key;
    }
    // What the display commits: clamped to 0..300.
    EXPECT_EQ (wholeLowCutHz (305.0f), 300.0f);
    EXPECT_EQ (wholeLowCutHz (-1.0f), 0.0f);

    float unused = 0.0f;
    // Keys with no low-cut meaning report false and the display leaves them to others.
    EXPECT_FALSE (lowCutForKey ('a', 10.0f, unused));
    EXPECT_FALSE (lowCutForKey (KeyPress::spaceKey, 10.0f, unused));
}

TEST (SpectralDisplayMath, CentreJoinMeetsInTheMiddleWithoutOvershoot)
{
    // The two channel arrays meet at index 0: both take the mean there (0.5), and the next three
    // points on each side are pulled toward it by 0.84375, 0.5 and 0.15625 of the gap.
    float a[256] {}, b[256] {};
    for (int i = 0; i < 4; ++i)
        a[i] = 1.0f;
    joinCentre (a, b);
    EXPECT_FLOAT_EQ (a[0], 0.5f);
    EXPECT_FLOAT_EQ (b[0], 0.5f);
    EXPECT_FLOAT_EQ (a[1], 1.0f - 0.5f * 0.84375f);
    EXPECT_FLOAT_EQ (a[2], 0.75f);
    EXPECT_FLOAT_EQ (a[3], 1.0f - 0.5f * 0.15625f);
    EXPECT_FLOAT_EQ (b[1], 0.5f * 0.84375f);
    EXPECT_FLOAT_EQ (b[3], 0.5f * 0.15625f);

    // A neighbour already past the meeting point stays where it is.
    float c[256] {}, d[256] {};
    // c[1] at 0.2 is already past the mean of 0.5 toward the other channel, so pulling it would
    // overshoot; it is left alone.
    c[0] = 1.0f;
    c[1] = 0.2f;
    joinCentre (c, d);
    EXPECT_FLOAT_EQ (c[1], 0.2f);
}

TEST (SpectralDisplayMath, SpectrumScaleKeepsPeaksBelowTheWindowEdge)
{
    // The display at its design size: the window's size in panel units.
    const auto& window = orvane::dsp::products::tarn::panel::displayWindow;
    const auto w = (float) window.w, h = (float) window.h;
    float zero[256] {}, peak[256] {};
    EXPECT_FLOAT_EQ (computeSpectrumScale (zero, zero, w, h), 1.0f);

    // A full peak at the centre fits: the window's edge is highest there (the window's top).
    peak[0] = 1.0f;
    EXPECT_FLOAT_EQ (computeSpectrumScale (peak, zero, w, h), 1.0f);

    // Out at 630 units the edge is at panel y 195: the peak is scaled to stay 12 design pixels
    // below it.
    float side[256] {};
    side[200] = 1.0f;
    const auto s = computeSpectrumScale (zero, side, w, h);
    // The window's edge at that point, turned from panel y into a fraction of the window's height.
    const auto edge = (195.0f * 1080.0f / 1060.0f - (float) window.y) / h;
    // A peak's height is the baseline fraction 0.555 less its scaled amplitude times 0.445, so the
    // scale is solved to put it 12 design pixels below the edge.
    EXPECT_NEAR (0.555f - s * 0.445f, edge + 12.0f / h, 1e-5f);
    side[200] = 0.5f;
    // Halving the peak doubles the scale it may take, up to the cap of 1.
    EXPECT_NEAR (computeSpectrumScale (zero, side, w, h), std::min (1.0f, 2.0f * s), 1e-5f);

    // Never below 0.35; a component of no size uses the design size.
    float huge[256] {};
    huge[255] = 1.0f;
    // Full peaks at the outermost point in a window only 5 units tall would need a far smaller
    // scale, so the floor of 0.35 applies.
    EXPECT_FLOAT_EQ (computeSpectrumScale (huge, huge, w, 5.0f), 0.35f);
    EXPECT_FLOAT_EQ (computeSpectrumScale (zero, side, 0.0f, 0.0f), computeSpectrumScale (zero, side, w, h));
}

TEST (SpectralDisplayMath, SceneLightPositionsAndPower)
{
    float zero[256] {};
    const auto silent = computeSceneLights (zero, zero, 0.0f, 1.0f);
    for (int n = 0; n < 8; ++n)
    {
        const auto& light = silent[(size_t) n];
        // The 512 line indices, left mirrored then right, fall into eight lights of 64 each; a
        // light sits at its group's centre, spread over 1608 units from x 96, and rests on the
        // baseline y of 375.25 when silent.
        EXPECT_NEAR (light.x, 96.0f + ((float) (64 * n) + 31.5f) / 511.0f * 1608.0f, 1e-3f) << n;
        EXPECT_FLOAT_EQ (light.y, 375.25f);
        EXPECT_FLOAT_EQ (light.power, 0.0f);
        EXPECT_FLOAT_EQ (light.warmth, 0.0f);
    }

    // Right band 10 is line index 266, in light 4; left band 10 is line index 245, in light 3.
    struct Case
    {
        bool left;
        int band;
        float value;
        float overload;
        float scale;
        int light;
    };
    const Case cases[] = {
        { false, 10, 1.0f, 0.0f, 1.0f, 4 },
        { true, 10, 1.0f, 0.0f, 0.5f, 3 },
        { false, 10, 0.5f, 0.0f, 1.0f, 4 },
        { false, 10, 1.0f, 0.5f, 1.0f, 4 }, // warmth 1.2 clamps to 1
    };
    for (const auto& c : cases)
    {
        float left[256] {}, right[256] {};
        (c.left ? left : right)[c.band] = c.value;
        const auto lights = computeSceneLights (left, right, c.overload, c.scale);
        const auto lineIndex = c.left ? 255 - c.band : 256 + c.band;
        // Warmth grows with the fourth power of the value times the overload times 2.4: value 1 at
        // overload 0.5 gives 1.2, clamped to 1.
        const auto warmth = std::clamp (std::pow (c.value, 4.0f) * c.overload * 2.4f, 0.0f, 1.0f);
        const auto& light = lights[(size_t) c.light];
        EXPECT_NEAR (light.x, (float) lineIndex / 511.0f * 1608.0f + 96.0f, 1e-3f);
        EXPECT_NEAR (light.y, 375.25f + c.value * 189.75f * c.scale, 1e-3f);
        EXPECT_NEAR (light.warmth, warmth, 1e-6f);
        // At value 1 with no overload the power is (1.32 + 0.22) x 1 = 1.54; warmth adds up to 65
        // % on top.
        EXPECT_NEAR (light.power, (c.value * 1.32f + 0.22f) * c.value * (warmth * 0.65f + 1.0f), 1e-5f);
        for (int n = 0; n < 8; ++n)
        {
            // Energy in one band lights only the light its line index falls in.
            if (n != c.light)
            {
                EXPECT_FLOAT_EQ (lights[(size_t) n].power, 0.0f);
            }
        }
    }
}

TEST (SpectralDisplayMath, GlowSharesFollowEnergyAcrossTheWidth)
{
    AxisReadings readings;
    buildAxisReadings (0.0f, readings);

    struct Case
    {
        bool left;
        int index;
        std::array<float, 5> expected;
    };
    // Shares run from the left edge at place 0 through the centre at place 2 to the right edge at
    // place 4.
    const Case cases[] = {
        { true, 0, { 0, 0, 1, 0, 0 } }, // the centre
        { false, 255, { 0, 0, 0, 0, 1 } }, // right edge (804 / 360 places out, clamped)
        { true, 255, { 1, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        float left[256] {}, right[256] {};
        (c.left ? left : right)[c.index] = 1.0f;
        std::array<float, 5> shares {};
        ASSERT_TRUE (measureGlowShares (left, right, readings, shares));
        for (size_t n = 0; n < 5; ++n)
            EXPECT_NEAR (shares[n], c.expected[n], 1e-5f) << c.index << " band " << n;
    }

    // Half way out on the right (display index at 360 units) lands on place 3.
    float left[256] {}, right[256] {};
    right[114] = 1.0f; // 114/255 x 804 = 359.4 units
    std::array<float, 5> shares {};
    ASSERT_TRUE (measureGlowShares (left, right, readings, shares));
    EXPECT_GT (shares[3], 0.99f);

    // With no energy there is nothing to share out, so the call reports false and must not write
    // the shares.
    float silent[256] {};
    shares = { 7, 7, 7, 7, 7 };
    EXPECT_FALSE (measureGlowShares (silent, silent, readings, shares));
    EXPECT_EQ (shares[0], 7.0f); // left as it was
}
