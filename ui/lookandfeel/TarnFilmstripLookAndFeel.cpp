/*
 * Draws the main dial as one frame of its filmstrip, picked from the slider position and shown in
 * a square centred in the slider's area. Construction finds the theme's strips for the main
 * parameter, or falls back to the theme's main knob and light bytes through the shared cache, and
 * keeps them as the built-in strip that restoreBuiltInStrip returns to. When painting one to one,
 * frames come from ScaledDialFrame so each draw is a whole-pixel copy. At other scales the lit
 * frame is blended into the LitFrameCache, or the strip is stretched by drawImage.
 */
#include "TarnFilmstripLookAndFeel.h"

namespace orvane::dsp::ui
{

// Any leftover space is split evenly and rounds down: a 101 x 60 area gives a 60-pixel square at x
// + 20, y + 0.
juce::Rectangle<int> dialSquare (int x, int y, int width, int height) noexcept
{
    const int size = std::min (width, height);
    return { x + (width - size) / 2, y + (height - size) / 2, size, size };
}

double flickerClockSeconds() noexcept
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

// The ellipse is inset 9% on each side and drawn at a tenth of the tint's alpha: a 100-pixel
// square gets an 82-pixel circle at offset 9.
void drawFinishTint (juce::Graphics& g, juce::Rectangle<int> square, juce::Colour finishTint)
{
    const auto size = (float) square.getWidth();
    g.setColour (finishTint.withMultipliedAlpha (0.1f));
    g.fillEllipse ((float) square.getX() + 0.09f * size, (float) square.getY() + 0.09f * size, 0.82f * size, 0.82f * size);
}

TarnFilmstripLookAndFeel::TarnFilmstripLookAndFeel (const EditorTheme* themeToUse)
    : theme (themeToUse)
{
    // findStrips reads through theme, so with a null theme the strip stays null and the frame size
    // keeps its 256 default.
    if (theme != nullptr)
        findStrips();

    // Snapshot taken after findStrips, so the built-in strip is whatever the theme gave, a null
    // image included.
    builtInStrip = strip;
    builtInFrameWidth = frameWidth;
    builtInFrameHeight = frameHeight;
}

TarnFilmstripLookAndFeel::~TarnFilmstripLookAndFeel()
{
    // Every image is dropped first because releaseUnused frees only images the cache alone still
    // references; any held here would survive the release.
    strip = {};
    builtInStrip = {};
    lightStrip = {};
    lightLeftStrip = {};
    lightRightStrip = {};
    frameCache = {};
    scaledFrame = {};
    SharedImageCache::releaseUnused();
}

// The first control visual for the main parameter whose strips load wins. Resetting frameCache is
// what makes frameCache.frame valid, the condition drawRotarySlider checks before any lit drawing.
void TarnFilmstripLookAndFeel::findStrips()
{
    for (const auto& visual : theme->controlVisuals)
    {
        if (visual.parameterId != theme->mainParameterId)
            continue;

        auto strips = loadKnobStrips (visual, theme->mainKnobFrames);
        if (! strips)
            continue;

        strip = strips->base;
        frameWidth = visual.frameWidth;
        frameHeight = visual.frameHeight;
        lightStrip = strips->light;
        litLayersEnabled = strips->litLayersEnabled;

        if (strips->hasLitLayers())
        {
            frameCache.reset (frameWidth, frameHeight);
            lightLeftStrip = strips->lightLeft;
            lightRightStrip = strips->lightRight;
        }
        return;
    }

    // Fallback: frame sizes keep their current values and litLayersEnabled stays false, so only
    // the plain frame and the glow overlay are drawn.
    strip = SharedImageCache::decode (theme->mainKnobStrip);
    lightStrip = SharedImageCache::decode (theme->mainLightStrip);
}

std::array<juce::Image, 4> TarnFilmstripLookAndFeel::litSources() const
{
    // Without directional strips the glow alone blends base and light: {base, light, light, light}.
    return { strip, lightStrip, lightLeftStrip.isValid() ? lightLeftStrip : lightStrip, lightRightStrip.isValid() ? lightRightStrip : lightStrip };
}

// Without a theme the frame size is left as it was.
void TarnFilmstripLookAndFeel::setStrip (juce::Image newStrip, bool builtIn)
{
    strip = std::move (newStrip);
    stripBuiltIn = builtIn;
    if (theme != nullptr)
    {
        frameWidth = theme->knobFrameWidth;
        frameHeight = theme->knobFrameHeight;
    }
}

void TarnFilmstripLookAndFeel::restoreBuiltInStrip()
{
    strip = builtInStrip;
    frameWidth = builtInFrameWidth;
    frameHeight = builtInFrameHeight;
    stripBuiltIn = true;
}

void TarnFilmstripLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float, float, juce::Slider&)
{
    // While the lighting pass draws the built-in knobs, this draws nothing; a user strip is still
    // drawn here.
    if (stripBuiltIn && isLiveLightingActive && isLiveLightingActive())
        return;

    if (! strip.isValid() || theme == nullptr || theme->mainKnobFrames <= 0)
        return;

    const int index = frameIndexForPosition (sliderPos, theme->mainKnobFrames);
    const auto square = dialSquare (x, y, width, height);
    const bool lit = stripBuiltIn && litLayersEnabled;
    // Drawn one to one onto the device, the frame is made at its size once and copied.
    const bool atSize = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    // The slot keeps the plain frame (0) and the glow overlay (1) cached side by side in
    // scaledFrame. The stretched path reads frame index from the strip at x = index * frameWidth.
    const auto drawFrame = [&] (const juce::Image& image, int slot) {
        if (atSize)
            g.drawImageAt (scaledFrame.plain (image, index, frameWidth, frameHeight, square.getWidth(), slot), square.getX(), square.getY());
        else
            g.drawImage (image, square.getX(), square.getY(), square.getWidth(), square.getHeight(), index * frameWidth, 0, frameWidth, frameHeight);
    };

    if (lit && frameCache.frame.isValid() && glowLevel > 0.0f)
    {
        const auto weights = fourLightWeights (glowLevel, glowWeights, flickerClockSeconds(), 0.0f, 1.0f);
        const auto directional = lightLeftStrip.isValid() || lightRightStrip.isValid();
        const auto sources = litSources();
        // The at-size path blends with `used`, while the stretched path chooses composeLitFrame or
        // composeGlowFrame itself. Both give the four-light weights with directional strips and
        // the glow-only blend without them.
        const auto used = directional ? weights : glowFrameWeights (glowLevel);

        if (atSize)
        {
            g.drawImageAt (scaledFrame.lit (sources.data(), used.data(), 4, index, frameWidth, frameHeight, square.getWidth()), square.getX(),
                           square.getY());
        }
        else
        {
            if (directional)
                composeLitFrame (frameCache, sources, index, weights);
            else
                composeGlowFrame (frameCache, strip, lightStrip, index, glowLevel);
            // frameCache.frame holds a single frame, so the source rectangle starts at 0, 0.
            g.drawImage (frameCache.frame, square.getX(), square.getY(), square.getWidth(), square.getHeight(), 0, 0, frameWidth, frameHeight);
        }
    }
    else
    {
        drawFrame (strip, 0);

        // The light strips' frames are resampled now, while the dial is dark, not in the first
        // frame that lights it.
        if (lit && frameCache.frame.isValid() && atSize)
            scaledFrame.prepareLit (litSources().data(), 4, index, frameWidth, frameHeight, square.getWidth());

        // The overlay applies only to a built-in strip without lit layers. Levels at or below
        // 0.002 are skipped, and opacity is restored so the finish tint is not faded.
        if (stripBuiltIn && ! litLayersEnabled && glowLevel > 0.002f && lightStrip.isValid())
        {
            g.setOpacity (glowLevel);
            drawFrame (lightStrip, 1);
            g.setOpacity (1.0f);
        }
    }

    // The tint is drawn for a user strip and for unlit built-in art; a lit dial goes without it.
    if (! lit)
        drawFinishTint (g, square, finishTint);
}

} // namespace orvane::dsp::ui
