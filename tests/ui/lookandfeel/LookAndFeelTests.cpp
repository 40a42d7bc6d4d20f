// The dial and selector look-and-feels drawing into images, with the real theme and with test
// themes made from copies of it.
#include "PrescaledImage.h"
#include "SharedImageCache.h"
#include "TarnFilmstripLookAndFeel.h"
#include "TarnPanel.h"
#include "TarnSelectorLookAndFeel.h"
#include "TarnSmallDialLookAndFeel.h"
#include "ThemeTestSupport.h"

#include <gtest/gtest.h>

using namespace orvane::dsp;
using namespace orvane::dsp::ui;
using tarn::test::meanByteDifference;
using tarn::test::realTheme;

namespace
{
juce::Image canvas (int size)
{
    // A cleared, square ARGB software canvas that the dials are drawn into.
    return juce::Image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
}

juce::Image decodedStrip (const ImageBytes& bytes)
{
    return SharedImageCache::decode (bytes);
}

const ControlVisual& visualOf (const EditorTheme& theme, const char* id)
{
    const auto* visual = findControlVisual (theme, id);
    EXPECT_NE (visual, nullptr) << id;
    return *visual;
}

// A main dial drawn at its native frame size, so that a plain frame is copied pixel for pixel.
juce::Image drawMainDial (TarnFilmstripLookAndFeel& lookAndFeel, float position)
{
    // 256 is the main dial's frame width (the first test checks getFrameWidth), and the empty id
    // stands for no parameter.
    return tarn::test::drawDial (lookAndFeel, {}, 256, position);
}

juce::Image drawSmallDial (TarnSmallDialLookAndFeel& lookAndFeel, const juce::String& parameterId, float position, int size = 128)
{
    // The default of 128 matches the small dial strips' frame size, which frameArea (..., 128)
    // uses below.
    return tarn::test::drawDial (lookAndFeel, parameterId, size, position);
}

juce::Rectangle<int> frameArea (int index, int frameSize)
{
    // Frame `index` is the square at x = index * frameSize. For example, frame 32 of a 256 strip
    // starts at x 8192.
    return { index * frameSize, 0, frameSize, frameSize };
}

bool isBlank (const juce::Image& image)
{
    // Blank means every pixel has alpha 0, so even a faint draw counts as drawn.
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (data.getPixelColour (x, y).getAlpha() != 0)
                return false;
    return true;
}

class LookAndFeelTest : public ::testing::Test
{
protected:
    // Cached images no longer in use are released before and after each test, so one test's
    // leftovers do not change another's decode and cache counts.
    void SetUp() override { SharedImageCache::releaseUnused(); }
    void TearDown() override { SharedImageCache::releaseUnused(); }
};
} // namespace

TEST_F (LookAndFeelTest, MainDialDrawsTheFrameOfTheSliderPosition)
{
    const auto& theme = realTheme();
    TarnFilmstripLookAndFeel lookAndFeel (&theme);
    ASSERT_TRUE (lookAndFeel.getStrip().isValid());
    EXPECT_TRUE (lookAndFeel.hasLitLayers());
    EXPECT_EQ (lookAndFeel.getFrameWidth(), 256);

    const auto base = decodedStrip (visualOf (theme, "tarn").baseStrip);
    // The main dial strip has 65 frames, so 0.25 lands on frame 16 and 1.0 on frame 64.
    for (const auto& [position, frame] : { std::pair { 0.0f, 0 }, { 0.5f, 32 }, { 1.0f, 64 }, { 0.25f, 16 } })
    {
        const auto drawn = drawMainDial (lookAndFeel, position);
        EXPECT_EQ (meanByteDifference (drawn, { 0, 0, 256, 256 }, base, frameArea (frame, 256)), 0.0) << position;
        // The check against another frame (the last one for frame 0, else the first) shows the
        // exact match is not just because frames look alike.
        EXPECT_GT (meanByteDifference (drawn, { 0, 0, 256, 256 }, base, frameArea (frame == 0 ? 64 : 0, 256)), 0.3) << position;
    }
}

TEST_F (LookAndFeelTest, MainDialGlowsThroughItsLightStrips)
{
    const auto& theme = realTheme();
    const auto& visual = visualOf (theme, "tarn");
    TarnFilmstripLookAndFeel lookAndFeel (&theme);
    const auto base = decodedStrip (visual.baseStrip);
    const auto light = decodedStrip (visual.lightStrip);
    const auto area = frameArea (32, 256);

    // Glow 1 from the centre: about 96 % light strip, 4 % base.
    lookAndFeel.glowLevel = 1.0f;
    lookAndFeel.glowWeights = { 0.0f, 1.0f, 0.0f };
    const auto lit = drawMainDial (lookAndFeel, 0.5f);
    tarn::test::saveSnapshot (lit, "main-dial-lit");
    // Glow 1 from the centre leaves the drawing much closer to the light strip than to the base.
    // The 0.15 factor and the base distance above 1 both hold only if the base still shows a
    // little.
    const double toLight = meanByteDifference (lit, { 0, 0, 256, 256 }, light, area);
    const double toBase = meanByteDifference (lit, { 0, 0, 256, 256 }, base, area);
    EXPECT_LT (toLight, toBase * 0.15);
    EXPECT_GT (toBase, 1.0);

    // Glow from the left only: the left light strip carries the light.
    const auto left = decodedStrip (visual.lightLeftStrip);
    // Balance[0] feeds the left light strip, so all the light from the left should draw nearer to
    // it than to the centre light strip.
    lookAndFeel.glowWeights = { 1.0f, 0.0f, 0.0f };
    const auto fromLeft = drawMainDial (lookAndFeel, 0.5f);
    EXPECT_LT (meanByteDifference (fromLeft, { 0, 0, 256, 256 }, left, area),
               meanByteDifference (fromLeft, { 0, 0, 256, 256 }, light, area));

    // No glow: the plain frame.
    lookAndFeel.glowLevel = 0.0f;
    EXPECT_EQ (meanByteDifference (drawMainDial (lookAndFeel, 0.5f), { 0, 0, 256, 256 }, base, area), 0.0);
}

TEST_F (LookAndFeelTest, LiveLightingHidesOnlyTheBuiltInDial)
{
    const auto& theme = realTheme();
    TarnFilmstripLookAndFeel main (&theme);
    TarnSmallDialLookAndFeel small;
    small.applyTheme (theme);
    // Both look-and-feels are told a live lighting pass is running.
    main.isLiveLightingActive = [] { return true; };
    small.isLiveLightingActive = [] { return true; };

    EXPECT_TRUE (isBlank (drawMainDial (main, 0.3f)));
    EXPECT_TRUE (isBlank (drawSmallDial (small, "body", 0.3f)));

    // User strips are drawn even while the lighting pass runs.
    main.setStrip (decodedStrip (theme.mainKnobStrip), false);
    small.setSharedStrip (decodedStrip (theme.smallKnobStrip));
    EXPECT_FALSE (isBlank (drawMainDial (main, 0.3f)));
    EXPECT_FALSE (isBlank (drawSmallDial (small, "body", 0.3f)));

    main.restoreBuiltInStrip();
    EXPECT_TRUE (main.isStripBuiltIn());
    EXPECT_TRUE (isBlank (drawMainDial (main, 0.3f)));
}

TEST_F (LookAndFeelTest, FinishTintWashesOnlyDialsWithoutLitLayers)
{
    const auto& theme = realTheme();
    TarnFilmstripLookAndFeel lookAndFeel (&theme);
    const auto plain = drawMainDial (lookAndFeel, 0.5f);

    // The built-in strip with lit layers takes no tint.
    lookAndFeel.finishTint = juce::Colour (0xffff0000);
    // With the built-in lit strip the red tint changes no byte at all.
    EXPECT_EQ (meanByteDifference (drawMainDial (lookAndFeel, 0.5f), { 0, 0, 256, 256 }, plain, { 0, 0, 256, 256 }), 0.0);

    // A user strip gets the finish wash at a tenth of its alpha, inside 82 % of the square.
    lookAndFeel.setStrip (decodedStrip (theme.mainKnobStrip), false);
    const auto tinted = drawMainDial (lookAndFeel, 0.5f);
    lookAndFeel.finishTint = juce::Colours::transparentBlack;
    const auto untinted = drawMainDial (lookAndFeel, 0.5f);

    const auto centreTinted = tinted.getPixelAt (128, 128);
    const auto centreUntinted = untinted.getPixelAt (128, 128);
    EXPECT_GT (centreTinted.getRed(), centreUntinted.getRed());
    // A tenth of a full red adds at most about 25 to red, so 30 leaves room for rounding.
    EXPECT_LE (centreTinted.getRed() - centreUntinted.getRed(), 30);
    // The corner at (2, 2) lies outside the tinted ellipse and must stay byte for byte the same.
    EXPECT_EQ (tinted.getPixelAt (2, 2), untinted.getPixelAt (2, 2)); // outside the ellipse
}

TEST_F (LookAndFeelTest, SmallDialsFindTheirSkinsAndLightFromFiveBands)
{
    const auto& theme = realTheme();
    TarnSmallDialLookAndFeel lookAndFeel;
    lookAndFeel.applyTheme (theme);
    // Five skins are loaded and the strips have 145 frames, so 0.5 draws frame 72 and 1.0 frame
    // 144 of the 128-wide strip.
    ASSERT_EQ (lookAndFeel.getSkins().size(), 5u);
    EXPECT_FALSE (lookAndFeel.getSharedStrip().isValid()); // every dial has a skin: no shared strip decoded
    EXPECT_EQ (lookAndFeel.getFrameCount(), 145);

    const auto& visual = visualOf (theme, "bodyFrequency");
    const auto base = decodedStrip (visual.baseStrip);
    const auto area = frameArea (72, 128);
    EXPECT_EQ (meanByteDifference (drawSmallDial (lookAndFeel, "bodyFrequency", 0.5f), { 0, 0, 128, 128 }, base, area), 0.0);
    EXPECT_EQ (meanByteDifference (drawSmallDial (lookAndFeel, "bodyFrequency", 1.0f), { 0, 0, 128, 128 }, base, frameArea (144, 128)), 0.0);

    // All light in the leftmost band: the left light strip dominates.
    lookAndFeel.glowLevel = 1.0f;
    lookAndFeel.glowBands = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    const auto lit = drawSmallDial (lookAndFeel, "bodyFrequency", 0.5f);
    tarn::test::saveSnapshot (lit, "small-dial-lit-left");
    const auto left = decodedStrip (visual.lightLeftStrip);
    const auto innerRight = decodedStrip (visual.innerLightRightStrip);
    // With all glow in band 0, the left light strip is the nearest of the strips checked. It is
    // much nearer than the base (under a fifth of that distance) and nearer than the inner right
    // light.
    EXPECT_LT (meanByteDifference (lit, { 0, 0, 128, 128 }, left, area), meanByteDifference (lit, { 0, 0, 128, 128 }, base, area) * 0.2);
    EXPECT_LT (meanByteDifference (lit, { 0, 0, 128, 128 }, left, area), meanByteDifference (lit, { 0, 0, 128, 128 }, innerRight, area));

    // flickerFor gives a phase and gain pair for each parameter id. For "bodyDecay" it is 2.1 and
    // 0.99, the same pair the six-light sweep in LitFrameTests uses, and "lowCut" keeps gain 1.
    const auto phaseAndLevel = TarnSmallDialLookAndFeel::flickerFor ("bodyDecay");
    EXPECT_FLOAT_EQ (phaseAndLevel.first, 2.1f);
    EXPECT_FLOAT_EQ (phaseAndLevel.second, 0.99f);
    EXPECT_FLOAT_EQ (TarnSmallDialLookAndFeel::flickerFor ("lowCut").second, 1.0f);
}

TEST_F (LookAndFeelTest, UnknownSmallDialDrawsTheSharedStripWithItsSideOverlay)
{
    const auto& theme = realTheme();
    TarnSmallDialLookAndFeel lookAndFeel;
    lookAndFeel.applyTheme (theme);

    const auto shared = decodedStrip (theme.smallKnobStrip);
    const auto sharedLeft = decodedStrip (theme.smallLightLeftStrip);
    // The shared small strip's frames are 256 wide, so the plain drawing at 256 copies frame 72
    // exactly.
    const auto area = frameArea (72, 256);

    const auto plain = drawSmallDial (lookAndFeel, "somethingElse", 0.5f, 256);
    EXPECT_TRUE (lookAndFeel.getSharedStrip().isValid());
    EXPECT_EQ (meanByteDifference (plain, { 0, 0, 256, 256 }, shared, area), 0.0);

    lookAndFeel.glowLevel = 1.0f;
    const auto glowing = drawSmallDial (lookAndFeel, "somethingElse", 0.5f, 256);
    // Glow moves the unknown dial away from the plain shared frame and toward the shared left
    // light overlay.
    EXPECT_GT (meanByteDifference (glowing, { 0, 0, 256, 256 }, shared, area), 0.5);
    EXPECT_LT (meanByteDifference (glowing, { 0, 0, 256, 256 }, sharedLeft, area), meanByteDifference (plain, { 0, 0, 256, 256 }, sharedLeft, area));

    // A user strip: no skins and no overlay.
    lookAndFeel.setSharedStrip (shared);
    EXPECT_FALSE (lookAndFeel.isSmallStripBuiltIn());
    EXPECT_EQ (meanByteDifference (drawSmallDial (lookAndFeel, "body", 0.5f, 256), { 0, 0, 256, 256 }, shared, area), 0.0);
}

TEST_F (LookAndFeelTest, ImagesDecodeOnceAtConstructionAndNeverWhileDrawing)
{
    const auto& theme = realTheme();
    const auto copy = theme; // a second editor's theme holds the same bytes elsewhere

    // Base, light, left and right strips: all at construction, so that the first glowing frame
    // (the first overload) does not stop to decode.
    const auto before = SharedImageCache::decodeCount();
    auto first = std::make_unique<TarnFilmstripLookAndFeel> (&theme);
    // The four decodes are the base, light, left and right strips, all done in the constructor.
    EXPECT_EQ (SharedImageCache::decodeCount() - before, 4);

    drawMainDial (*first, 0.5f);
    first->glowLevel = 0.8f;
    drawMainDial (*first, 0.5f);
    EXPECT_EQ (SharedImageCache::decodeCount() - before, 4);

    auto second = std::make_unique<TarnFilmstripLookAndFeel> (&copy);
    second->glowLevel = 0.8f;
    // A look-and-feel built from a copy of the theme adds no decode. It also shares the first
    // one's pixel data, so the cache matches equal bytes held by a different theme object.
    drawMainDial (*second, 0.5f);
    EXPECT_EQ (SharedImageCache::decodeCount() - before, 4);
    EXPECT_EQ (first->getStrip().getPixelData(), second->getStrip().getPixelData());

    // The small dials' strips, light strips included, when the theme is applied.
    auto small = std::make_unique<TarnSmallDialLookAndFeel>();
    const auto beforeTheme = SharedImageCache::decodeCount();
    small->applyTheme (theme);
    const auto atTheme = SharedImageCache::decodeCount();
    EXPECT_GT (atTheme - beforeTheme, 0);
    ASSERT_EQ (small->getSkins().size(), 5u);
    for (const auto& skin : small->getSkins())
        for (const auto* strip : { &skin.lightStrip, &skin.lightLeftStrip, &skin.innerLightLeftStrip, &skin.innerLightRightStrip, &skin.lightRightStrip })
            EXPECT_TRUE (strip->isValid()) << skin.parameterId;
    small->glowLevel = 0.8f;
    // Every small dial of the panel is drawn while glowing, and none of them may decode.
    for (const auto& dial : orvane::dsp::products::tarn::panel::smallDials)
        drawSmallDial (*small, dial.parameterId, 0.3f);
    EXPECT_EQ (SharedImageCache::decodeCount(), atTheme);
    small.reset();

    // Closing both editors gives the memory back.
    first.reset();
    second.reset();
    // After both main dials and the small dial are destroyed, the cache holds no images, with no
    // release call in between.
    EXPECT_EQ (SharedImageCache::cachedImageCount(), 0);
}

namespace
{
// A picture as the framework stretches it: the source area drawn into size x size.
juce::Image stretched (const juce::Image& source, juce::Rectangle<int> area, int size)
{
    auto image = canvas (size);
    juce::Graphics g (image);
    // The reference is the framework's own drawImage stretch of the source area to size x size.
    g.drawImage (source, 0, 0, size, size, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    return image;
}

// The largest difference of two pictures' stored (premultiplied) bytes.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    // Goes over a's pixels and reads b at the same coordinates, so both images are expected to be
    // the same size. The result is the largest gap of any channel.
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y).getPixelARGB(), q = b.getPixelAt (x, y).getPixelARGB();
            largest = std::max ({ largest, std::abs ((int) p.getRed() - (int) q.getRed()), std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                  std::abs ((int) p.getBlue() - (int) q.getBlue()), std::abs ((int) p.getAlpha() - (int) q.getAlpha()) });
        }
    return largest;
}
} // namespace

TEST_F (LookAndFeelTest, ResampledOnceThenCopiedIsWhatTheFrameworkStretchesEveryTime)
{
    const auto strip = decodedStrip (visualOf (realTheme(), "tarn").baseStrip);
    PrescaledImage prescaled;
    // The repeated {10, 97} pair draws the same frame at the same size twice, and the last pair
    // keeps frame 40 at a new size. The canvas is 7 pixels larger and the target is placed at (3,
    // 4), so the dial sits away from the origin.
    for (const auto& [frame, size] : { std::pair { 10, 97 }, { 10, 97 }, { 40, 97 }, { 40, 180 } })
    {
        auto image = canvas (size + 7);
        {
            juce::Graphics g (image);
            prescaled.draw (g, strip, frameArea (frame, 256), { 3, 4, size, size });
        }
        auto expected = canvas (size + 7);
        {
            juce::Graphics g (expected);
            g.drawImage (strip, 3, 4, size, size, frame * 256, 0, 256, 256);
        }
        // The framework samples in fixed point from the target's position: a different position
        // rounds a few pixels by one step.
        EXPECT_LT (meanByteDifference (image, image.getBounds(), expected, expected.getBounds()), 0.01) << frame << " " << size;
        EXPECT_LE (largestDifference (image, expected), 2) << frame << " " << size;
    }
}

TEST_F (LookAndFeelTest, DialsAtTheirShownSizeLookAsTheirFramesStretched)
{
    // Frames are resampled once per frame and size and blended at that size: a plain frame is
    // the framework's stretch of it, a lit one the stretch of the blend to within the rounding
    // of a step or two.
    const auto& theme = realTheme();
    TarnFilmstripLookAndFeel main (&theme);
    const auto base = decodedStrip (visualOf (theme, "tarn").baseStrip);
    for (const auto size : { 79, 143, 254 })
        EXPECT_EQ (largestDifference (tarn::test::drawDial (main, {}, size, 0.5f), stretched (base, frameArea (32, 256), size)), 0) << size;

    main.glowLevel = 0.9f;
    main.glowWeights = { 0.3f, 0.5f, 0.2f };
    // At 256 the lit blend is taken as the reference, and the smaller sizes must match its stretch
    // within a mean of 1 and a peak of 4 steps.
    const auto native = drawMainDial (main, 0.5f); // at 256 the blend is composeLitFrame's
    for (const auto size : { 79, 143 })
    {
        const auto shown = tarn::test::drawDial (main, {}, size, 0.5f);
        const auto expected = stretched (native, native.getBounds(), size);
        EXPECT_LT (meanByteDifference (shown, shown.getBounds(), expected, expected.getBounds()), 1.0) << size;
        EXPECT_LE (largestDifference (shown, expected), 4) << size;
    }

    TarnSmallDialLookAndFeel small;
    small.applyTheme (theme);
    small.glowLevel = 0.7f;
    small.glowBands = { 0.1f, 0.2f, 0.4f, 0.2f, 0.1f };
    const auto nativeSmall = drawSmallDial (small, "body", 0.3f);
    const auto shownSmall = drawSmallDial (small, "body", 0.3f, 47);
    const auto expectedSmall = stretched (nativeSmall, nativeSmall.getBounds(), 47);
    EXPECT_LT (meanByteDifference (shownSmall, shownSmall.getBounds(), expectedSmall, expectedSmall.getBounds()), 1.0);
}

TEST_F (LookAndFeelTest, SelectorFontFollowsTheBoxHeight)
{
    TarnSelectorLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff111812));
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xfff0e6cc));

    juce::ComboBox box;
    // Heights 20, 10, 30 and 0 give fonts of 13, 12, 16 and 12, so very small or zero heights do
    // not go below 12.
    for (const auto& [height, font] : { std::pair { 20, 13.0f }, { 10, 12.0f }, { 30, 16.0f }, { 0, 12.0f } })
    {
        box.setSize (120, height);
        EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), font) << height;
    }

    box.setSize (120, 24);
    auto image = canvas (120);
    juce::Graphics g (image);
    lookAndFeel.drawComboBox (g, 120, 24, false, 0, 0, 120, 24, box);
    // The middle of a 120 x 24 box is the well colour; x 107, near the right edge, falls on the
    // chevron.
    EXPECT_EQ (image.getPixelAt (60, 12), juce::Colour (0xff060a07)); // the dark well
    EXPECT_GT (image.getPixelAt (107, 12).getRed(), 60); // on the chevron
}

TEST_F (LookAndFeelTest, DrawingTinyAndEmptyAreasIsSafe)
{
    const auto& theme = realTheme();
    TarnFilmstripLookAndFeel main (&theme);
    TarnSmallDialLookAndFeel small;
    small.applyTheme (theme);
    main.glowLevel = small.glowLevel = 1.0f;

    auto image = canvas (8);
    juce::Graphics g (image);
    juce::Slider slider;
    for (const auto size : { 0, 1, 3 })
    {
        // Zero, one and three pixel areas are drawn at full glow; the test passes if drawing does
        // not fail.
        main.drawRotarySlider (g, 0, 0, size, size, 0.5f, 0.0f, 1.0f, slider);
        small.drawRotarySlider (g, 0, 0, size, size, 0.5f, 0.0f, 1.0f, slider);
    }

    TarnSmallDialLookAndFeel withoutTheme;
    // A small dial with no theme applied, and a main dial built with a null theme, both draw
    // nothing.
    EXPECT_TRUE (isBlank (drawSmallDial (withoutTheme, "body", 0.5f)));
    TarnFilmstripLookAndFeel noTheme (nullptr);
    EXPECT_TRUE (isBlank (drawMainDial (noTheme, 0.5f)));
}
