#include "MessageLoop.h"
#include "SpectralFrameCompositor.h"
#include "TarnSpectralDisplay.h"

#include "DisplayTestSupport.h"
#include "InkCanvasTestSupport.h"
#include "LightingPathChoice.h"
#include "ReusedAddressImage.h"
#include "TarnSpectralDisplayTestAccess.h"
#include "ThemeTestSupport.h"
#include "XvfbWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace orvane::dsp;
using namespace orvane::dsp::ui;
using Access = TarnSpectralDisplayTestAccess;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Records what the display reports to the workspace.
struct Recorder
{
    std::vector<float> changes;
    std::vector<bool> gestures;
    int sceneLightCalls = 0;
    int glowCalls = 0;
    TarnSceneLights lastLights {};
    float lastGlow = 0.0f;
    std::array<float, 5> lastBands {};

    void attach (TarnSpectralDisplay& d)
    {
        d.onLowCutChanged = [this] (float hz) { changes.push_back (hz); };
        d.onLowCutGesture = [this] (bool starting) { gestures.push_back (starting); };
        d.onSceneLights = [this] (const TarnSceneLights& lights) { ++sceneLightCalls; lastLights = lights; };
        d.onSpectrumGlow = [this] (float glow, const std::array<float, 5>& bands) { ++glowCalls; lastGlow = glow; lastBands = bands; };
    }
};

void feed (TarnSpectralDisplay& d, size_t index, float level = 0.5f)
{
    const auto& frames = displaytests::realisticFeed().frames;
    const auto& s = frames[index % frames.size()];
    d.pushAnalyserSpectra (s.analyserLeft, s.analyserRight, level, 48000.0, s.blockCount + 1000000 * (index / frames.size()));
    Access::markDataNow (d);
}

// Plays the realistic feed into the display: about three editor ticks of frames per feed.
void play (TarnSpectralDisplay& d, int feeds, float level = 0.5f)
{
    for (int i = 0; i < feeds; ++i)
    {
        feed (d, (size_t) i, level);
        Access::frames (d, 2);
    }
}

juce::MouseEvent mouseEvent (TarnSpectralDisplay& d, juce::Point<float> position, juce::Point<float> downPosition,
                             juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &d, &d, now, downPosition, now, clicks, position != downPosition);
}

struct Brightness
{
    int lit = 0; // pixels clearly above the background
    float mean = 0; // mean of the green channel
};

Brightness measure (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (image.getBounds());
    Brightness b;
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            sum += c.getGreen();
            if (c.getGreen() > 60)
                ++b.lit;
        }
    b.mean = area.isEmpty() ? 0.0f : (float) (sum / area.getWidth() / area.getHeight());
    return b;
}

// A display on a shown desktop window of the size it has in a 450 x 360 editor.
class ShownDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tarn::test::tolerateMissingWindowManager();
        const auto size = displaytests::displaySizeInEditor (450, 360);
        display = std::make_unique<TarnSpectralDisplay> (false);
        display->setSize (size.width, size.height);
        display->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasDropShadow);
        display->setVisible (true);
        Access::takeClocks (*display);
        recorder.attach (*display);
    }

    void TearDown() override { display.reset(); }

    juce::Image snapshot() { return display->createComponentSnapshot (display->getLocalBounds(), true, 1.0f); }

    std::unique_ptr<TarnSpectralDisplay> display;
    Recorder recorder;
};
} // namespace

TEST (TarnSpectralDisplayFeeds, BadValuesAreClampedBeforeTheyReachDrawing)
{
    TarnSpectralDisplay display (false);
    display.setSize (412, 138);

    float left[256], right[256];
    for (int i = 0; i < 256; ++i)
    {
        left[i] = (i % 4 == 0) ? notANumber : (i % 4 == 1 ? infinity : (i % 4 == 2 ? -infinity : 2.0f));
        right[i] = (i % 2 == 0) ? -1.0f : 0.5f;
    }
    display.pushAnalyserSpectra (left, right, notANumber, 4000.0, 1);
    EXPECT_EQ (Access::levelTarget (display), 0.0f);
    EXPECT_EQ (Access::sampleRate (display), 48000.0);
    EXPECT_EQ (Access::spectrumTarget (display, 0, 0), 0.0f);
    EXPECT_EQ (Access::spectrumTarget (display, 0, 1), 0.0f);
    EXPECT_EQ (Access::spectrumTarget (display, 0, 2), 0.0f);
    EXPECT_EQ (Access::spectrumTarget (display, 0, 3), 1.0f);
    EXPECT_EQ (Access::spectrumTarget (display, 1, 0), 0.0f);
    EXPECT_EQ (Access::spectrumTarget (display, 1, 1), 0.5f);

    display.pushAnalyserSpectra (left, right, infinity, std::numeric_limits<double>::quiet_NaN(), 2);
    EXPECT_EQ (Access::levelTarget (display), 0.0f);
    EXPECT_EQ (Access::sampleRate (display), 48000.0);
    display.pushAnalyserSpectra (left, right, 7.0f, 44100.0, 3);
    EXPECT_EQ (Access::levelTarget (display), 1.0f);

    // The same engine block is not taken twice.
    float silent[256] {};
    display.pushAnalyserSpectra (silent, silent, 0.25f, 44100.0, 3);
    EXPECT_EQ (Access::levelTarget (display), 1.0f);

    Recorder recorder;
    recorder.attach (display);
    Access::frames (display, 30);
    for (const auto& light : recorder.lastLights)
    {
        EXPECT_TRUE (std::isfinite (light.x) && std::isfinite (light.y) && std::isfinite (light.power)) << light.x;
        EXPECT_GE (light.power, 0.0f);
    }
    for (auto b : recorder.lastBands)
        EXPECT_TRUE (std::isfinite (b));

    display.setLowCutHz (notANumber);
    EXPECT_EQ (display.getLowCutHz(), 0.0f);
    display.setLowCutHz (-3.0f);
    EXPECT_EQ (display.getLowCutHz(), 0.0f);
    display.setLowCutHz (1e9f);
    EXPECT_EQ (display.getLowCutHz(), 300.0f);

    // Paints at extreme sizes without touching an empty inner rectangle.
    for (const auto& size : { juce::Point<int> (5000, 30), juce::Point<int> (39, 200), juce::Point<int> (40, 30), juce::Point<int> (1, 1) })
    {
        display.setSize (size.x, size.y);
        Access::frame (display);
        const auto image = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (image.isValid());
    }
}

TEST (TarnSpectralDisplayFeeds, EveryNewClipCountFlashesTheFirstOneToo)
{
    // The counter starts at 0: clips from before the editor opened flash once when it opens.
    TarnSpectralDisplay unclipped (false);
    unclipped.noteClipCount (0, 1.5f);
    EXPECT_EQ (unclipped.clipFlashSeconds, 0.0f);

    TarnSpectralDisplay display (false);
    display.noteClipCount (12, 1.5f);
    EXPECT_FLOAT_EQ (display.clipFlashSeconds, 0.35f);
    EXPECT_FLOAT_EQ (display.clipFlashStrength, 0.65f);

    struct Step
    {
        std::uint64_t count;
        float peak;
        float seconds;
        float strength;
    };
    const Step steps[] = {
        { 12, 1.5f, 0.0f, 0.0f }, // unchanged
        { 13, 1.5f, 0.35f, 0.65f },
        { 14, 2.0f, 0.35f, 0.85f },
        { 15, 1.0f, 0.35f, 0.45f },
        { 16, notANumber, 0.0f, 0.0f },
        { 17, 0.9f, 0.0f, 0.0f },
        { 0, 1.5f, 0.0f, 0.0f }, // reset engine
    };
    for (const auto& s : steps)
    {
        display.clipFlashSeconds = 0.0f;
        display.clipFlashStrength = 0.0f;
        display.noteClipCount (s.count, s.peak);
        EXPECT_FLOAT_EQ (display.clipFlashSeconds, s.seconds) << s.count;
        EXPECT_FLOAT_EQ (display.clipFlashStrength, s.strength) << s.count;
    }
}

TEST (TarnSpectralDisplayFeeds, OverloadLightsTheSpillThenFades)
{
    TarnSpectralDisplay display (false);
    display.noteClipCount (0, 0.0f);
    display.noteClipCount (1, 1.5f);
    Access::frames (display, 20, 1.0 / 60.0); // 0.33 s
    EXPECT_GT (Access::overloadGlow (display), 0.6f);
    EXPECT_LE (Access::overloadGlow (display), 0.65f);
    Access::frames (display, 60, 1.0 / 60.0);
    EXPECT_EQ (display.clipFlashSeconds, 0.0f);
    EXPECT_LT (Access::overloadGlow (display), 0.2f);
}

// A fading overload that has come to rest is reported out, exactly, while the music goes on and in
// the last frame before silence stops the frames: what it lit (the panel, the dials, the lamps'
// warmth) is told to be unlit, not left with a remainder it would go on showing.
TEST (TarnSpectralDisplayFeeds, AFadedOverloadIsReportedOut)
{
    TarnSpectralDisplay display (false);
    display.setSize (412, 138);
    Recorder recorder;
    recorder.attach (display);
    display.noteClipCount (0, 0.0f);
    display.noteClipCount (1, 1.5f);
    play (display, 10);
    ASSERT_GT (recorder.lastGlow, 0.3f);

    // Ten seconds of music at most, the display's own.
    for (int i = 10; i < 310 && recorder.lastGlow > 0.0f; ++i)
        play (display, 1);
    EXPECT_EQ (recorder.lastGlow, 0.0f);
    for (const auto& light : recorder.lastLights)
        EXPECT_EQ (light.warmth, 0.0f) << light.power;

    display.noteClipCount (2, 1.5f);
    play (display, 10);
    ASSERT_GT (recorder.lastGlow, 0.3f);
    float silent[256] {};
    std::uint64_t block = 5000000;
    for (int i = 0; i < 600 && Access::clockRunning (display); ++i)
    {
        display.pushAnalyserSpectra (silent, silent, 0.0f, 48000.0, ++block);
        Access::frames (display, 2);
    }
    ASSERT_FALSE (Access::clockRunning (display));
    EXPECT_EQ (recorder.lastGlow, 0.0f);
}

TEST (TarnSpectralDisplayFeeds, SilenceSettlesAndStopsAnnouncingFrames)
{
    TarnSpectralDisplay display (false);
    display.setSize (412, 138);
    Recorder recorder;
    recorder.attach (display);

    play (display, 20);
    EXPECT_GT (recorder.sceneLightCalls, 30);
    auto maxPower = 0.0f;
    for (const auto& light : recorder.lastLights)
        maxPower = std::max (maxPower, light.power);
    EXPECT_GT (maxPower, 0.05f);

    // No feeds: stale after 0.35 s, everything decays and then the frames stop going out.
    for (int i = 0; i < 300; ++i)
        Access::frame (display, 1.0 / 60.0);
    const auto settledCalls = recorder.sceneLightCalls;
    Access::frames (display, 60);
    EXPECT_EQ (recorder.sceneLightCalls, settledCalls);
    EXPECT_EQ (recorder.glowCalls, settledCalls);
    for (const auto& light : recorder.lastLights)
        EXPECT_LT (light.power, 0.001f);

    // Music again: frames go out at once.
    play (display, 3);
    EXPECT_GT (recorder.sceneLightCalls, settledCalls);
}

TEST (TarnSpectralDisplayFeeds, SpectraDriveTheSmoothedCurvesAndGlow)
{
    TarnSpectralDisplay display (false);
    display.setSize (412, 138);
    Recorder recorder;
    recorder.attach (display);
    play (display, 40);

    EXPECT_TRUE (Access::analyserMode (display));
    auto sum = 0.0f;
    for (int i = 0; i < 256; ++i)
        sum += Access::spectrumSmoothed (display, 0, i);
    EXPECT_GT (sum, 1.0f);

    // Music has most energy low, that is near the centre of the display.
    auto total = 0.0f;
    for (auto b : recorder.lastBands)
        total += b;
    EXPECT_NEAR (total, 1.0f, 1e-3f);
    EXPECT_GT (recorder.lastBands[2], recorder.lastBands[0]);
    EXPECT_GT (recorder.lastBands[2], recorder.lastBands[4]);
}

TEST (TarnSpectralDisplayBloom, BlurSpreadsOnePixelBinomially)
{
    TarnSpectralDisplay display (false);
    auto glow = Access::glowImage (display);
    glow.clear (glow.getBounds());
    glow.setPixelAt (100, 50, juce::Colours::white);
    Access::blur (display);

    const auto& blurred = Access::glowBlurred (display);
    // 255 x 20/64 x 20/64, truncated per pass: 79 then 24.
    EXPECT_EQ (blurred.getPixelAt (100, 50).getAlpha(), 24);
    EXPECT_EQ (blurred.getPixelAt (99, 50).getAlpha(), blurred.getPixelAt (101, 50).getAlpha());
    EXPECT_EQ (blurred.getPixelAt (100, 47).getAlpha(), 1); // 79 x 1/64
    EXPECT_EQ (blurred.getPixelAt (100, 46).getAlpha(), 0);
    EXPECT_EQ (blurred.getPixelAt (104, 50).getAlpha(), 0);

    // An opaque edge row stays opaque: neighbours past the edge repeat it.
    glow.clear (glow.getBounds());
    for (int x = 0; x < glow.getWidth(); ++x)
        glow.setPixelAt (x, 0, juce::Colours::white);
    Access::blur (display);
    EXPECT_EQ (blurred.getPixelAt (10, 0).getAlpha(), 255 * 42 / 64); // 1 + 6 + 15 + 20 on the edge
}

TEST (TarnSpectralDisplayBloom, DotSpritesLandOnSubPixelOffsetsAndStayInside)
{
    juce::Image a (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    juce::Image b (juce::Image::ARGB, 20, 20, true, juce::SoftwareImageType());
    {
        juce::Image::BitmapData pa (a, juce::Image::BitmapData::readWrite);
        juce::Image::BitmapData pb (b, juce::Image::BitmapData::readWrite);
        TarnSpectralDisplay::drawDotSprite (pa, 10.999f, 10.0f, 1, juce::Colours::white);
        TarnSpectralDisplay::drawDotSprite (pb, 11.0f, 10.0f, 1, juce::Colours::white);
    }
    int lit = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
        {
            EXPECT_EQ (a.getPixelAt (x, y).getARGB(), b.getPixelAt (x, y).getARGB()) << x << "," << y;
            lit += a.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        }
    EXPECT_GT (lit, 4);
    EXPECT_GT (a.getPixelAt (11, 10).getAlpha(), a.getPixelAt (13, 10).getAlpha());

    // Partly outside, far outside and not a number: only inside pixels, no crash.
    juce::Image c (juce::Image::ARGB, 4, 4, true, juce::SoftwareImageType());
    {
        juce::Image::BitmapData pc (c, juce::Image::BitmapData::readWrite);
        TarnSpectralDisplay::drawDotSprite (pc, 0.0f, 0.0f, 1, juce::Colours::white);
        TarnSpectralDisplay::drawDotSprite (pc, 1e30f, -1e30f, 0, juce::Colours::white);
        TarnSpectralDisplay::drawDotSprite (pc, notANumber, 2.0f, 0, juce::Colours::white);
    }
    EXPECT_GT (c.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (c.getPixelAt (3, 3).getAlpha(), 0);
}

TEST (TarnSpectralDisplayBloom, SingleChannelBloomKeepsTheAlphaOfTheColouredOne)
{
    // Many overlapping dots of both sizes at several alphas, then the blur: the single-channel
    // bloom holds exactly the alpha the ARGB one has, before and after blurring.
    const auto ink = juce::Colour (0xffe8dcc0);
    juce::Image argb (juce::Image::ARGB, 64, 32, true, juce::SoftwareImageType());
    juce::Image alpha (juce::Image::SingleChannel, 64, 32, true, juce::SoftwareImageType());
    {
        juce::Image::BitmapData pa (argb, juce::Image::BitmapData::readWrite);
        juce::Image::BitmapData pb (alpha, juce::Image::BitmapData::readWrite);
        for (int i = 0; i < 400; ++i)
        {
            const auto x = 2.0f + (float) ((i * 37) % 600) / 10.0f, y = 2.0f + (float) ((i * 53) % 280) / 10.0f;
            const auto colour = ink.withAlpha (0.012f + 0.85f * (float) ((i * 11) % 17) / 16.0f);
            TarnSpectralDisplay::drawDotSprite (pa, x, y, i % 2, colour);
            TarnSpectralDisplay::drawDotSprite (pb, x, y, i % 2, colour);
        }
    }
    const auto sameAlpha = [] (const juce::Image& a, const juce::Image& b) {
        int differing = 0, lit = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                differing += a.getPixelAt (x, y).getAlpha() != b.getPixelAt (x, y).getAlpha() ? 1 : 0;
                lit += a.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
            }
        EXPECT_GT (lit, 500);
        return differing;
    };
    EXPECT_EQ (sameAlpha (argb, alpha), 0);

    juce::Image argbScratch (juce::Image::ARGB, 64, 32, true, juce::SoftwareImageType()), argbBlurred = argbScratch.createCopy();
    juce::Image alphaScratch (juce::Image::SingleChannel, 64, 32, true, juce::SoftwareImageType()), alphaBlurred = alphaScratch.createCopy();
    Access::blurImage (argb, argbScratch, argbBlurred);
    Access::blurImage (alpha, alphaScratch, alphaBlurred);
    EXPECT_EQ (sameAlpha (argbBlurred, alphaBlurred), 0);
}

TEST (TarnSpectralDisplayBloom, InkCanvasCarriesTheCoverageOfAStrokeOfItsWidth)
{
    InkCanvas canvas;
    canvas.reset (40, 10);
    EXPECT_TRUE (canvas.isEmpty());

    // A horizontal line along pixel centres: each pixel gets width x opacity.
    const juce::Point<float> line[] = { { 5.0f, 4.5f }, { 20.0f, 4.5f }, { 35.0f, 4.5f } };
    displaytests::addPolyline (canvas, line, 3, 0.52f, 1.0f);
    juce::Image image (juce::Image::ARGB, 40, 10, true, juce::SoftwareImageType());
    displaytests::compositeOnto (canvas, image, juce::Colours::white);
    for (int x = 6; x < 34; ++x)
    {
        EXPECT_NEAR (image.getPixelAt (x, 4).getAlpha(), 0.52f * 255.0f, 2.0f) << x;
        EXPECT_EQ (image.getPixelAt (x, 3).getAlpha(), 0) << x;
    }

    // Between two rows the ink splits; the total stays that of the stroke.
    canvas.reset (40, 10);
    canvas.addLine ({ 5.0f, 5.0f }, { 35.0f, 5.0f }, 0.52f, 0.5f);
    image.clear (image.getBounds());
    displaytests::compositeOnto (canvas, image, juce::Colours::white);
    EXPECT_NEAR (image.getPixelAt (20, 4).getAlpha() + image.getPixelAt (20, 5).getAlpha(), 0.26f * 255.0f, 2.0f);

    // Lines off the canvas or not finite leave it untouched.
    canvas.reset (40, 10);
    canvas.addLine ({ -50.0f, -50.0f }, { -20.0f, -40.0f }, 1.0f, 1.0f);
    canvas.addLine ({ notANumber, 2.0f }, { 10.0f, 2.0f }, 1.0f, 1.0f);
    EXPECT_TRUE (canvas.isEmpty());
}

namespace
{
// The ink of a canvas row, summed over the columns [from, to).
float rowInk (const InkCanvas& canvas, int y, int from, int to)
{
    float sum = 0.0f;
    for (int x = from; x < to; ++x)
        sum += canvas.row (y)[x];
    return sum;
}

float columnInk (const InkCanvas& canvas, int x)
{
    float sum = 0.0f;
    for (int y = 0; y < canvas.getHeight(); ++y)
        sum += canvas.row (y)[x];
    return sum;
}
} // namespace

TEST (TarnSpectralDisplayBloom, InkCanvasCurvesCarryTheInkOfTheirLengthColumnByColumn)
{
    InkCanvas canvas;
    canvas.reset (60, 40);

    // Level, falling x (as the left channel runs), on a row's centre: width x opacity per column.
    float xs[31], level[31], slope[31];
    for (int i = 0; i < 31; ++i)
    {
        xs[i] = 50.0f - (float) i * 1.3f;
        level[i] = 10.5f;
        slope[i] = 20.0f + (float) i * 0.5f; // half a row down per 1.3 columns
    }
    canvas.addCurve (xs, level, 31, 0.52f, 0.5f, 0.5f);
    for (int x = 12; x < 49; ++x)
        EXPECT_NEAR (canvas.row (10)[x], 0.26f, 0.01f) << x;
    EXPECT_NEAR (rowInk (canvas, 9, 0, 60) + rowInk (canvas, 11, 0, 60), 0.0f, 1e-6f);

    // Sloped, with the opacity falling from the first point to the last: each column carries
    // width x opacity x the length of the curve in it.
    canvas.reset (60, 40);
    canvas.addCurve (xs, slope, 31, 1.0f, 1.0f, 0.0f);
    const auto length = std::sqrt (1.0f + (0.5f / 1.3f) * (0.5f / 1.3f));
    for (const auto x : { 20, 30, 40 })
    {
        const auto opacity = 1.0f - (50.0f - ((float) x + 0.5f)) / (30.0f * 1.3f);
        EXPECT_NEAR (columnInk (canvas, x), length * opacity, 0.02f) << x;
    }

    // A steep stretch shares its ink among the rows it crosses, and in each row among the
    // columns its width covers where it crosses that row: half of it beyond the column's edge
    // where it enters the column, none in the middle, half beyond the other edge where it leaves.
    canvas.reset (60, 40);
    const float steepX[] = { 10.0f, 11.0f }, steepY[] = { 5.0f, 25.0f };
    canvas.addCurve (steepX, steepY, 2, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR (columnInk (canvas, 9) + columnInk (canvas, 10) + columnInk (canvas, 11), std::sqrt (1.0f + 400.0f), 0.05f);
    for (int y = 6; y < 24; ++y)
        EXPECT_NEAR (rowInk (canvas, y, 9, 12), std::sqrt (401.0f) / 20.0f, 0.01f) << y;
    EXPECT_NEAR (canvas.row (5)[9], canvas.row (5)[10] - 0.05f, 0.06f);
    EXPECT_GT (canvas.row (15)[10], 0.95f * std::sqrt (401.0f) / 20.0f);
    EXPECT_NEAR (canvas.row (24)[11], canvas.row (24)[10] - 0.05f, 0.06f);

    // Many curves at once lay down what they lay down one by one.
    InkCanvas one, many;
    one.reset (60, 40);
    many.reset (60, 40);
    InkCanvas::CurveColumns columns;
    ASSERT_TRUE (columns.build (xs, 31, 60));
    const InkCanvas::Curve curves[] = { { level, 0.52f, 0.3f, 0.3f }, { slope, 0.8f, 0.2f, 0.6f } };
    for (const auto& curve : curves)
        one.addCurve (columns, xs, curve.ys, 31, curve.width, curve.firstOpacity, curve.lastOpacity);
    many.addCurves (columns, xs, curves, 2, 31);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_NEAR (one.row (y)[x], many.row (y)[x], 1e-6f) << x << "," << y;

    // A reset leaves nothing, wherever the ink went (curves, lines, the margin, wide lines).
    many.addLine ({ -0.4f, 3.0f }, { 59.9f, 39.4f }, 2.0f, 1.0f);
    many.addVerticalLine (30.2f, 1.0f, 38.0f, 0.6f, 0.7f);
    displaytests::addWideLine (many, { 5.0f, 20.0f }, { 40.0f, 22.0f }, 4.8f, 0.5f);
    many.reset (60, 40);
    EXPECT_TRUE (many.isEmpty());
    for (int y = 0; y < 40; ++y)
        ASSERT_EQ (rowInk (many, y, 0, 60), 0.0f) << y;
}

TEST (TarnSpectralDisplayBloom, CoveringCurveCoversTheRowsOfItsWidthAtItsSegmentsOpacity)
{
    InkCanvas canvas;
    canvas.reset (80, 40);
    float xs[41], ys[41], opacity[41];
    for (int i = 0; i < 41; ++i)
    {
        xs[i] = 10.0f + (float) i * 1.5f;
        ys[i] = 20.0f;
        opacity[i] = i <= 20 ? 0.4f : 0.0f; // the second half is not drawn
    }
    canvas.addCoveringCurve (xs, ys, opacity, 41, 4.8f);

    // A 4.8-pixel band centred on y = 20, from 17.6 to 22.4: rows 18 to 21 fully, 17 and 22 by
    // 0.4 of a row.
    const auto x = 25;
    EXPECT_NEAR (canvas.row (18)[x], 0.4f, 1e-4f);
    EXPECT_NEAR (canvas.row (21)[x], 0.4f, 1e-4f);
    EXPECT_NEAR (canvas.row (17)[x], 0.4f * 0.4f, 1e-4f);
    EXPECT_NEAR (canvas.row (22)[x], 0.4f * 0.4f, 1e-4f);
    EXPECT_EQ (canvas.row (16)[x], 0.0f);
    EXPECT_EQ (canvas.row (23)[x], 0.0f);

    // Where no segment is drawn within reach there is nothing; the band ends within reach of
    // the last drawn segment.
    EXPECT_EQ (columnInk (canvas, 60), 0.0f);
    EXPECT_GT (columnInk (canvas, 41), 0.0f);
    EXPECT_EQ (columnInk (canvas, 46), 0.0f);
}

namespace
{
// A spectrum-like curve over 120 points on a 200 x 100 canvas: two narrow peaks with steep flanks
// and a broad hump, its segments in runs of two at one of nine levels (the spill's buckets), every
// seventeenth not drawn.
struct PeakedCurve
{
    static constexpr int count = 120;
    float xs[count], ys[count], level[count];

    PeakedCurve()
    {
        for (int i = 0; i < count; ++i)
        {
            xs[i] = 20.5f + (float) i * 1.3f;
            const auto x = (float) i;
            const auto peak = [&] (float at, float width, float height) { return height * std::exp (-(x - at) * (x - at) / (width * width)); };
            ys[i] = 85.0f - peak (25.0f, 2.5f, 70.0f) - peak (60.0f, 6.0f, 45.0f) - peak (95.0f, 1.8f, 60.0f);
            level[i] = i % 17 == 5 ? 0.0f : (float) (38 + ((i / 2) * 7) % 9) / 47.0f;
        }
    }

    std::vector<float> opacities (float alpha) const
    {
        std::vector<float> o (level, level + count);
        for (auto& v : o)
            v *= alpha;
        return o;
    }

    // The curve drawn with the framework's strokes, as a spill layer's drawing describes it: one
    // path per level, of one sub-path per segment, stroked with round caps and joints at alpha x
    // level, the paths one over another.
    juce::Image stroked (float width, float alpha) const
    {
        juce::Image image (juce::Image::ARGB, 200, 100, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        std::vector<float> levels (level + 1, level + count);
        std::sort (levels.begin(), levels.end());
        levels.erase (std::unique (levels.begin(), levels.end()), levels.end());
        for (const auto l : levels)
        {
            if (! (l > 0.0f))
                continue;
            juce::Path path;
            for (int i = 1; i < count; ++i)
            {
                if (level[i] != l)
                    continue;
                path.startNewSubPath (xs[i - 1], ys[i - 1]);
                path.lineTo (xs[i], ys[i]);
            }
            g.setColour (juce::Colours::white.withAlpha (l * alpha));
            g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        return image;
    }
};

// Per column, the alpha of the image and the coverage of the canvas summed down the column
// (alpha in 0 ... 1, coverage clamped to 1 per pixel).
std::pair<std::vector<float>, std::vector<float>> columnSums (const juce::Image& image, const InkCanvas& canvas)
{
    std::vector<float> drawn ((size_t) image.getWidth()), covered ((size_t) image.getWidth());
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            drawn[(size_t) x] += image.getPixelAt (x, y).getFloatAlpha();
            covered[(size_t) x] += std::min (canvas.row (y)[x], 1.0f);
        }
    return { drawn, covered };
}
} // namespace

TEST (TarnSpectralDisplayBloom, CoveringCurveCoversWhatAPathStrokerCoversAlongAPeakedCurve)
{
    // The spill's two wide layers: strokes of 4.8 and 2.8 pixels at 0.085 and 0.24. Column by
    // column the covering curve lays down within a tenth (and a little) what the stroker draws,
    // over the whole curve within 5 %, and pixel by pixel it differs by little.
    const PeakedCurve curve;
    for (const auto& [width, alpha] : { std::pair { 4.8f, 0.085f }, std::pair { 2.8f, 0.24f } })
    {
        const auto opacity = curve.opacities (alpha);
        InkCanvas canvas;
        canvas.reset (200, 100);
        canvas.addCoveringCurve (curve.xs, curve.ys, opacity.data(), PeakedCurve::count, width);
        const auto image = curve.stroked (width, alpha);
        const auto [drawn, covered] = columnSums (image, canvas);
        auto drawnTotal = 0.0f, coveredTotal = 0.0f, difference = 0.0f, pixels = 0.0f;
        for (int x = 0; x < 200; ++x)
        {
            EXPECT_NEAR (covered[(size_t) x], drawn[(size_t) x], 0.1f * drawn[(size_t) x] + 0.3f * alpha) << width << " at " << x;
            drawnTotal += drawn[(size_t) x];
            coveredTotal += covered[(size_t) x];
            for (int y = 0; y < 100; ++y)
            {
                const auto a = image.getPixelAt (x, y).getFloatAlpha(), b = std::min (canvas.row (y)[x], 1.0f);
                if (a > 0.0f || b > 0.0f)
                {
                    difference += std::abs (a - b);
                    pixels += 1.0f;
                }
            }
        }
        EXPECT_NEAR (coveredTotal, drawnTotal, 0.05f * drawnTotal) << width;
        EXPECT_LT (difference / pixels, 0.1f * alpha) << width;
    }
}

TEST (TarnSpectralDisplayBloom, InkCurvesWithSegmentOpacitiesCarryTheInkOfTheirSegments)
{
    // The spill's two thin layers: each segment's ink (width x opacity x length) as lines laid
    // one by one lay it down, up to every column within a few per cent, over the curve within 2 %.
    const PeakedCurve curve;
    InkCanvas::CurveColumns columns;
    ASSERT_TRUE (columns.build (curve.xs, PeakedCurve::count, 200));
    for (const auto width : { 1.45f, 0.62f })
    {
        InkCanvas byLines, asCurve;
        byLines.reset (200, 100);
        asCurve.reset (200, 100);
        for (int i = 1; i < PeakedCurve::count; ++i)
            if (curve.level[i] > 0.0f)
                byLines.addLine ({ curve.xs[i - 1], curve.ys[i - 1] }, { curve.xs[i], curve.ys[i] }, width, 0.72f * curve.level[i]);
        const InkCanvas::Curve curves[] = { { curve.ys, width, 0.72f, 0.0f, curve.level } };
        asCurve.addCurves (columns, curve.xs, curves, 1, PeakedCurve::count);

        // Lines splat their ink on the two nearest columns, curves keep it in the column it lies
        // in: so up to every column, what both laid down agrees within what one column's
        // boundary can move and a few per cent.
        auto linesTotal = 0.0f, curveTotal = 0.0f;
        for (int x = 0; x < 200; ++x)
        {
            const auto lines = columnInk (byLines, x), ink = columnInk (asCurve, x);
            linesTotal += lines;
            curveTotal += ink;
            const auto boundary = std::max ({ lines, ink, x + 1 < 200 ? columnInk (byLines, x + 1) : 0.0f });
            EXPECT_NEAR (curveTotal, linesTotal, 0.5f * boundary + 0.03f * linesTotal + 0.05f) << width << " up to " << x;
        }
        EXPECT_NEAR (curveTotal, linesTotal, 0.02f * linesTotal) << width;
    }
}

namespace
{
juce::Image solidImage (juce::Image::PixelFormat format, int w, int h, juce::Colour colour)
{
    juce::Image image (format, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    return image;
}

// A frame's layers over a plain underlay, with a mask that is whole but for the last column.
struct CompositorFixture
{
    static constexpr int w = 48, h = 6;

    CompositorFixture()
    {
        mask.width = w;
        mask.height = h;
        mask.coverage.assign ((size_t) (w * h), 255);
        for (int y = 0; y < h; ++y)
            mask.coverage[(size_t) (y * w + w - 1)] = 128;
        mask.first.assign ((size_t) h, 0);
        mask.end.assign ((size_t) h, w);
        overlayTiles.assign ((size_t) h, 0);
        for (auto* canvas : { &trails, &strokes, &particles, &spill })
            canvas->reset (w, h);
        layers.underlay = &underlay;
        layers.overlay = &overlay;
        layers.overlayTiles = &overlayTiles;
        layers.mask = &mask;
        layers.ink = ink;
        layers.inkUnderSpill = { &trails, &strokes, nullptr };
        layers.spill[0] = { &spill, spillColour };
        layers.inkOverSpill = &particles;
    }

    // Row 2 gets trails, strokes, spill and particles at known coverages.
    void inkRowTwo()
    {
        trails.addLine ({ 0.0f, 2.5f }, { (float) w, 2.5f }, 0.2f, 1.0f);
        strokes.addLine ({ 0.0f, 2.5f }, { (float) w, 2.5f }, 0.5f, 1.0f);
        spill.addLine ({ 0.0f, 2.5f }, { (float) w, 2.5f }, 0.3f, 1.0f);
        particles.addLine ({ 0.0f, 2.5f }, { (float) w, 2.5f }, 0.25f, 1.0f);
    }

    juce::Colour ink { 0xffdfcfa4 }, spillColour { 0xffff6627 };
    juce::Image underlay = solidImage (juce::Image::RGB, w, h, juce::Colour (0xff203040));
    juce::Image overlay = solidImage (juce::Image::ARGB, w, h, juce::Colours::transparentBlack);
    std::vector<TileMask> overlayTiles;
    FrameClipMask mask;
    InkCanvas trails, strokes, particles, spill;
    SpectralFrameCompositor::Layers layers;
    SpectralFrameCompositor compositor;
};

juce::Colour over (juce::Colour under, juce::Colour colour, float alpha)
{
    return under.interpolatedWith (colour, alpha);
}

void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance, const std::string& where)
{
    EXPECT_LE (std::abs ((int) actual.getRed() - (int) expected.getRed()), tolerance) << where << " " << actual.toString() << " " << expected.toString();
    EXPECT_LE (std::abs ((int) actual.getGreen() - (int) expected.getGreen()), tolerance) << where;
    EXPECT_LE (std::abs ((int) actual.getBlue() - (int) expected.getBlue()), tolerance) << where;
}
} // namespace

TEST (TarnSpectralDisplayFrame, OnePassGivesTheLayersDrawnOneOverAnother)
{
    CompositorFixture f;
    f.inkRowTwo();
    juce::Image frame (juce::Image::RGB, f.w, f.h, false, juce::SoftwareImageType());
    f.compositor.compose (frame, f.layers);

    // Trails, strokes, the spill, then particles, each source-over in turn.
    auto expected = over (over (f.underlay.getPixelAt (0, 0), f.ink, 0.2f), f.ink, 0.5f);
    expected = over (over (expected, f.spillColour, 0.3f), f.ink, 0.25f);
    expectColourNear (frame.getPixelAt (10, 2), expected, 2, "inked row");

    // Through half the mask, every layer at half its alpha.
    auto halved = over (over (f.underlay.getPixelAt (0, 0), f.ink, 0.1f), f.ink, 0.25f);
    halved = over (over (halved, f.spillColour, 0.15f), f.ink, 0.125f);
    expectColourNear (frame.getPixelAt (f.w - 1, 2), halved, 2, "half masked");

    // Rows without ink are the underlay, exactly.
    for (int x = 0; x < f.w; ++x)
        ASSERT_EQ (frame.getPixelAt (x, 0), f.underlay.getPixelAt (x, 0)) << x;

    // The next frame without ink brings back the underlay where the ink was.
    for (auto* canvas : { &f.trails, &f.strokes, &f.particles, &f.spill })
        canvas->reset (f.w, f.h);
    f.compositor.compose (frame, f.layers);
    for (int x = 0; x < f.w; ++x)
        ASSERT_EQ (frame.getPixelAt (x, 2), f.underlay.getPixelAt (x, 2)) << x;
}

TEST (TarnSpectralDisplayFrame, ABloomOfAlphaAloneStretchesAsTheArgbOneDoes)
{
    // Rows lit only at their first or last pixel: a single-channel bloom gives the frame an ARGB
    // bloom of the same alpha gives.
    CompositorFixture f;
    juce::Image alphaOnly (juce::Image::SingleChannel, 8, f.h, true, juce::SoftwareImageType());
    juce::Image argb (juce::Image::ARGB, 8, f.h, true, juce::SoftwareImageType());
    for (const auto& [x, y] : { std::pair { 0, 2 }, { 7, 5 } })
    {
        alphaOnly.setPixelAt (x, y, juce::Colours::white.withAlpha ((juce::uint8) 200));
        argb.setPixelAt (x, y, f.ink.withAlpha ((juce::uint8) 200));
    }
    const auto frameWith = [&f] (const juce::Image& bloom) {
        f.layers.bloom = &bloom;
        f.layers.bloomArea = { 0.0f, 0.0f, (float) f.w, (float) f.h };
        f.layers.bloomOpacity = 0.5f;
        SpectralFrameCompositor compositor;
        juce::Image frame (juce::Image::RGB, f.w, f.h, false, juce::SoftwareImageType());
        compositor.compose (frame, f.layers);
        return frame;
    };
    const auto fromAlpha = frameWith (alphaOnly), fromArgb = frameWith (argb);

    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
            ASSERT_EQ (fromAlpha.getPixelAt (x, y), fromArgb.getPixelAt (x, y)) << x << "," << y;
    for (const auto& [x, y] : { std::pair { 0, 2 }, { f.w - 1, 5 } })
        EXPECT_NE (fromAlpha.getPixelAt (x, y), f.underlay.getPixelAt (x, y)) << x << "," << y;
}

TEST (TarnSpectralDisplayFrame, BaselineAndCurveFillCoverTheirRowsAtTheirAlphas)
{
    CompositorFixture f;
    SpectralFrameCompositor::CurveFill fill;
    fill.reset (f.w);
    for (int x = 0; x < 24; ++x)
    {
        fill.top[0][(size_t) x] = 1.25f;
        fill.bottom[0][(size_t) x] = 3.0f;
        fill.alpha[0][(size_t) x] = 0.4f;
    }
    f.layers.fill = &fill;
    f.layers.baseline = { 0.0f, 4.15f, (float) f.w, 0.7f };
    f.layers.baselineAlpha = 0.5f;
    juce::Image frame (juce::Image::RGB, f.w, f.h, false, juce::SoftwareImageType());
    f.compositor.compose (frame, f.layers);

    const auto under = f.underlay.getPixelAt (0, 0);
    expectColourNear (frame.getPixelAt (5, 2), over (under, f.ink, 0.4f), 1, "fill");
    expectColourNear (frame.getPixelAt (5, 1), over (under, f.ink, 0.4f * 0.75f), 1, "fill's top row");
    expectColourNear (frame.getPixelAt (30, 2), under, 0, "no fill");
    expectColourNear (frame.getPixelAt (30, 4), over (under, f.ink, 0.5f * 0.7f), 1, "baseline");
}

TEST (TarnSpectralDisplayFeeds, SettledDisplayPausesItsClockUntilSomethingMoves)
{
    TarnSpectralDisplay display (false);
    display.setSize (412, 138);
    Recorder recorder;
    recorder.attach (display);
    play (display, 20);
    EXPECT_TRUE (Access::clockRunning (display));

    // Silence: once the settled frame has gone out, no frame steps and no fallback ticks.
    float silent[256] {};
    std::uint64_t block = 500;
    for (int i = 0; i < 400; ++i)
    {
        if (i % 3 == 0)
            display.pushAnalyserSpectra (silent, silent, 0.0f, 48000.0, ++block);
        Access::frame (display, 1.0 / 60.0);
    }
    EXPECT_FALSE (Access::clockRunning (display));
    const auto pausedAt = Access::animationTime (display);
    const auto calls = recorder.sceneLightCalls;
    display.pushAnalyserSpectra (silent, silent, 0.0f, 48000.0, ++block);
    Access::frames (display, 10);
    EXPECT_EQ (Access::animationTime (display), pausedAt);
    EXPECT_EQ (recorder.sceneLightCalls, calls);

    // An overload flash starts it again, and so does music.
    display.noteClipCount (7, 1.5f);
    display.noteClipCount (8, 1.5f);
    Access::frame (display);
    EXPECT_TRUE (Access::clockRunning (display));
    EXPECT_GT (Access::animationTime (display), pausedAt);
    EXPECT_GT (recorder.sceneLightCalls, calls);

    for (int i = 0; i < 400; ++i)
        Access::frame (display, 1.0 / 60.0);
    EXPECT_FALSE (Access::clockRunning (display));
    feed (display, 3);
    EXPECT_TRUE (Access::clockRunning (display));
}

TEST (TarnSpectralDisplayFrame, AfterMusicTheSettledFrameIsTheSilentOne)
{
    // Frames keep their pixels and are drawn again only where something was or is: once the
    // music has gone, nothing of it may be left.
    const auto art = tarn::test::decodePng (tarn::test::realTheme().panelImage);
    const auto makeDisplay = [&art] {
        auto d = std::make_unique<TarnSpectralDisplay> (false);
        d->setSize (412, 138);
        d->backdropImage = art;
        d->backdropCrop = displaytests::backdropCropOf (art);
        return d;
    };
    float silent[256] {};

    auto played = makeDisplay();
    play (*played, 40);
    (void) played->createComponentSnapshot (played->getLocalBounds(), true, 1.0f);
    for (std::uint64_t block = 900; block < 1300; ++block)
    {
        played->pushAnalyserSpectra (silent, silent, 0.0f, 48000.0, block);
        Access::frame (*played, 1.0 / 60.0);
        if (block % 40 == 0)
            (void) played->createComponentSnapshot (played->getLocalBounds(), true, 1.0f);
    }

    auto quiet = makeDisplay();
    quiet->pushAnalyserSpectra (silent, silent, 0.0f, 48000.0, 1);
    Access::frames (*quiet, 3);

    const auto a = played->createComponentSnapshot (played->getLocalBounds(), true, 1.0f);
    const auto b = quiet->createComponentSnapshot (quiet->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (tarn::test::meanByteDifference (a, a.getBounds(), b, b.getBounds()), 0.0);
}

TEST_F (ShownDisplay, SoftwarePaintShowsSpectraGridCaptionsAndHandle)
{
    play (*display, 60);
    const auto image = snapshot();
    const auto w = image.getWidth(), h = image.getHeight();
    const auto baseY = juce::roundToInt (h * 0.555f);

    // Spectra above the baseline on both sides.
    EXPECT_GT (measure (image, { w / 2 - 120, h / 6, 100, baseY - h / 6 - 3 }).lit, 5);
    EXPECT_GT (measure (image, { w / 2 + 20, h / 6, 100, baseY - h / 6 - 3 }).lit, 5);

    // Captions and the handle value text are drawn.
    const auto k = (float) w / displaytests::windowDesignWidth();
    const auto innerX = juce::roundToInt (20.0f * k), innerW = juce::roundToInt (w - 40.0f * k);
    EXPECT_GT (measure (image, { innerX + 5, baseY - 20, 12, 14 }).lit, 3); // "L"
    EXPECT_GT (measure (image, { innerX + innerW - 17, baseY - 20, 12, 14 }).lit, 3); // "R"
    EXPECT_GT (measure (image, { w / 2 - 29, baseY + 8, 58, 14 }).lit, 5); // "0 Hz"
    // The handle ring at the centre of the baseline.
    EXPECT_GT (measure (image, { w / 2 - 5, baseY - 5, 11, 11 }).lit, 4);

    // The handle's value follows the low cut.
    display->setLowCutHz (120.0f);
    const auto moved = snapshot();
    int differing = 0;
    for (int y = baseY + 8; y < baseY + 22; ++y)
        for (int x = w / 2 - 29; x < w / 2 + 29; ++x)
            differing += image.getPixelAt (x, y) != moved.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 10);
}

// The frame keeps its pixels from one paint to the next: the "CLIP" flag, drawn over it, must be
// drawn afresh each time (not piled up) and leave nothing behind once the flash is over.
TEST (TarnSpectralDisplayFrame, TheClipFlagIsDrawnAfreshEachPaintAndLeavesNothingBehind)
{
    const auto size = displaytests::displaySizeInEditor (900, 540);
    TarnSpectralDisplay display (false);
    display.setSize (size.width, size.height);
    float silent[256] {};
    display.pushAnalyserSpectra (silent, silent, 0.0f, 48000.0, 1);
    Access::frames (display, 3);
    const auto snapshot = [&] { return display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f); };
    const auto upperThird = juce::Rectangle<int> (0, 0, size.width, size.height / 3);
    const auto differing = [&] (const juce::Image& a, const juce::Image& b) {
        int count = 0;
        for (int y = upperThird.getY(); y < upperThird.getBottom(); ++y)
            for (int x = upperThird.getX(); x < upperThird.getRight(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    };
    const auto before = snapshot();

    display.noteClipCount (1, 0.5f);
    display.noteClipCount (2, 1.6f);
    Access::frame (display);
    const auto first = snapshot();
    EXPECT_GT (differing (first, before), 20); // the flag
    juce::Image later;
    for (int i = 0; i < 8; ++i)
    {
        Access::frame (display);
        later = snapshot();
    }
    EXPECT_EQ (differing (later, first), 0);

    Access::frames (display, 40); // 0.67 s: the flash lasts 0.35 s
    EXPECT_EQ (differing (snapshot(), before), 0);
}

// The display as the workspace shows it in a 900 x 540 editor, over the panel art; saved for
// looking at when TARN_UI_SNAPSHOT_DIR is set.
TEST (TarnSpectralDisplayScreenshot, OverThePanelArt)
{
    const auto size = displaytests::displaySizeInEditor (900, 540);
    TarnSpectralDisplay display (false);
    display.setOpaque (false);
    display.setSize (size.width, size.height);
    display.backdropImage = tarn::test::decodePng (tarn::test::realTheme().panelImage);
    ASSERT_TRUE (display.backdropImage.isValid());
    display.backdropCrop = displaytests::backdropCropOf (display.backdropImage);
    display.setLowCutHz (40.0f);

    float silent[256] {};
    display.pushAnalyserSpectra (silent, silent, 0.0f, 48000.0, 1);
    Access::frames (display, 3);
    const auto quiet = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);

    play (display, 90);
    const auto playing = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
    const auto spectrumArea = juce::Rectangle<int> (size.width / 2 - 200, size.height / 5, 400, size.height / 3);
    EXPECT_GT (measure (playing, spectrumArea).mean, measure (quiet, spectrumArea).mean + 3.0f);

    tarn::test::saveSnapshot (playing, "display-900x540");

    // An overload: the orange spill along the loudest parts and the "CLIP" flag.
    display.noteClipCount (1, 0.5f);
    display.noteClipCount (2, 1.6f);
    for (int i = 0; i < 8; ++i)
    {
        feed (display, (size_t) (90 + i));
        Access::frames (display, 2);
    }
    const auto overloaded = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
    const auto redness = [] (const juce::Image& image, juce::Rectangle<int> area) {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                count += (int) c.getRed() > (int) c.getBlue() + 80 ? 1 : 0;
            }
        return count;
    };
    EXPECT_GT (redness (overloaded, spectrumArea), redness (playing, spectrumArea) + 20);
    tarn::test::saveSnapshot (overloaded, "display-900x540-overload");
}

TEST (FramePacing, AFrameThatTookMostOfARefreshPeriodLetsOneBlankPass)
{
    struct Case
    {
        double workSeconds, periodSeconds;
        bool nextBlankPasses;
    };
    for (const auto displayFrame : { true, false })
        for (const auto& c : { Case { 0.002, 0.01, false }, Case { 0.007, 0.01, false }, Case { 0.008, 0.01, true },
                               Case { 0.05, 0.01, true }, Case { 0.012, 1.0 / 60.0, false }, Case { 0.013, 1.0 / 60.0, true } })
        {
            FramePacing pacing;
            EXPECT_TRUE (pacing.mayStartFrame());
            pacing.framePainted (c.workSeconds, c.periodSeconds, displayFrame);
            EXPECT_EQ (pacing.mayStartFrame(), ! c.nextBlankPasses) << c.workSeconds << " of " << c.periodSeconds;
            EXPECT_TRUE (pacing.mayStartFrame()) << "never two blanks in a row";
        }
}

TEST (FramePacing, AChangeThatWouldCrowdTheDisplaysFrameIsToldSo)
{
    FramePacing pacing;
    EXPECT_FALSE (pacing.wouldCrowd (0.005)); // no frame yet: 100 Hz, nothing drawn
    EXPECT_TRUE (pacing.wouldCrowd (0.008));

    pacing.framePainted (0.004, 0.01, true);
    EXPECT_FALSE (pacing.wouldCrowd (0.003));
    EXPECT_TRUE (pacing.wouldCrowd (0.004));

    // A change drawn in a blank of its own is paced, but says nothing of the display's frames.
    pacing.framePainted (0.009, 0.01, false);
    EXPECT_FALSE (pacing.mayStartFrame());
    EXPECT_FALSE (pacing.wouldCrowd (0.003));

    pacing.framePainted (0.006, 1.0 / 60.0, true);
    EXPECT_FALSE (pacing.wouldCrowd (0.006));
    EXPECT_TRUE (pacing.wouldCrowd (0.007));
}

TEST_F (ShownDisplay, AfterAFrameThatTookMostOfARefreshPeriodOneBlankPasses)
{
    play (*display, 10);
    const auto stepsAtTheNextBlank = [this] {
        feed (*display, 11);
        const auto before = Access::animationTime (*display);
        Access::vblank (*display);
        return Access::animationTime (*display) > before;
    };
    // The frame's work ends when it has been painted: this long after its blank.
    const auto paintedAfter = [this] (double seconds) {
        Access::clock += seconds;
        display->framePainted();
    };

    EXPECT_TRUE (stepsAtTheNextBlank());
    paintedAfter (0.0);
    EXPECT_TRUE (stepsAtTheNextBlank());

    paintedAfter (0.04); // more than most of any screen's refresh period
    EXPECT_FALSE (stepsAtTheNextBlank());
    EXPECT_TRUE (stepsAtTheNextBlank());
    paintedAfter (0.002);
    EXPECT_TRUE (stepsAtTheNextBlank());

    // A blank another takes for a change of its own: the display's frame waits for the next, and
    // that change is paced as a frame is.
    auto taken = 0;
    display->onBlank = [&taken] { return ++taken == 1; };
    EXPECT_FALSE (stepsAtTheNextBlank());
    paintedAfter (0.04);
    EXPECT_FALSE (stepsAtTheNextBlank());
    EXPECT_TRUE (stepsAtTheNextBlank());
    EXPECT_EQ (taken, 2) << "a blank let pass is left idle";
}

TEST_F (ShownDisplay, RightHandTopGridLineIsInsideTheClip)
{
    // Silence: only the grid, baseline, captions and handle.
    float silent[256] {};
    display->pushAnalyserSpectra (silent, silent, 0.0f, 48000.0, 1);
    Access::frames (*display, 3);
    const auto image = snapshot();
    const auto w = (float) image.getWidth();
    const auto k = w / displaytests::windowDesignWidth();
    const auto clipLeft = juce::roundToInt (20.0f * k);
    const auto clipRight = clipLeft + juce::roundToInt (w - 40.0f * k);
    const auto y = juce::roundToInt (image.getHeight() * 0.4f);

    const auto green = [&] (int x) { return (int) image.getPixelAt (x, y).getGreen(); };
    EXPECT_GT (green (clipLeft), green (clipLeft + 2)); // 20 kHz on the left
    EXPECT_GT (green (clipRight - 1), green (clipRight - 3)); // and its right-hand twin
}

TEST_F (ShownDisplay, DragsChangeTheLowCutInOneGesture)
{
    display->setLowCutHz (100.0f);
    const auto centre = juce::Point<float> ((float) display->getWidth() * 0.5f, (float) display->getHeight() * 0.555f);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);

    display->mouseDown (mouseEvent (*display, centre, centre, left));
    display->mouseDrag (mouseEvent (*display, centre + juce::Point<float> (4, 0), centre, left));
    display->mouseDrag (mouseEvent (*display, centre + juce::Point<float> (10, -5), centre, left));
    display->mouseUp (mouseEvent (*display, centre + juce::Point<float> (10, -5), centre, {}));

    EXPECT_EQ (recorder.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (recorder.changes, (std::vector<float> { 103.0f, 112.0f }));
    EXPECT_EQ (display->getLowCutHz(), 112.0f);

    // Shift drags finely.
    recorder.changes.clear();
    display->mouseDown (mouseEvent (*display, centre, centre, left));
    display->mouseDrag (mouseEvent (*display, centre + juce::Point<float> (10, -5), centre,
                                    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier)));
    display->mouseUp (mouseEvent (*display, centre, centre, {}));
    EXPECT_EQ (recorder.changes, (std::vector<float> { 114.0f })); // 112 + 1.8

    // Only the handle zone takes the mouse; elsewhere presses reach the workspace.
    EXPECT_TRUE (display->hitTest (juce::roundToInt (centre.x) + 29, juce::roundToInt (centre.y)));
    EXPECT_FALSE (display->hitTest (juce::roundToInt (centre.x) + 30, juce::roundToInt (centre.y)));
    EXPECT_FALSE (display->hitTest (10, 10));

    // A press outside the zone opens nothing.
    recorder.gestures.clear();
    display->mouseDown (mouseEvent (*display, { 5.0f, 5.0f }, { 5.0f, 5.0f }, left));
    display->mouseUp (mouseEvent (*display, { 5.0f, 5.0f }, { 5.0f, 5.0f }, {}));
    EXPECT_TRUE (recorder.gestures.empty());

    // Double-click turns the low cut off in one gesture.
    recorder.changes.clear();
    display->mouseDoubleClick (mouseEvent (*display, centre, centre, left, 2));
    EXPECT_EQ (recorder.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (recorder.changes, (std::vector<float> { 0.0f }));
    EXPECT_EQ (display->getLowCutHz(), 0.0f);
}

TEST_F (ShownDisplay, KeysStepTheLowCutEachInOneGesture)
{
    struct Step
    {
        int key;
        float expected;
    };
    display->setLowCutHz (295.0f);
    const Step steps[] = {
        { juce::KeyPress::pageUpKey, 300.0f },
        { juce::KeyPress::pageDownKey, 290.0f },
        { juce::KeyPress::leftKey, 289.0f },
        { juce::KeyPress::upKey, 290.0f },
        { juce::KeyPress::homeKey, 0.0f },
        { juce::KeyPress::downKey, 0.0f },
        { juce::KeyPress::endKey, 300.0f },
        { juce::KeyPress::rightKey, 300.0f },
    };
    for (const auto& s : steps)
    {
        recorder.gestures.clear();
        recorder.changes.clear();
        EXPECT_TRUE (display->keyPressed (juce::KeyPress (s.key, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_EQ (display->getLowCutHz(), s.expected);
        EXPECT_EQ (recorder.gestures, (std::vector<bool> { true, false }));
        EXPECT_EQ (recorder.changes, (std::vector<float> { s.expected }));
    }
    EXPECT_FALSE (display->keyPressed (juce::KeyPress ('x')));

    display->setEnabled (false);
    EXPECT_FALSE (display->keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_EQ (display->getLowCutHz(), 300.0f);
}

TEST_F (ShownDisplay, AccessibilityReadsAndSetsTheLowCut)
{
    auto* handler = display->getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (handler->getTitle(), "Low Cut");
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);

    EXPECT_EQ (value->getCurrentValueAsString(), "Off (0 Hz)");
    EXPECT_EQ (value->getRange().getMaximumValue(), 300.0);
    EXPECT_EQ (value->getRange().getInterval(), 1.0);

    display->setLowCutHz (42.4f);
    EXPECT_EQ (value->getCurrentValueAsString(), "42 Hz");
    EXPECT_TRUE (display->getDescription().contains ("Centre low cut 42 Hz."));

    value->setValueAsString ("75");
    EXPECT_EQ (display->getLowCutHz(), 75.0f);
    EXPECT_EQ (recorder.changes.back(), 75.0f);
    EXPECT_EQ (recorder.gestures, (std::vector<bool> { true, false }));
    value->setValueAsString (" OFF ");
    EXPECT_EQ (display->getLowCutHz(), 0.0f);
    value->setValue (1e9);
    EXPECT_EQ (display->getLowCutHz(), 300.0f);
    value->setValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (display->getLowCutHz(), 300.0f);

    display->setEnabled (false);
    EXPECT_TRUE (value->isReadOnly());
    value->setValue (10.0);
    EXPECT_EQ (display->getLowCutHz(), 300.0f);
}

TEST (TarnSpectralDisplayFieldView, ShowsCaptionsBeforeFeedsThenCurvesInCopperAndTeal)
{
    TarnSpectralDisplay display (false);
    display.setSize (693, 231);
    const auto W = 693.0f, H = 231.0f;
    const auto u = W / 1584.0f, v = H / 395.0f;
    const auto left = 22.0f * u, top = 12.0f * v, plotW = 1538.0f * u, plotH = 372.0f * v;
    const auto centreY = top + plotH * 0.5f, amplitude = 0.42f * plotH;

    // Before any feed: captions, grid labels and the centre line.
    Access::frames (display, 2);
    auto image = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
    EXPECT_FALSE (Access::analyserMode (display));
    const auto lit = [&] (float x, float y, float w, float h) { return measure (image, juce::Rectangle<float> (x, y, w, h).toNearestInt()).lit; };
    EXPECT_GT (lit (left, centreY - 24.0f, 40.0f, 13.0f), 5); // "INPUT"
    EXPECT_GT (lit (left, top + 0.82f * plotH, 80.0f, 13.0f), 5); // "TARN OUTPUT"
    EXPECT_GT (lit (left + plotW - 140.0f, centreY - 24.0f, 140.0f, 13.0f), 5); // "COPPER + / TEAL -"
    const auto centreRow = juce::roundToInt (centreY);
    EXPECT_GT (measure (image, { 100, centreRow, 100, 1 }).mean, measure (image, { 100, centreRow - 6, 100, 1 }).mean + 20.0f); // centre line

    // Known curves: before at 0.5 everywhere, after at 0.25, a narrowing: the lower curve is teal.
    float before[256], after[256];
    std::fill (std::begin (before), std::end (before), 0.5f);
    std::fill (std::begin (after), std::end (after), 0.25f);
    for (std::uint64_t block = 1; block <= 30; ++block)
    {
        display.pushFieldCurves (before, after, 0.5f, 48000.0, block);
        Access::markDataNow (display);
        Access::frames (display, 2);
    }
    image = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
    const auto upperY = centreY - amplitude * std::log1p (24.0f * 0.5f) / std::log (25.0f);
    const auto lowerY = centreY + amplitude * std::log1p (24.0f * 0.25f) / std::log (25.0f);
    const auto strongest = [&] (float y, auto score) {
        int best = -255;
        for (int dy = -2; dy <= 2; ++dy)
            for (int x = 200; x < 300; ++x)
            {
                const auto c = image.getPixelAt (x, juce::roundToInt (y) + dy);
                best = std::max (best, score (c));
            }
        return best;
    };
    EXPECT_GT (strongest (upperY, [] (juce::Colour c) { return (int) c.getRed() - (int) c.getBlue(); }), 40); // copper
    EXPECT_GT (strongest (lowerY, [] (juce::Colour c) { return (int) c.getGreen() - (int) c.getRed(); }), 20); // teal

    // A coarse feed after fine curves starts the trails afresh once; further coarse feeds do not.
    float coarse[32] {};
    display.pushCoarseFieldCurves (coarse, coarse, 0.5f, 48000.0, 100);
    EXPECT_EQ (Access::historyWriteIndex (display), 0u);
    Access::frames (display, 4);
    const auto index = Access::historyWriteIndex (display);
    EXPECT_GT (index, 0u);
    display.pushCoarseFieldCurves (coarse, coarse, 0.5f, 48000.0, 101);
    EXPECT_EQ (Access::historyWriteIndex (display), index);

    // The first analyser feed replaces the view.
    float spectrum[256] {};
    display.pushAnalyserSpectra (spectrum, spectrum, 0.5f, 48000.0, 102);
    EXPECT_TRUE (Access::analyserMode (display));
}

TEST (TarnSpectralDisplayOpenGL, GlPathRendersTheViewIntoOneImage)
{
    tarn::test::tolerateMissingWindowManager();
    if (! canAttachOpenGLContext())
        GTEST_SKIP() << "no GLX on this display";

    TarnSpectralDisplay display (true);
    ASSERT_TRUE (display.usesOpenGL);
    display.setSize (412, 138);
    display.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasDropShadow);
    display.setVisible (true);

    // The GL thread renders in its own time: waited for, with a generous deadline.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    for (int i = 0; ! Access::renderImage (display).isValid() && juce::Time::getMillisecondCounterHiRes() < deadline; ++i)
    {
        feed (display, (size_t) i);
        Access::frames (display, 2);
        display.repaint();
        tarn::test::runMessageLoopFor (30);
    }

    const auto& rendered = Access::renderImage (display);
    ASSERT_TRUE (rendered.isValid());
    EXPECT_GE (rendered.getWidth(), 412);
    EXPECT_GT (measure (rendered, rendered.getBounds()).lit, 50);

    // The framebuffer itself, read back on the GL thread.
    std::vector<juce::uint8> pixels ((size_t) 412 * 138 * 4);
    display.glContext.executeOnGLThread ([&pixels] (juce::OpenGLContext&) {
        juce::gl::glReadPixels (0, 0, 412, 138, juce::gl::GL_RGBA, juce::gl::GL_UNSIGNED_BYTE, pixels.data());
    },
                                         true);
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i + 1] > 60 ? 1 : 0;
    EXPECT_GT (lit, 50);
}

TEST (TarnSpectralDisplayLifetime, OpeningAndClosingFiftyTimesLeavesNothingBehind)
{
    // Run under AddressSanitizer in CI, this finds what a display leaves behind: its OpenGL
    // context, vertical-blank attachment, timer and images.
    tarn::test::tolerateMissingWindowManager();
    const auto withOpenGL = canAttachOpenGLContext();
    for (int i = 0; i < 50; ++i)
    {
        auto display = std::make_unique<TarnSpectralDisplay> (withOpenGL);
        display->setSize (412, 138);
        display->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasDropShadow);
        display->setVisible (true);
        feed (*display, (size_t) i);
        Access::frames (*display, 2);
        tarn::test::runMessageLoopFor (5);
    }
    SUCCEED();
}

// The compositor keeps the frame's pixels from one call to the next and draws again only what
// changed: a new frame must be drawn whole, even when its pixels were placed where a freed
// frame's had been.
TEST (TarnSpectralDisplayFrameCache, ANewFrameAtAFreedFramesAddressIsDrawnWhole)
{
    CompositorFixture f;
    f.inkRowTwo();
    {
        auto first = tarn::test::imageAtReusedAddress (juce::Image::RGB, f.w, f.h, juce::Colours::white);
        f.compositor.compose (first, f.layers);
    }

    // Without ink, a fresh frame is the underlay everywhere.
    for (auto* canvas : { &f.trails, &f.strokes, &f.particles, &f.spill })
        canvas->reset (f.w, f.h);
    auto second = tarn::test::imageAtReusedAddress (juce::Image::RGB, f.w, f.h, juce::Colours::white);
    f.compositor.compose (second, f.layers);
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
            ASSERT_EQ (second.getPixelAt (x, y), f.underlay.getPixelAt (x, y)) << x << "," << y;

    // Something drawn over the frame after the call is given back its static layers.
    f.compositor.markDrawn ({ 0, 0, f.w, f.h });
    second.clear (second.getBounds(), juce::Colours::white);
    f.compositor.compose (second, f.layers);
    EXPECT_EQ (second.getPixelAt (5, 4), f.underlay.getPixelAt (5, 4));
}

// The analyser view's static layers are drawn once per backdrop: a new backdrop whose pixels
// were placed where a freed one's had been is drawn, not the old one. The field view shows
// another backdrop in between, so that only the static layers could still refer to the first.
TEST (TarnSpectralDisplayFrameCache, ANewBackdropAtAFreedBackdropsAddressIsDrawn)
{
    TarnSpectralDisplay display (false);
    display.setSize (412, 138);
    float silent[256] {};
    std::uint64_t block = 1;
    const auto analyserSnapshot = [&] {
        display.pushAnalyserSpectra (silent, silent, 0.0f, 48000.0, ++block);
        Access::frames (display, 3);
        return display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
    };
    const auto setBackdrop = [&] (juce::Image art) {
        display.backdropCrop = art.getBounds().toFloat();
        display.backdropImage = std::move (art);
    };
    // Pixels clearly of one primary colour.
    const auto countOf = [] (const juce::Image& image, auto&& isColour) {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += isColour (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    };
    const auto red = [] (juce::Colour c) { return c.getRed() > 180 && c.getGreen() < 70 && c.getBlue() < 70; };
    const auto green = [] (juce::Colour c) { return c.getGreen() > 100 && c.getRed() < 70 && c.getBlue() < 70; };

    setBackdrop (tarn::test::imageAtReusedAddress (juce::Image::ARGB, 64, 64, juce::Colours::red));
    EXPECT_GT (countOf (analyserSnapshot(), red), 1000);

    display.pushFieldCurves (silent, silent, 0.0f, 48000.0, ++block);
    setBackdrop (tarn::test::imageAtReusedAddress (juce::Image::ARGB, 64, 64, juce::Colours::blue));
    Access::frames (display, 3);
    (void) display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);

    setBackdrop (tarn::test::imageAtReusedAddress (juce::Image::ARGB, 64, 64, juce::Colours::green));
    const auto shown = analyserSnapshot();
    EXPECT_EQ (countOf (shown, red), 0);
    EXPECT_GT (countOf (shown, green), 1000);
}
