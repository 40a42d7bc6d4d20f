#include "TarnSmallDialLookAndFeel.h"

#include "TarnFilmstripLookAndFeel.h"

namespace orvane::dsp::ui
{

namespace
{
const char* const smallDialIds[] = { "body", "bodyFrequency", "bodyDecay", "outputTrim", "flavourAmount" };

// Opacity of the shared light overlay of a dial without a skin.
float sharedOverlayStrength (const juce::String& id) noexcept
{
    if (id == "bodyDecay")
        return 0.7f;
    if (id == "bodyFrequency")
        return 0.52f;
    if (id == "outputTrim")
        return 0.48f;
    return 0.34f;
}
} // namespace

TarnSmallDialLookAndFeel::~TarnSmallDialLookAndFeel()
{
    skins.clear();
    sharedStrip = sharedLightLeft = sharedLightRight = {};
    SharedImageCache::releaseUnused();
}

std::pair<float, float> TarnSmallDialLookAndFeel::flickerFor (const juce::String& id) noexcept
{
    if (id == "body")
        return { 0.7f, 0.97f };
    if (id == "bodyFrequency")
        return { 1.4f, 0.95f };
    if (id == "bodyDecay")
        return { 2.1f, 0.99f };
    if (id == "outputTrim")
        return { 2.8f, 0.96f };
    if (id == "flavourAmount")
        return { 3.5f, 0.98f };
    return { 0.0f, 1.0f };
}

void TarnSmallDialLookAndFeel::applyTheme (const EditorTheme& newTheme)
{
    theme = &newTheme;
    smallStripBuiltIn = true;
    skins.clear();
    sharedStrip = sharedLightLeft = sharedLightRight = {};
    frameCount = newTheme.smallKnobFrames;
    frameSize = newTheme.knobFrameWidth;

    for (const auto& visual : newTheme.controlVisuals)
    {
        if (visual.parameterId == newTheme.mainParameterId)
            continue;

        auto strips = loadKnobStrips (visual, frameCount);
        if (! strips)
            continue;

        DialSkin skin;
        skin.parameterId = juce::String::fromUTF8 (visual.parameterId.c_str());
        skin.strip = strips->base;
        skin.lightStrip = strips->light;
        skin.frameWidth = visual.frameWidth;
        skin.frameHeight = visual.frameHeight;
        skin.litLayersEnabled = strips->litLayersEnabled;

        if (strips->hasLitLayers())
        {
            skin.frameCache.reset (skin.frameWidth, skin.frameHeight);
            skin.lightLeftStrip = strips->lightLeft;
            skin.lightRightStrip = strips->lightRight;
            skin.innerLightLeftStrip = strips->innerLightLeft;
            skin.innerLightRightStrip = strips->innerLightRight;
        }

        std::tie (skin.flickerPhase, skin.lightLevel) = flickerFor (skin.parameterId);
        skins.push_back (std::move (skin));
    }

    for (const auto* id : smallDialIds)
    {
        if (findSkin (id) == nullptr)
        {
            ensureSharedStrips();
            return;
        }
    }
}

void TarnSmallDialLookAndFeel::ensureSharedStrips()
{
    if (theme == nullptr)
        return;

    if (! sharedStrip.isValid())
        sharedStrip = SharedImageCache::decode (theme->smallKnobStrip);
    if (! sharedLightLeft.isValid())
        sharedLightLeft = SharedImageCache::decode (theme->smallLightLeftStrip);
    if (! sharedLightRight.isValid())
        sharedLightRight = SharedImageCache::decode (theme->smallLightRightStrip);
}

void TarnSmallDialLookAndFeel::setSharedStrip (juce::Image strip)
{
    sharedStrip = std::move (strip);
    smallStripBuiltIn = false;
}

DialSkin* TarnSmallDialLookAndFeel::findSkin (const juce::String& parameterId) noexcept
{
    for (auto& skin : skins)
        if (skin.parameterId == parameterId)
            return &skin;
    return nullptr;
}

void TarnSmallDialLookAndFeel::resolveLightStrips (DialSkin& skin)
{
    if (skin.lightStripsResolved)
        return;

    skin.lightStripsResolved = true;
    if (! skin.lightStrip.get().isValid())
        skin.frameCache.frame = {};

    skin.lightLeftStrip.get();
    skin.lightRightStrip.get();
    skin.innerLightLeftStrip.get();
    skin.innerLightRightStrip.get();
}

void TarnSmallDialLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float, float, juce::Slider& slider)
{
    const auto* parent = slider.getParentComponent();
    const juce::String identity = parent != nullptr ? parent->getName() : juce::String();

    if (smallStripBuiltIn && isLiveLightingActive && isLiveLightingActive())
        return;

    DialSkin* skin = smallStripBuiltIn ? findSkin (identity) : nullptr;
    if (skin == nullptr && smallStripBuiltIn && ! sharedStrip.isValid())
        ensureSharedStrips();

    const auto& chosen = skin != nullptr ? skin->strip : sharedStrip;
    if (! chosen.isValid() || frameCount < 1)
        return;

    const int index = frameIndexForPosition (sliderPos, frameCount);
    const auto square = dialSquare (x, y, width, height);
    const int fw = skin != nullptr ? skin->frameWidth : frameSize;
    const int fh = skin != nullptr ? skin->frameHeight : frameSize;
    auto drawFrame = [&] (const juce::Image& image, int sourceX) {
        g.drawImage (image, square.getX(), square.getY(), square.getWidth(), square.getHeight(), sourceX, 0, fw, fh);
    };

    bool litDrawn = false;

    if (skin != nullptr && skin->litLayersEnabled && skin->frameCache.frame.isValid() && glowLevel > 0.0f)
        resolveLightStrips (*skin);

    if (skin != nullptr && skin->litLayersEnabled && skin->frameCache.frame.isValid() && glowLevel > 0.0f)
    {
        const auto seconds = flickerClockSeconds();
        const auto& light = skin->lightStrip.get();
        const auto& left = skin->lightLeftStrip.get();
        const auto& right = skin->lightRightStrip.get();
        const auto& innerLeft = skin->innerLightLeftStrip.get();
        const auto& innerRight = skin->innerLightRightStrip.get();

        if (left.isValid() && innerLeft.isValid() && innerRight.isValid() && right.isValid())
        {
            const auto weights = sixLightWeights (glowLevel, glowBands, seconds, skin->flickerPhase, skin->lightLevel);
            composeLitFrame (skin->frameCache, { skin->strip, left, innerLeft, light, innerRight, right }, index, weights);
        }
        else if (left.isValid() || right.isValid())
        {
            const auto weights = fourLightWeights (glowLevel, glowWeights, seconds, skin->flickerPhase, skin->lightLevel);
            composeLitFrame (skin->frameCache, { skin->strip, light, left.isValid() ? left : light, right.isValid() ? right : light }, index, weights);
        }
        else
        {
            composeGlowFrame (skin->frameCache, skin->strip, light, index, glowLevel);
        }

        g.drawImage (skin->frameCache.frame, square.getX(), square.getY(), square.getWidth(), square.getHeight(), 0, 0, fw, fh);
        litDrawn = true;
    }
    else
    {
        drawFrame (chosen, index * fw);
    }

    if (! litDrawn && (skin == nullptr || ! skin->litLayersEnabled) && smallStripBuiltIn && glowLevel > 0.002f)
    {
        const bool rightSide = identity == "outputTrim" || identity == "flavourAmount";
        const juce::Image overlay = skin != nullptr ? skin->lightStrip.get() : (rightSide ? sharedLightRight : sharedLightLeft);

        if (overlay.isValid())
        {
            g.setOpacity (glowLevel * (skin != nullptr ? 1.0f : sharedOverlayStrength (identity)));
            drawFrame (overlay, index * fw);
            g.setOpacity (1.0f);
        }
    }

    if (! (smallStripBuiltIn && skin != nullptr && skin->litLayersEnabled))
        drawFinishTint (g, square, finishTint);
}

} // namespace orvane::dsp::ui
