// Painting: the analyser frame put together from its layers, or the field view.

#include "TarnSpectralDisplayDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvane::dsp::ui
{

using namespace spectral;
using namespace displaydrawing;

namespace
{
const juce::Colour clipFlagColour (0xffff9652);
} // namespace

void TarnSpectralDisplay::paint (juce::Graphics& g)
{
    // Only when the lighting pass painted the panel under a see-through display do background
    // and art stay out; the pass leaves an opaque display out.
    const auto panelBehind = gpuLightingActive && ! isOpaque();
    const auto bounds = getLocalBounds().toFloat();
    const auto tooSmall = bounds.getWidth() < 40.0f || bounds.getHeight() < 30.0f;

    if (tooSmall || ! analyserMode)
    {
        if (! panelBehind)
            g.fillAll (backgroundColour);
        if (! tooSmall)
            renderFieldView (g, bounds, panelBehind);
        return;
    }

    // The view is drawn in software at the physical pixel scale and shown as one image: under
    // OpenGL hundreds of thin strokes are far cheaper that way than as GL geometry, and in
    // software one untransformed image is the cheapest way onto the window.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    renderAnalyserView (scale, panelBehind);
    if (scale == 1.0f)
        g.drawImageAt (renderImage, 0, 0);
    else
        g.drawImage (renderImage, bounds);
}

void TarnSpectralDisplay::renderAnalyserView (float renderScale, bool panelBehind)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const ViewGeometry v (w, h);
    const auto s = renderScale > 0.0f ? renderScale : 1.0f;
    const auto width = std::max (1, (int) std::ceil (w * s)), height = std::max (1, (int) std::ceil (h * s));
    const auto activity = std::clamp (levelSmoothed * 10.0f, 0.0f, 1.0f);

    // An opaque frame (the panel art is part of it) is RGB: the window takes it as a plain copy.
    updateStaticLayers (width, height, s, panelBehind);
    const auto format = staticLayers.underlay.getFormat();
    if (renderImage.getWidth() != width || renderImage.getHeight() != height || renderImage.getFormat() != format)
        renderImage = juce::Image (format, width, height, false, juce::SoftwareImageType());

    for (auto* ink : { &trailInk, &upperInk, &lowerInk, &particleInk })
        ink->reset (width, height);
    for (auto& ink : spillInk)
        ink.reset (width, height);
    curveFill.reset (width);

    SpectralFrameCompositor::Layers layers;
    layers.underlay = &staticLayers.underlay;
    layers.overlay = &staticLayers.overlay;
    layers.overlayTiles = &staticLayers.overlayTiles;
    layers.mask = &staticLayers.mask;
    layers.staticVersion = staticLayers.version;
    layers.ink = inkColour;
    layers.baseline = juce::Rectangle<float> (v.innerX, v.baseY - 0.35f, v.innerW, 0.7f) * s;
    layers.baselineAlpha = activity * 0.2f + 0.22f;

    if (v.hasInner())
    {
        // Bands: the reading positions of the axis, reused by the trails.
        AxisReadings readings;
        buildAxisReadings (lowCutPosition(), readings);
        float bands[2][pointCount];
        computeBands (bands, readings);
        const auto scale = std::min (computeSpectrumScale (bands[0], bands[1], w, h), spectrumScale);
        joinCentre (bands[0], bands[1]);
        for (auto& channel : bands)
            for (auto& value : channel)
                value *= scale;

        const auto leftX = [&] (int i) { return v.centreX - (float) i / 255.0f * v.halfW; };
        const auto rightX = [&] (int i) { return v.centreX + (float) i / 255.0f * v.halfW; };

        // Every curve of a channel shares its x positions, in frame pixels.
        float xs[2][pointCount];
        for (int i = 0; i < pointCount; ++i)
        {
            xs[0][i] = leftX (i) * s;
            xs[1][i] = rightX (i) * s;
        }
        for (int ch = 0; ch < 2; ++ch)
            curveColumns[(size_t) ch].build (xs[ch], pointCount, width);
        const AnalyserFrame picture { v, s, width, activity, scale, bands, xs };

        // Bloom: dots into the small image when the spectra moved, stretched over the inner
        // rectangle at opacity 0.24 and again 1.2 units lower at 0.015.
        if (layerDirty)
            rebuildBloom (bands, scale, (v.baseY - v.innerY) / v.innerH * (float) glowHeight,
                          v.up / v.innerH * (float) glowHeight, v.down / v.innerH * (float) glowHeight);
        layers.bloom = &bloomAlphaBlurred;
        layers.bloomArea = juce::Rectangle<float> (v.innerX, v.innerY, v.innerW, v.innerH) * s;
        layers.bloomShift = 1.2f * s;
        layers.bloomOpacity = 0.24f;
        layers.bloomShiftedOpacity = 0.015f;

        addTrails (picture, readings);

        // Curves: per channel the fill and the two strokes, then the overload spill.
        const auto drawCurves = isVisibleAlpha (0.032f * activity) || isVisibleAlpha (0.76f * activity);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (drawCurves)
                addCurves (picture, ch);
            if (overloadGlow > 0.0f)
                addSpill (picture, ch);
        }
        layers.inkUnderSpill = { &trailInk, &upperInk, &lowerInk };
        layers.inkUnderSpillCeiling = { 1.0f, 0.76f * activity, 0.76f * activity };
        layers.fill = &curveFill;
        constexpr juce::uint32 spillColours[] = { 0xffcf4318, 0xffff6627, 0xffff8a3b, 0xffffd28b };
        for (size_t layer = 0; layer < spillInk.size(); ++layer)
            layers.spill[layer] = { &spillInk[layer], juce::Colour (spillColours[layer]) };

        addParticles (picture);
        layers.inkOverSpill = &particleInk;
        layers.inkOverSpillCeiling = 0.67f;
    }

    compositor.compose (renderImage, layers);

    if (clipFlashSeconds > 0.0f)
    {
        juce::Graphics g (renderImage);
        g.addTransform (juce::AffineTransform::scale (s));
        g.reduceClipRegion (v.clip());
        g.setFont (juce::Font (std::clamp (v.k * 16.0f, 11.0f, 14.0f)));
        g.setColour (clipFlagColour);
        const auto box = wholePixels (v.centreX - 28.0f, v.innerY + 17.0f, 56.0f, 14.0f);
        g.drawText ("CLIP", box, juce::Justification::centred, true);
        // The frame keeps its pixels: the next one draws the flag afresh over the static layers.
        compositor.markDrawn ((box.toFloat() * s).getSmallestIntegerContainer().expanded (2));
    }
}

} // namespace orvane::dsp::ui
