#include "TarnFilmstripLookAndFeel.h"

namespace orvane::dsp::ui
{

juce::Rectangle<int> dialSquare (int x, int y, int width, int height) noexcept
{
    const int size = std::min (width, height);
    return { x + (width - size) / 2, y + (height - size) / 2, size, size };
}

double flickerClockSeconds() noexcept
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

void drawFinishTint (juce::Graphics& g, juce::Rectangle<int> square, juce::Colour finishTint)
{
    const auto size = (float) square.getWidth();
    g.setColour (finishTint.withMultipliedAlpha (0.1f));
    g.fillEllipse ((float) square.getX() + 0.09f * size, (float) square.getY() + 0.09f * size, 0.82f * size, 0.82f * size);
}

TarnFilmstripLookAndFeel::TarnFilmstripLookAndFeel (const EditorTheme* themeToUse)
    : theme (themeToUse)
{
    if (theme != nullptr)
        findStrips();

    builtInStrip = strip;
    builtInFrameWidth = frameWidth;
    builtInFrameHeight = frameHeight;
}

TarnFilmstripLookAndFeel::~TarnFilmstripLookAndFeel()
{
    strip = {};
    builtInStrip = {};
    lightStrip.reset();
    lightLeftStrip.reset();
    lightRightStrip.reset();
    frameCache = {};
    SharedImageCache::releaseUnused();
}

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

    strip = SharedImageCache::decode (theme->mainKnobStrip);
    lightStrip = DeferredImage (theme->mainLightStrip);
}

void TarnFilmstripLookAndFeel::resolveLightStrips()
{
    if (lightStripsResolved)
        return;

    lightStripsResolved = true;
    if (! lightStrip.get().isValid())
        frameCache.frame = {};

    lightLeftStrip.get();
    lightRightStrip.get();
}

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
    if (stripBuiltIn && isLiveLightingActive && isLiveLightingActive())
        return;

    if (! strip.isValid() || theme == nullptr || theme->mainKnobFrames <= 0)
        return;

    const int index = frameIndexForPosition (sliderPos, theme->mainKnobFrames);
    const auto square = dialSquare (x, y, width, height);
    const bool lit = stripBuiltIn && litLayersEnabled;

    if (lit && frameCache.frame.isValid() && glowLevel > 0.0f)
        resolveLightStrips();

    if (lit && frameCache.frame.isValid() && glowLevel > 0.0f)
    {
        const auto weights = fourLightWeights (glowLevel, glowWeights, flickerClockSeconds(), 0.0f, 1.0f);
        const auto& light = lightStrip.get();
        const auto& left = lightLeftStrip.get();
        const auto& right = lightRightStrip.get();

        if (left.isValid() || right.isValid())
            composeLitFrame (frameCache, { strip, light, left.isValid() ? left : light, right.isValid() ? right : light }, index, weights);
        else
            composeGlowFrame (frameCache, strip, light, index, glowLevel);

        g.drawImage (frameCache.frame, square.getX(), square.getY(), square.getWidth(), square.getHeight(), 0, 0, frameWidth, frameHeight);
    }
    else
    {
        g.drawImage (strip, square.getX(), square.getY(), square.getWidth(), square.getHeight(), index * frameWidth, 0, frameWidth, frameHeight);

        if (stripBuiltIn && ! litLayersEnabled && glowLevel > 0.002f && lightStrip.get().isValid())
        {
            g.setOpacity (glowLevel);
            g.drawImage (lightStrip.get(), square.getX(), square.getY(), square.getWidth(), square.getHeight(), index * frameWidth, 0, frameWidth, frameHeight);
            g.setOpacity (1.0f);
        }
    }

    if (! lit)
        drawFinishTint (g, square, finishTint);
}

} // namespace orvane::dsp::ui
