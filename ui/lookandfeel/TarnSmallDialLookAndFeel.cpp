/*
 * Draws every small dial, telling them apart by the slider's parent component name. applyTheme
 * builds one DialSkin per non-main control visual whose strips load, with its flicker phase and
 * light level, and decodes the shared strips when some panel dial has no skin. drawRotarySlider
 * then draws a skin's plain or lit frame, or the shared strip with a weakened light overlay. A
 * ScaledDialFrame per name keeps one-to-one frames. setSharedStrip switches to a user strip, which
 * turns skins and lighting off until the next applyTheme.
 */
#include "TarnSmallDialLookAndFeel.h"

#include "TarnFilmstripLookAndFeel.h"
#include "TarnPanel.h"

namespace orvane::dsp::ui
{

namespace
{
// Opacity of the shared light overlay of a dial without a skin.
float sharedOverlayStrength (const juce::String& id) noexcept
{
    // Multiplied by glowLevel at draw time: a glow of 0.5 on bodyDecay draws its overlay at 0.35.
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
    // Skins, scaled frames and shared strips all hold cached images, so they are released before
    // releaseUnused, which frees only images nobody else holds.
    scaledFrames.clear();
    skins.clear();
    sharedStrip = sharedLightLeft = sharedLightRight = {};
    SharedImageCache::releaseUnused();
}

// Phase offset and light level for each skin's flicker; any other name gets phase 0 and full
// level.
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
    // Resets everything, including a user strip, since smallStripBuiltIn returns to true.
    // frameSize is the theme's knob frame width, used as both sides of a shared-strip frame.
    theme = &newTheme;
    smallStripBuiltIn = true;
    scaledFrames.clear();
    skins.clear();
    sharedStrip = sharedLightLeft = sharedLightRight = {};
    frameCount = newTheme.smallKnobFrames;
    frameSize = newTheme.knobFrameWidth;

    for (const auto& visual : newTheme.controlVisuals)
    {
        // The main dial is drawn by the filmstrip look-and-feel.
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

        // Only skins with lit layers get a valid frameCache, which drawRotarySlider requires
        // before any lit blend.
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

    // One panel dial without a skin is enough to decode the shared strips, so the loop stops at
    // the first one.
    for (const auto& dial : products::tarn::panel::smallDials)
    {
        if (findSkin (dial.parameterId) == nullptr)
        {
            ensureSharedStrips();
            return;
        }
    }
}

// Each strip is decoded only while its handle is null, so once a strip is loaded, later calls
// leave it as it is.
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
    // With smallStripBuiltIn false, drawRotarySlider skips skins, overlays, lit blends and the
    // live-lighting check.
    smallStripBuiltIn = false;
}

// Linear search; with two skins of one name, the first found is returned.
DialSkin* TarnSmallDialLookAndFeel::findSkin (const juce::String& parameterId) noexcept
{
    for (auto& skin : skins)
        if (skin.parameterId == parameterId)
            return &skin;
    return nullptr;
}

// Returns strips, count and directional in that order. Example: left and right lights without
// inner ones gives {base, light, left, right} with count 4 and directional true. With no side
// lights, the glow alone blends base and light.
TarnSmallDialLookAndFeel::LitSources TarnSmallDialLookAndFeel::litSourcesOf (const DialSkin& skin)
{
    const auto& light = skin.lightStrip;
    const auto& left = skin.lightLeftStrip;
    const auto& right = skin.lightRightStrip;
    const auto& innerLeft = skin.innerLightLeftStrip;
    const auto& innerRight = skin.innerLightRightStrip;

    // All four directional strips: the six-light blend across the width; one side or both: four
    // lights; none: the glow alone blends base and light.
    if (left.isValid() && innerLeft.isValid() && innerRight.isValid() && right.isValid())
        return { { skin.strip, left, innerLeft, light, innerRight, right }, 6, true };
    if (left.isValid() || right.isValid())
        return { { skin.strip, light, left.isValid() ? left : light, right.isValid() ? right : light, {}, {} }, 4, true };
    return { { skin.strip, light, light, light, {}, {} }, 4, false };
}

void TarnSmallDialLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float sliderPos, float, float, juce::Slider& slider)
{
    const auto* parent = slider.getParentComponent();
    // A slider without a parent has an empty name, which matches no skin.
    const juce::String identity = parent != nullptr ? parent->getName() : juce::String();

    if (smallStripBuiltIn && isLiveLightingActive && isLiveLightingActive())
        return;

    DialSkin* skin = smallStripBuiltIn ? findSkin (identity) : nullptr;
    // Loads the shared strips here if applyTheme did not, for a built-in dial whose skin is
    // missing.
    if (skin == nullptr && smallStripBuiltIn && ! sharedStrip.isValid())
        ensureSharedStrips();

    const auto& chosen = skin != nullptr ? skin->strip : sharedStrip;
    if (! chosen.isValid() || frameCount < 1)
        return;

    const int index = frameIndexForPosition (sliderPos, frameCount);
    const auto square = dialSquare (x, y, width, height);
    // A skin keeps its own frame size; the shared strip uses square frames of frameSize.
    const int fw = skin != nullptr ? skin->frameWidth : frameSize;
    const int fh = skin != nullptr ? skin->frameHeight : frameSize;
    // Drawn one to one onto the device, the frame is made at its size once and copied.
    const bool atSize = g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    // operator[] adds a ScaledDialFrame for each new name on first draw; all unnamed dials share
    // the entry under the empty name.
    auto& scaled = scaledFrames[identity];
    auto drawFrame = [&] (const juce::Image& image, int slot) {
        if (atSize)
            g.drawImageAt (scaled.plain (image, index, fw, fh, square.getWidth(), slot), square.getX(), square.getY());
        else
            g.drawImage (image, square.getX(), square.getY(), square.getWidth(), square.getHeight(), index * fw, 0, fw, fh);
    };

    bool litDrawn = false;

    // A skin counts as lit only when its lit layers are enabled and its frame cache was set up by
    // applyTheme.
    const auto litSkin = skin != nullptr && skin->litLayersEnabled && skin->frameCache.frame.isValid();
    const auto sources = litSkin ? litSourcesOf (*skin) : LitSources {};

    if (litSkin && glowLevel > 0.0f)
    {
        const auto seconds = flickerClockSeconds();
        std::array<int, 6> weights {};
        // Six strips take the band weights. Four directional strips take the left, centre and
        // right weights. Four non-directional strips take the glow-only blend. Unused slots stay
        // zero.
        if (sources.count == 6)
            weights = sixLightWeights (glowLevel, glowBands, seconds, skin->flickerPhase, skin->lightLevel);
        else if (sources.directional)
            std::copy_n (fourLightWeights (glowLevel, glowWeights, seconds, skin->flickerPhase, skin->lightLevel).begin(), 4, weights.begin());
        else
            std::copy_n (glowFrameWeights (glowLevel).begin(), 4, weights.begin());

        if (atSize)
        {
            g.drawImageAt (scaled.lit (sources.strips.data(), weights.data(), sources.count, index, fw, fh, square.getWidth()),
                           square.getX(), square.getY());
        }
        else
        {
            // The stretched path calls the four-strip composeLitFrame with the first four strips
            // and weights.
            if (sources.count == 6)
                composeLitFrame (skin->frameCache, sources.strips, index, weights);
            else
                composeLitFrame (skin->frameCache, std::array<juce::Image, 4> { sources.strips[0], sources.strips[1], sources.strips[2], sources.strips[3] },
                                 index, std::array<int, 4> { weights[0], weights[1], weights[2], weights[3] });
            g.drawImage (skin->frameCache.frame, square.getX(), square.getY(), square.getWidth(), square.getHeight(), 0, 0, fw, fh);
        }

        litDrawn = true;
    }
    else
    {
        drawFrame (chosen, 0);

        // The light strips' frames are resampled now, while the dial is dark, not in the first
        // frame that lights it.
        if (litSkin && atSize)
            scaled.prepareLit (sources.strips.data(), sources.count, index, fw, fh, square.getWidth());
    }

    // With no lit blend drawn, an unlit built-in dial gets a light overlay: the skin's light strip
    // at full glow, or a shared side light scaled by sharedOverlayStrength.
    if (! litDrawn && (skin == nullptr || ! skin->litLayersEnabled) && smallStripBuiltIn && glowLevel > 0.002f)
    {
        // outputTrim and flavourAmount use the right-hand shared light; every other dial uses the
        // left one.
        const bool rightSide = identity == "outputTrim" || identity == "flavourAmount";
        const juce::Image overlay = skin != nullptr ? skin->lightStrip : (rightSide ? sharedLightRight : sharedLightLeft);

        if (overlay.isValid())
        {
            g.setOpacity (glowLevel * (skin != nullptr ? 1.0f : sharedOverlayStrength (identity)));
            drawFrame (overlay, 1);
            g.setOpacity (1.0f);
        }
    }

    // The finish tint is left off only for a lit skin on built-in art; user strips and shared
    // dials get it.
    if (! (smallStripBuiltIn && skin != nullptr && skin->litLayersEnabled))
        drawFinishTint (g, square, finishTint);
}

} // namespace orvane::dsp::ui
