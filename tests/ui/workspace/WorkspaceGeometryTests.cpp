// The panel's geometry, the main dial's readout and the engraved lettering's cache.
#include "EngravedLettering.h"
#include "PanelGeometry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using namespace orvane::dsp;
namespace table = orvane::dsp::products::tarn::panel;

namespace
{
// Converts a panel-table area, given in panel units, into a float rectangle so it can be compared
// with layout rectangles mapped back from pixels.
juce::Rectangle<float> unitsOf (const table::Area& area)
{
    return { (float) area.x, (float) area.y, (float) area.w, (float) area.h };
}

// Checks the four components separately, so a failure shows which edge drifted; the default
// tolerance of 0.01 suits values in pixels.
void expectRectangle (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance = 0.01f)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance);
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance);
}

TEST (PanelRectangle, IsTheLargestCentredFiveByThreeRectangle)
{
    struct Case
    {
        juce::Rectangle<float> bounds, expected;
    };
    // Each case pairs the bounds with the expected panel. For example, 900 x 100 is too wide, so
    // the height sets the width to 100 * 5 / 3 = 166.67 and x = (900 - 166.67) / 2 = 366.67. 300 x
    // 900 at (10, 20) is too tall, so the height is 300 * 3 / 5 = 180 and y = 20 + (900 - 180) / 2
    // = 380. A zero width or height gives an empty rectangle.
    const Case cases[] {
        { { 0, 0, 450, 360 }, { 0, 45, 450, 270 } },
        { { 0, 0, 451, 361 }, { 0, 45.2f, 451, 270.6f } },
        { { 0, 0, 1440, 864 }, { 0, 0, 1440, 864 } },
        { { 0, 0, 1800, 1080 }, { 0, 0, 1800, 1080 } },
        { { 0, 0, 900, 100 }, { 366.6667f, 0, 166.6667f, 100 } },
        { { 10, 20, 300, 900 }, { 10, 380, 300, 180 } },
        { { 0, 0, 1, 1 }, { 0, 0.2f, 1, 0.6f } },
        { { 0, 0, 450, 0 }, { 0, 0, 0, 0 } },
        { { 0, 0, 0, 300 }, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bounds.toString());
        const auto p = panel::panelRectangle (c.bounds);
        expectRectangle (p, c.expected);
        // Containment is checked only for non-empty results; the 0.001 slack absorbs float
        // rounding in the centring.
        if (! c.expected.isEmpty())
        {
            EXPECT_TRUE (c.bounds.expanded (0.001f).contains (p));
        }
    }

    // A NaN width or height must give an empty panel rather than one with NaN edges.
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (panel::panelRectangle ({ 0, 0, nan, 100 }).isEmpty());
    EXPECT_TRUE (panel::panelRectangle ({ 0, 0, 100, nan }).isEmpty());
}

TEST (PanelLayout, FromThePanelTableKeepsEveryPixelOfTheFixedProportions)
{
    // The panel's fixed proportions as single-precision literals: the layout, the press area and
    // the backdrop's crop made from the table are these same floats, to the last bit, so that
    // drawing and hit-testing keep every pixel.
    const auto fixedLayout = [] (juce::Rectangle<float> p) {
        const auto x = p.getX(), y = p.getY(), w = p.getWidth(), h = p.getHeight();
        panel::PanelLayout layout;
        layout.display = panel::wholePixels ({ x + w * 0.04222222f, y + h * 0.06481481f, w * 0.91555554f, h * 0.5092593f });
        // Small dial bounds are 0.13 of the width and 0.29 of the height, and are never less than
        // 86 pixels tall.
        const auto dialW = w * 0.13f, dialH = std::max (h * 0.29f, 86.0f);
        layout.dialSize = w * 0.087f / 0.828125f;
        // The knob is centred at 0.785 of the height; the bounds start half a dial plus 4 pixels
        // above that centre, matching the 4-pixel hang checked against the artwork.
        const auto dialY = y + h * 0.785f - layout.dialSize / 2.0f - 4.0f;
        const float centres[] { 0.12f, 0.2222f, 0.3239f, 0.7371333f, 0.85833335f };
        for (size_t i = 0; i < 5; ++i)
            layout.smallDials[i] = panel::wholePixels ({ x + w * centres[i] - dialW / 2.0f, dialY, dialW, dialH });
        layout.selector = panel::wholePixels ({ x + w * 0.63f, y + h * 0.615f, w * 0.305f, std::max (h * 0.058f, 28.0f) });
        // The main dial stays square, sized by whichever of height or width is tighter. On an
        // exact 5:3 panel, 0.34 h = 0.204 w exceeds 0.1763 w, so the width term wins.
        const auto s = std::min (h * 0.34f, w * 0.17630188f);
        layout.mainDial = panel::wholePixels ({ x + w * 0.5f - s / 2.0f, y + h * 0.7249f - s / 2.0f, s, s });
        return layout;
    };
    const auto fixedSpectrum = [] (juce::Rectangle<float> p) {
        return juce::Rectangle<float> (p.getX() + p.getWidth() * 0.07222222f, p.getY() + p.getHeight() * 0.19629629f,
                                       p.getWidth() * 0.85444444f, p.getHeight() * 0.30185184f);
    };
    const auto fixedCrop = [] (float w, float h) {
        return juce::Rectangle<float> (w * 0.04222222f, h * 0.06481481f, w * 0.91555554f, h * 0.5092593f);
    };
    const auto sameFloats = [] (juce::Rectangle<float> a, juce::Rectangle<float> b) {
        return a.getX() == b.getX() && a.getY() == b.getY() && a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight();
    };

    // Widths from 300 to 4000 in steps of 7 are tried at three aspects: 0.5 (too wide), 0.6
    // (exactly 5:3) and 0.75 plus 3 (too tall). The panel is therefore centred both ways, and the
    // y origin of 86 tests a non-zero offset.
    for (int width = 300; width <= 4000; width += 7)
        for (const auto height : { width * 0.5f, width * 0.6f, width * 0.75f + 3.0f })
        {
            const auto p = panel::panelRectangle ({ 0.0f, 86.0f, (float) width, height });
            SCOPED_TRACE (p.toString());
            const auto layout = panel::layOutPanel (p), expected = fixedLayout (p);
            // These are exact comparisons: the integer rectangles and the float dial size must
            // match the literal-based layout with no tolerance.
            EXPECT_EQ (layout.display, expected.display);
            EXPECT_EQ (layout.smallDials, expected.smallDials);
            EXPECT_EQ (layout.selector, expected.selector);
            EXPECT_EQ (layout.mainDial, expected.mainDial);
            EXPECT_EQ (layout.dialSize, expected.dialSize);
            EXPECT_TRUE (sameFloats (panel::spectrumArea (p), fixedSpectrum (p)));
            // The backdrop crop takes the raw image width and height with an origin at zero, not
            // the centred panel rectangle.
            EXPECT_TRUE (sameFloats (panel::displayWindowIn ((float) width, height), fixedCrop ((float) width, height)));
        }
}

TEST (PanelLayout, PlacesTheChildrenAtTheirPanelUnits)
{
    // Back in panel units, every child is where the design puts it, to within a rounded pixel.
    for (const auto size : { juce::Point<float> (450, 270), { 451, 270.6f }, { 900, 540 }, { 1440, 864 }, { 1800, 1080 } })
    {
        SCOPED_TRACE (size.toString());
        const juce::Rectangle<float> p (0, 13, size.x, size.y);
        const auto layout = panel::layOutPanel (p);
        // sx and sy are pixels per panel unit. The lambda below inverts the layout, subtracting
        // the 13-pixel y origin, and the tolerance is one pixel expressed in panel units.
        const auto sx = p.getWidth() / panel::designWidth, sy = p.getHeight() / panel::designHeight;
        const auto units = [&] (juce::Rectangle<int> r) {
            return juce::Rectangle<float> ((float) r.getX() / sx, ((float) r.getY() - 13.0f) / sy, (float) r.getWidth() / sx,
                                           (float) r.getHeight() / sy);
        };
        const auto tolerance = 1.0f / sx;

        expectRectangle (units (layout.display), unitsOf (table::displayWindow), tolerance);
        EXPECT_NEAR (units (layout.mainDial).getCentreX(), 900.0f, tolerance);
        EXPECT_NEAR (units (layout.mainDial).getCentreY(), 782.892f, tolerance);
        EXPECT_NEAR (units (layout.mainDial).getWidth(), 317.34f, tolerance);
        const auto selector = unitsOf (table::selector);
        // The selector's height has a floor of 28 pixels, which in panel units is 28 / sy.
        expectRectangle (units (layout.selector), selector.withHeight (std::max (selector.getHeight(), 28.0f / sy)), tolerance);

        for (size_t i = 0; i < table::smallDials.size(); ++i)
        {
            EXPECT_NEAR (units (layout.smallDials[i]).getCentreX(), (float) table::smallDials[i].centreX, tolerance) << i;
            EXPECT_NEAR (units (layout.smallDials[i]).getWidth(), 234.0f, tolerance) << i;
            // Small dial height is the larger of its table height and the 86-pixel floor converted
            // into units.
            EXPECT_NEAR (units (layout.smallDials[i]).getHeight(), std::max (313.2f, 86.0f / sy), tolerance) << i;
        }
        const auto& dial = table::smallDials[0];
        // The dial size is the table diameter in pixels divided by 0.828125, which makes it larger
        // than the drawn knob.
        EXPECT_NEAR (layout.dialSize, 2.0f * (float) dial.radius * sx / 0.828125f, 0.001f);
        // Half a pixel of tolerance allows for wholePixels rounding the top edge.
        EXPECT_NEAR ((float) layout.smallDials[0].getY(), 13.0f + (float) dial.centreY * sy - layout.dialSize / 2.0f - 4.0f, 0.5f);

        expectRectangle (panel::spectrumArea (p), panel::toScreen (p, unitsOf (table::spectrum)), 0.05f);
    }

    // Halves go to the even pixel, each of x, y, width and height on its own.
    EXPECT_EQ (panel::wholePixels ({ 0.5f, 1.5f, 2.5f, 3.5f }), juce::Rectangle<int> (0, 2, 2, 4));
    // For 450 x 270: x = 19.0, y = 270 * 0.0648 = 17.5, which rounds to the even 18. Width is
    // 412.0 and height 137.5, which rounds to the even 138.
    EXPECT_EQ (panel::layOutPanel ({ 0, 0, 450, 270 }).display, juce::Rectangle<int> (19, 18, 412, 138));

    // An empty panel lays everything out empty or at the minimum sizes, without NaN.
    const auto empty = panel::layOutPanel ({});
    // With zero width and height, every proportional size is zero, so the display and main dial
    // are empty and the dial size is exactly 0.
    EXPECT_TRUE (empty.display.isEmpty());
    EXPECT_TRUE (empty.mainDial.isEmpty());
    EXPECT_EQ (empty.dialSize, 0.0f);
}

TEST (PanelLayout, LinesUpWithThePanelArtwork)
{
    // Measured on the generated panel background (1800 x 1080) and scaled to each size, not
    // taken from the panel table: the display window's opening, and the centres of the dark
    // wells the knobs sit in. A table changed without these, or a layout that leaves the table,
    // puts the children off the artwork.
    struct Case
    {
        juce::Point<float> size;
        juce::Rectangle<float> window;
        juce::Point<float> mainCentre;
        std::array<float, 5> smallCentreX;
        float smallCentreY;
    };
    // Both sizes are exact scales of the 1800 x 1080 artwork, 0.5 and 0.8, so each measured value
    // is scaled, for example 38 * 1.6 = 60.8.
    const Case cases[] {
        { { 900, 540 }, { 38.0f, 35.0f, 824.0f, 275.0f }, { 450.0f, 391.5f }, { 108.0f, 200.0f, 291.5f, 663.5f, 772.5f }, 424.0f },
        { { 1440, 864 }, { 60.8f, 56.0f, 1318.4f, 440.0f }, { 720.0f, 626.4f }, { 172.8f, 320.0f, 466.4f, 1061.6f, 1236.0f }, 678.4f },
    };
    // One pixel of tolerance, because the references were measured from artwork rather than
    // computed.
    constexpr float pixel = 1.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size.toString());
        const auto layout = panel::layOutPanel ({ 0.0f, 0.0f, c.size.x, c.size.y });

        expectRectangle (layout.display.toFloat(), c.window, pixel);
        EXPECT_NEAR (layout.mainDial.toFloat().getCentreX(), c.mainCentre.x, pixel);
        EXPECT_NEAR (layout.mainDial.toFloat().getCentreY(), c.mainCentre.y, pixel);

        // A small dial's knob is centred across its bounds and hangs 4 pixels below their top
        // (the parameter control's hardware-dial layout).
        for (size_t i = 0; i < c.smallCentreX.size(); ++i)
        {
            const auto bounds = layout.smallDials[i].toFloat();
            EXPECT_NEAR (bounds.getCentreX(), c.smallCentreX[i], pixel) << i;
            // The knob centre is the bounds' top plus the 4-pixel hang plus half the dial size.
            EXPECT_NEAR (bounds.getY() + 4.0f + layout.dialSize / 2.0f, c.smallCentreY, pixel) << i;
        }
    }
}

TEST (MainDialReadout, ShowsTheTarnPositionInWholeDegrees)
{
    // U+00B0 is the degree sign appended to every readout.
    const auto degree = juce::String::charToString ((juce::juce_wchar) 0x00b0);
    struct Case
    {
        float value;
        const char* text;
    };
    // Values 0 to 1 map linearly to -180 to +180 degrees, rounded to whole degrees, with a plus
    // sign only above zero. 0.5014 gives 0.504 degrees, shown as +1, while 0.501 gives 0.36, shown
    // as 0. Out-of-range values clamp, and NaN or infinity read as 0.
    const Case cases[] {
        { 0.5f, "0" },
        { 0.75f, "+90" },
        { 0.0f, "-180" },
        { 1.0f, "+180" },
        { 0.501f, "0" },
        { 0.5014f, "+1" },
        { 0.4986f, "-1" },
        { 0.25f, "-90" },
        { -3.0f, "-180" },
        { 7.0f, "+180" },
        { std::numeric_limits<float>::quiet_NaN(), "0" },
        { std::numeric_limits<float>::infinity(), "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (panel::mainDialReadout (c.value), juce::String (c.text) + degree) << c.value;
}

TEST (EngravedLettering, StrengthStaysInItsBandWithSparseDarkSpecks)
{
    // The hash spreads over 0 ... 1 and is fixed.
    EXPECT_EQ (EngravedLettering::latticeHash (3, 7), EngravedLettering::latticeHash (3, 7));
    // Swapping the coordinates must give a different hash, so the hash is not symmetric in x and
    // y.
    EXPECT_NE (EngravedLettering::latticeHash (3, 7), EngravedLettering::latticeHash (7, 3));

    int specks = 0, samples = 0;
    double hashSum = 0.0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
        {
            // x is shifted by -100 so that negative lattice coordinates are hashed too.
            const auto h = EngravedLettering::latticeHash (x - 100, y);
            ASSERT_GE (h, 0.0f);
            ASSERT_LE (h, 1.0f);
            hashSum += h;

            const auto k = EngravedLettering::engravingStrength ((float) x + 0.5f, (float) y * 0.8f + 0.1f, 0.16f, 0.16f, 0.16f);
            // Strength stays at or below 0.92. Dark specks may drop it below 0.62, but never under
            // 0.62 * 0.34.
            ASSERT_LE (k, 0.92f);
            ASSERT_GE (k, 0.62f * 0.34f);
            specks += k < 0.62f ? 1 : 0;
            ++samples;
        }
    // A mean near 0.5 over 40000 samples shows the hash spreads across 0 to 1.
    EXPECT_NEAR (hashSum / samples, 0.5, 0.02);
    EXPECT_GT (specks, 0);
    // Specks must appear, but in fewer than 1 in 20 samples, which here is 2000.
    EXPECT_LT (specks, samples / 20);

    // A lit edge below (the groove's lower wall) lifts the lettering; a dark one deepens it.
    EXPECT_GT (EngravedLettering::engravingStrength (40.5f, 40.5f, 0.5f, 0.2f, 0.2f),
               EngravedLettering::engravingStrength (40.5f, 40.5f, 0.2f, 0.5f, 0.5f));
}

TEST (EngravedLettering, RendersOnlyWhenItsInputsChange)
{
    juce::Image target (juce::Image::ARGB, 300, 120, true, juce::SoftwareImageType());
    // panelA is filled grey while panelB stays cleared, giving two backdrops that differ.
    juce::Image panelA (juce::Image::RGB, 180, 108, true, juce::SoftwareImageType());
    panelA.clear (panelA.getBounds(), juce::Colour (0xff404040));
    juce::Image panelB (juce::Image::RGB, 180, 108, true, juce::SoftwareImageType());

    EngravedLettering lettering;
    juce::Graphics g (target);
    g.setFont (juce::Font (40.0f));
    const juce::Rectangle<float> area (10, 10, 200, 60), units (92, 35, 450, 106);
    const juce::Colour colour (0xffc8ba95);

    struct Step
    {
        const char* what;
        std::function<void()> draw;
        int masks, tints;
    };
    // Each step's counts are cumulative. A colour change only re-tints, so masks stay at 1 while
    // tints reach 2. Size, panel, font, text and justification each add one mask and one tint. An
    // unchanged call or an empty area adds nothing. 33 and 36 are juce::Justification flags:
    // centred-left and centred.
    const Step steps[] {
        { "first", [&] { lettering.draw (g, "TARN", area, units, 33, colour, panelA); }, 1, 1 },
        { "unchanged", [&] { lettering.draw (g, "TARN", area, units, 33, colour, panelA); }, 1, 1 },
        { "colour", [&] { lettering.draw (g, "TARN", area, units, 33, colour.withAlpha (0.5f), panelA); }, 1, 2 },
        { "size", [&] { lettering.draw (g, "TARN", area.withWidth (210), units, 33, colour.withAlpha (0.5f), panelA); }, 2, 3 },
        { "panel", [&] { lettering.draw (g, "TARN", area.withWidth (210), units, 33, colour.withAlpha (0.5f), panelB); }, 3, 4 },
        { "font", [&] { g.setFont (juce::Font (30.0f)); lettering.draw (g, "TARN", area.withWidth (210), units, 33, colour.withAlpha (0.5f), panelB); }, 4, 5 },
        { "text", [&] { lettering.draw (g, "TARNS", area.withWidth (210), units, 33, colour.withAlpha (0.5f), panelB); }, 5, 6 },
        { "justification", [&] { lettering.draw (g, "TARNS", area.withWidth (210), units, 36, colour.withAlpha (0.5f), panelB); }, 6, 7 },
        { "empty area", [&] { lettering.draw (g, "TARNS", area.withHeight (0), units, 36, colour, panelB); }, 6, 7 },
    };
    for (const auto& step : steps)
    {
        step.draw();
        EXPECT_EQ (lettering.getMaskRenderCount(), step.masks) << step.what;
        EXPECT_EQ (lettering.getTintCount(), step.tints) << step.what;
    }

    // The cached image is the tinted lettering: some coverage, none of it stronger than the band allows.
    const auto& tinted = lettering.getTinted();
    ASSERT_TRUE (tinted.isValid());
    int covered = 0, strongest = 0;
    for (int y = 0; y < tinted.getHeight(); ++y)
        for (int x = 0; x < tinted.getWidth(); ++x)
        {
            const auto a = tinted.getPixelAt (x, y).getAlpha();
            covered += a > 0 ? 1 : 0;
            strongest = std::max (strongest, (int) a);
        }
    EXPECT_GT (covered, 200);
    // The strongest alpha is limited by the colour's 0.5 alpha times the band's top of 0.92, which
    // is about 117 out of 255, with 1 added for rounding.
    EXPECT_LE (strongest, juce::roundToInt (0.5f * 0.92f * 255.0f) + 1);
}

} // namespace
