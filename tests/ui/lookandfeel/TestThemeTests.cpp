// Test themes made from a copy of the real one, with strips missing, short or of the wrong
// type: each falls back without reading outside an image.
#include "SharedImageCache.h"
#include "TarnFilmstripLookAndFeel.h"
#include "TarnSmallDialLookAndFeel.h"
#include "ThemeTestSupport.h"

#include <gtest/gtest.h>

using namespace orvane::dsp;
using namespace orvane::dsp::ui;
using tarn::test::decodePng;
using tarn::test::drawDial;
using tarn::test::encodePng;
using tarn::test::meanByteDifference;
using tarn::test::realTheme;

namespace
{
// Frames lie side by side in one row of a strip, so frame n starts at n times the frame size:
// frame 64 at a size of 256 is x 16384 to 16640, y 0 to 256.
juce::Rectangle<int> frameArea (int index, int frameSize)
{
    return { index * frameSize, 0, frameSize, frameSize };
}

// Strips re-encoded for test themes, made once per program (encoding them takes a while).
struct TestStrips
{
    ImageBytes mainBaseOneFrameShort;
    ImageBytes mainLightWithoutAlpha;
    ImageBytes bodyBaseOneFrameShort;
    ImageBytes bodyLightWithoutAlpha;

    // Built by the lambda on the first call and kept for the rest of the program; C++ runs a
    // function-local static's initialiser only once, even when several threads call it.
    static const TestStrips& get()
    {
        static const TestStrips strips = [] {
            const auto& theme = realTheme();
            const auto& main = *findControlVisual (theme, "tarn");
            const auto& body = *findControlVisual (theme, "body");
            const auto mainBase = decodePng (main.baseStrip);
            const auto bodyBase = decodePng (body.baseStrip);
            TestStrips s;
            // leftColumns keeps the leftmost columns, so cutting 256 columns drops the main
            // strip's last 256-pixel frame; the body strip loses 128 columns, one of its 128-pixel
            // frames.
            s.mainBaseOneFrameShort = encodePng (tarn::test::leftColumns (mainBase, mainBase.getWidth() - 256));
            // withoutAlpha converts to RGB, so the re-encoded PNG carries no alpha channel.
            s.mainLightWithoutAlpha = encodePng (tarn::test::withoutAlpha (decodePng (main.lightStrip)));
            s.bodyBaseOneFrameShort = encodePng (tarn::test::leftColumns (bodyBase, bodyBase.getWidth() - 128));
            s.bodyLightWithoutAlpha = encodePng (tarn::test::withoutAlpha (decodePng (body.lightStrip)));
            return s;
        }();
        return strips;
    }
};
} // namespace

TEST (TestThemes, MainStripOneFrameShortFallsBackToTheThemeStrip)
{
    auto theme = realTheme();
    findControlVisual (theme, "tarn")->baseStrip = TestStrips::get().mainBaseOneFrameShort;
    // The untouched strip is therefore 16640 wide, 65 frames of 256. The test stops here if that
    // does not hold, because the frame indices below rest on it.
    ASSERT_EQ (readPngHeaderInfo (findControlVisual (theme, "tarn")->baseStrip).width, 16640 - 256);

    TarnFilmstripLookAndFeel lookAndFeel (&theme);
    // A short base strip leaves the look-and-feel without lit layers, yet the strip it draws from
    // is the theme's full-width one.
    EXPECT_FALSE (lookAndFeel.hasLitLayers());
    EXPECT_EQ (lookAndFeel.getStrip().getWidth(), 16640);

    // The theme's own main strip, with its light strip as an overlay while the glow is up.
    const auto fallback = SharedImageCache::decode (theme.mainKnobStrip);
    // Position 1.0 draws frame 64, the one the short strip lacks. With no glow, the drawing
    // matches that frame of the fallback strip byte for byte.
    EXPECT_EQ (meanByteDifference (drawDial (lookAndFeel, {}, 256, 1.0f), { 0, 0, 256, 256 }, fallback, frameArea (64, 256)), 0.0);
    lookAndFeel.glowLevel = 0.6f;
    // With the glow up, the light overlay changes the pixels, so the mean difference rises above
    // half a byte.
    EXPECT_GT (meanByteDifference (drawDial (lookAndFeel, {}, 256, 1.0f), { 0, 0, 256, 256 }, fallback, frameArea (64, 256)), 0.5);
}

TEST (TestThemes, SmallStripOneFrameShortIsSkippedForTheSharedStrip)
{
    auto theme = realTheme();
    findControlVisual (theme, "body")->baseStrip = TestStrips::get().bodyBaseOneFrameShort;

    // Skins are made by applyTheme, not by the constructor.
    TarnSmallDialLookAndFeel lookAndFeel;
    lookAndFeel.applyTheme (theme);
    // Four skins remain and none belongs to body: its short strip is dropped rather than drawn
    // from.
    EXPECT_EQ (lookAndFeel.getSkins().size(), 4u);
    for (const auto& skin : lookAndFeel.getSkins())
        EXPECT_NE (skin.parameterId, "body");
    ASSERT_TRUE (lookAndFeel.getSharedStrip().isValid());

    const auto shared = SharedImageCache::decode (theme.smallKnobStrip);
    // Position 0.0 picks frame 0, and the body dial is drawn exactly from the shared small strip.
    EXPECT_EQ (meanByteDifference (drawDial (lookAndFeel, "body", 256, 0.0f), { 0, 0, 256, 256 }, shared, frameArea (0, 256)), 0.0);
}

TEST (TestThemes, LightStripWithoutAlphaDisablesTheLitLayers)
{
    auto theme = realTheme();
    findControlVisual (theme, "tarn")->lightStrip = TestStrips::get().mainLightWithoutAlpha;
    findControlVisual (theme, "body")->lightStrip = TestStrips::get().bodyLightWithoutAlpha;

    TarnFilmstripLookAndFeel main (&theme);
    TarnSmallDialLookAndFeel small;
    small.applyTheme (theme);
    // Full glow on both, so any lit layer still in use would change the drawn pixels.
    main.glowLevel = small.glowLevel = 1.0f;

    // Full glow, yet the plain frames: no lit composition and no overlay.
    const auto mainBase = SharedImageCache::decode (findControlVisual (theme, "tarn")->baseStrip);
    const auto bodyBase = SharedImageCache::decode (findControlVisual (theme, "body")->baseStrip);
    // Position 0.5 lands on frame 32 of the main strip and frame 72 of the body strip, and both
    // match their plain base frames exactly.
    EXPECT_EQ (meanByteDifference (drawDial (main, {}, 256, 0.5f), { 0, 0, 256, 256 }, mainBase, frameArea (32, 256)), 0.0);
    EXPECT_EQ (meanByteDifference (drawDial (small, "body", 128, 0.5f), { 0, 0, 128, 128 }, bodyBase, frameArea (72, 128)), 0.0);

    // The other small dials still glow.
    const auto freqBase = SharedImageCache::decode (findControlVisual (theme, "bodyFrequency")->baseStrip);
    // bodyFrequency keeps its own light strip with alpha, so at full glow it differs from its base
    // frame by more than a byte on average.
    EXPECT_GT (meanByteDifference (drawDial (small, "bodyFrequency", 128, 0.5f), { 0, 0, 128, 128 }, freqBase, frameArea (72, 128)), 1.0);
}

TEST (TestThemes, MissingDirectionalStripsTakeTheSmallerBlends)
{
    auto theme = realTheme();
    auto& main = *findControlVisual (theme, "tarn");
    // Clearing the bytes leaves empty strips, which is the case where the theme has none.
    main.lightLeftStrip.clear();
    main.lightRightStrip.clear();
    auto& body = *findControlVisual (theme, "body");
    body.innerLightLeftStrip.clear(); // four-light blend
    auto& decay = *findControlVisual (theme, "bodyDecay");
    for (auto* bytes : { &decay.lightLeftStrip, &decay.lightRightStrip, &decay.innerLightLeftStrip, &decay.innerLightRightStrip })
        bytes->clear(); // glow blend only

    TarnFilmstripLookAndFeel mainLookAndFeel (&theme);
    TarnSmallDialLookAndFeel small;
    small.applyTheme (theme);
    mainLookAndFeel.glowLevel = small.glowLevel = 1.0f;
    // All weight goes on the first glow component and the first band, so the lit frame should be
    // the centre light alone.
    mainLookAndFeel.glowWeights = small.glowWeights = { 1.0f, 0.0f, 0.0f };
    small.glowBands = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };

    // Without directional strips a full glow is the centre light strip's frame alone.
    const auto mainLight = SharedImageCache::decode (main.lightStrip);
    EXPECT_EQ (meanByteDifference (drawDial (mainLookAndFeel, {}, 256, 0.5f), { 0, 0, 256, 256 }, mainLight, frameArea (32, 256)), 0.0);
    const auto decayLight = SharedImageCache::decode (decay.lightStrip);
    EXPECT_EQ (meanByteDifference (drawDial (small, "bodyDecay", 128, 0.5f), { 0, 0, 128, 128 }, decayLight, frameArea (72, 128)), 0.0);

    // Body keeps its left and right strips: the four-light blend follows the left balance.
    const auto bodyLeft = SharedImageCache::decode (body.lightLeftStrip);
    const auto bodyBase = SharedImageCache::decode (body.baseStrip);
    const auto drawn = drawDial (small, "body", 128, 0.5f);
    // The drawn body dial must be more than five times nearer its left light strip than its base
    // strip, measured by mean byte difference.
    EXPECT_LT (meanByteDifference (drawn, { 0, 0, 128, 128 }, bodyLeft, frameArea (72, 128)),
               meanByteDifference (drawn, { 0, 0, 128, 128 }, bodyBase, frameArea (72, 128)) * 0.2);
}

TEST (TestThemes, BrokenOrMissingImagesNeverCrash)
{
    auto theme = realTheme();
    // Nine bytes that do not begin with a PNG signature.
    const ImageBytes garbage { 'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g' };
    auto truncated = findControlVisual (theme, "body")->baseStrip;
    // Half of a valid PNG: the header is intact but the data stops short.
    truncated.resize (truncated.size() / 2);

    // A header promising a huge image is refused before anything is decoded.
    auto huge = findControlVisual (theme, "tarn")->lightStrip;
    // In a PNG, bytes 16 to 23 are the IHDR width and height, so each becomes 0x7f7f7f7f.
    for (int i = 16; i < 24; ++i)
        huge[(size_t) i] = (char) 0x7f;

    findControlVisual (theme, "tarn")->lightStrip = huge;
    findControlVisual (theme, "body")->baseStrip = truncated;
    findControlVisual (theme, "bodyFrequency")->lightStrip = garbage;
    // Frame widths and a frame count are changed while the strips stay as they are, so any cutting
    // of frames must be checked against the image's real size.
    findControlVisual (theme, "bodyDecay")->frameWidth = 0;
    findControlVisual (theme, "outputTrim")->frameWidth = 2000;
    findControlVisual (theme, "flavourAmount")->frameCount = 144;
    // The shared small strip is garbage as well, so the small dials have no fallback strip to use.
    theme.smallKnobStrip = garbage;
    theme.smallLightLeftStrip.clear();

    // The cache's decoder refuses both inputs and returns null images.
    EXPECT_FALSE (SharedImageCache::decode (huge).isValid());
    EXPECT_FALSE (SharedImageCache::decode (garbage).isValid());

    TarnFilmstripLookAndFeel main (&theme);
    TarnSmallDialLookAndFeel small;
    small.applyTheme (theme);
    main.glowLevel = small.glowLevel = 1.0f;

    // The main strip still comes from the theme's mainKnobStrip, which is untouched.
    EXPECT_TRUE (main.getStrip().isValid());
    // These draws carry no expectations of their own: they only have to return.
    drawDial (main, {}, 256, 0.5f);
    // "other" names no control in the theme, so it takes the default path.
    for (const auto* id : { "body", "bodyFrequency", "bodyDecay", "outputTrim", "flavourAmount", "other" })
        drawDial (small, id, 128, 0.7f);

    EXPECT_EQ (small.getSkins().size(), 1u); // only bodyFrequency survives, without its light
    EXPECT_FALSE (small.getSharedStrip().isValid());

    // A default-constructed theme, with no image bytes at all.
    EditorTheme empty;
    TarnFilmstripLookAndFeel emptyMain (&empty);
    TarnSmallDialLookAndFeel emptySmall;
    emptySmall.applyTheme (empty);
    drawDial (emptyMain, {}, 64, 0.5f);
    drawDial (emptySmall, "body", 64, 0.5f);
    // With no strip to draw from, the main look-and-feel holds a null image; the draws above still
    // had to return.
    EXPECT_FALSE (emptyMain.getStrip().isValid());
}
