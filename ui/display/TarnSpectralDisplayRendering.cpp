/*
 * Paints the spectral display in one of two modes: an analyser view and a field view. The analyser
 * view mirrors the left and right spectra about a centre line, with reflections below a baseline.
 * The field view sets before and after curves above and below a centre line, in copper and teal.
 * Both views share the scaled backdrop crop, a clip to the window outline, the history ring used
 * for trails, and one small glow image. That image is redrawn only while layerDirty is set and is
 * then blurred into glowBlurred. Thin strokes are gathered into ink layers or alpha buckets at the
 * physical pixel scale, so each layer costs one image draw or one fill per bucket.
 */
#include "TarnSpectralDisplay.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane::dsp::ui
{

using namespace spectral;

namespace
{
const juce::Colour inkColour (0xffdfcfa4);
const juce::Colour gridColour (0xffa5ad97);
const juce::Colour backgroundColour (0xff08100d);
const juce::Colour handleCentreColour (0xff07100a);
const juce::Colour clipFlagColour (0xffff9652);
const juce::Colour sheenColour (0xffd0dcce);

const juce::Colour copperColour (0xffedb47f);
const juce::Colour tealColour (0xff78bcb3);
const juce::Colour axisGreyColour (0xff809d8e);
const juce::Colour captionColour (0xffb9baa5);

// The size of the glow buffers: the bloom and the field glow are drawn at this size and stretched
// over the plot. glowWidth spans the whole axis; in the analyser's bloom each half covers 128
// columns.
constexpr int glowWidth = 256;
constexpr int glowHeight = 112;
// The dot sprite table has 2 sizes × 64 × 64 sub-pixel offsets × 25 coverage bytes (one 5 × 5 cell
// each), laid out the way buildDotSprites fills it.
constexpr int dotSpriteBytes = 2 * 64 * 64 * 25;

// Position and size are rounded separately, so the right edge is round(x) + round(w) and can
// differ by one from round(x + w).
juce::Rectangle<int> wholePixels (float x, float y, float w, float h)
{
    return { roundHalfEven (x), roundHalfEven (y), roundHalfEven (w), roundHalfEven (h) };
}

// A colour whose alpha would round to zero draws nothing; such strokes and fills are skipped.
bool isVisibleAlpha (float alpha)
{
    // The cut is at alpha 1/510: 0.0019 gives 0.48 and is skipped, while 0.002 gives 0.51 and is
    // drawn.
    return alpha * 255.0f >= 0.5f;
}

// A cleared ARGB image of the given size, reusing the old one when the size matches.
void prepareLayer (juce::Image& image, int width, int height)
{
    // A reused image keeps its storage and is cleared to transparent, so the previous frame cannot
    // show through; a new image is created already cleared (the true flag).
    if (image.getWidth() == width && image.getHeight() == height)
        image.clear (image.getBounds());
    else
        image = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// There is one stroke per thread, reassigned on every call. The returned reference holds only
// until the next call on that thread, so it must be used at once, as strokePath does.
const juce::PathStrokeType& thinStroke (float width)
{
    thread_local juce::PathStrokeType stroke (1.0f);
    stroke = juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    return stroke;
}

// A vertical segment of the given stroke width with flat ends is this rectangle; filling it
// draws the same pixels as stroking it, at a fraction of the cost.
void addVerticalSegment (juce::Path& path, float x, float y0, float y1, float width)
{
    // std::min and std::abs let y1 lie above y0. For example, x = 10 and width 0.65 give a
    // rectangle from 9.675 to 10.325.
    path.addRectangle (x - width * 0.5f, std::min (y0, y1), width, std::abs (y1 - y0));
}
} // namespace

//==============================================================================
const juce::Path& TarnSpectralDisplay::windowOutline()
{
    // Built once on first use (a function-local static, whose initialisation C++ makes happen
    // once). Its points are in fixed design coordinates, and it is closed so it can serve as a
    // clip region.
    static const juce::Path outline = [] {
        juce::Path p;
        p.startNewSubPath (154, 195);
        p.lineTo (391, 195);
        p.quadraticTo (415, 195, 440, 183);
        p.lineTo (891, 70);
        p.quadraticTo (900, 67, 909, 70);
        p.lineTo (1360, 183);
        p.quadraticTo (1385, 195, 1409, 195);
        p.lineTo (1646, 195);
        p.quadraticTo (1724, 195, 1724, 263);
        p.lineTo (1724, 498);
        p.quadraticTo (1724, 566, 1646, 566);
        p.lineTo (1250, 566);
        p.quadraticTo (1175, 566, 1100, 579);
        p.lineTo (933, 602);
        p.quadraticTo (900, 610, 867, 602);
        p.lineTo (700, 579);
        p.quadraticTo (625, 566, 550, 566);
        p.lineTo (154, 566);
        p.quadraticTo (76, 566, 76, 498);
        p.lineTo (76, 263);
        p.quadraticTo (76, 195, 154, 195);
        p.closeSubPath();
        return p;
    }();
    return outline;
}

// Maps design coordinates into display pixels. It shrinks by 0.99 × 0.975 about (900, 335),
// stretches y by 1.018868, then moves the area's origin to 0 and scales the area onto width ×
// height. For example, the point (900, 335) is fixed by the first three steps and then becomes y ≈
// 341.3 before the area mapping.
juce::AffineTransform TarnSpectralDisplay::windowOutlineTransform (juce::Rectangle<float> area, float width, float height)
{
    return juce::AffineTransform::translation (-900.0f, -335.0f)
        .scaled (0.99f, 0.975f)
        .translated (900.0f, 335.0f)
        .scaled (1.0f, 1.018868f)
        .translated (-area.getX(), -area.getY())
        .scaled (width / area.getWidth(), height / area.getHeight());
}

//==============================================================================
void TarnSpectralDisplay::paint (juce::Graphics& g)
{
    // The background is filled before the size check, so a display too small to draw anything
    // still gets its background.
    if (! gpuLightingActive)
        g.fillAll (backgroundColour);

    const auto bounds = getLocalBounds().toFloat();
    // Below 40 × 30 only the background is painted.
    if (bounds.getWidth() < 40.0f || bounds.getHeight() < 30.0f)
        return;

    if (! analyserMode)
    {
        renderFieldView (g, bounds);
        return;
    }

    // Without a GL context the view draws straight into g. renderScale 0 tells renderAnalyserView
    // to ask the context for the pixel scale itself.
    if (juce::OpenGLContext::getCurrentContext() == nullptr)
    {
        renderAnalyserView (g, bounds, 0.0f);
        return;
    }

    // Under OpenGL the whole view is drawn in software at the physical pixel scale and uploaded
    // as one image: hundreds of thin strokes are far cheaper that way than as GL geometry.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // ceil makes the image cover the bounds at a fractional scale: 301.5 wide at scale 1.5 gives
    // 452.25, so 453 pixels. std::max keeps at least one pixel.
    const auto w = std::max (1, (int) std::ceil (bounds.getWidth() * scale));
    const auto h = std::max (1, (int) std::ceil (bounds.getHeight() * scale));
    // The image is cleared because renderAnalyserView draws over transparency; the backdrop is
    // drawn inside that call.
    if (renderImage.getWidth() == w && renderImage.getHeight() == h)
        renderImage.clear (renderImage.getBounds());
    else
        renderImage = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

    {
        // The inner scope destroys this Graphics before the image is drawn onto g.
        juce::Graphics imageGraphics (renderImage);
        // The transform puts logical coordinates onto physical pixels. Passing the same scale lets
        // the view's ink layers match the image.
        imageGraphics.addTransform (juce::AffineTransform::scale (scale));
        renderAnalyserView (imageGraphics, bounds, scale);
    }
    // Stretching the physical-size image back over the logical bounds undoes the scale.
    g.drawImage (renderImage, bounds);
}

void TarnSpectralDisplay::drawBackdrop (juce::Graphics& g)
{
    // Nothing is drawn without art, or while the lighting pass paints the panel.
    if (! backdropImage.isValid() || gpuLightingActive)
        return;

    // The crop of the panel art is scaled to the display's pixels once and then copied each frame,
    // rather than resampled from the full-size art every frame.
    const auto crop = wholePixels (backdropCrop.getX(), backdropCrop.getY(), backdropCrop.getWidth(), backdropCrop.getHeight());
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto w = std::max (1, (int) std::ceil ((float) getWidth() * pixelScale));
    const auto h = std::max (1, (int) std::ceil ((float) getHeight() * pixelScale));
    // The cached scaled copy is rebuilt when the art's pixel data, the crop or the target size
    // changes. Comparing getPixelData pointers catches a new image even when its size is the same.
    if (backdropImage.getPixelData() != scaledBackdropSource.getPixelData() || crop != scaledBackdropCrop || scaledBackdrop.getWidth() != w || scaledBackdrop.getHeight() != h)
    {
        scaledBackdrop = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics scaler (scaledBackdrop);
        // High-quality resampling is paid only here, once per change, not on every frame.
        scaler.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        scaler.drawImage (backdropImage, 0, 0, w, h, crop.getX(), crop.getY(), crop.getWidth(), crop.getHeight());
        // Keeping a reference to the source lets its pixel data identity be compared on the next
        // call.
        scaledBackdropSource = backdropImage;
        scaledBackdropCrop = crop;
    }
    // The physical-size copy is drawn over the logical bounds, so it lands one image pixel per
    // device pixel.
    g.drawImage (scaledBackdrop, getLocalBounds().toFloat());
}

void TarnSpectralDisplay::renderAnalyserView (juce::Graphics& g, juce::Rectangle<float> area, float renderScale)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // k scales the fixed margins with the width. At w = 1648, k = 1 and the inner rectangle is
    // inset 20 horizontally and 9 vertically; at w = 824 the insets are 10 and 4.5.
    const auto k = w / 1648.0f;
    const auto innerX = x + 20.0f * k;
    const auto innerY = y + 9.0f * k;
    const auto innerW = std::max (w - 40.0f * k, 0.0f);
    const auto innerH = std::max (h - 18.0f * k, 0.0f);
    const auto halfW = innerW * 0.5f;
    const auto centreX = innerX + halfW;
    // The baseline, rise and reflection are fractions of the full height h, not of the inner
    // rectangle.
    const auto baseY = baselineFraction * h;
    const auto up = riseFraction * h;
    const auto down = reflectionFraction * h;
    // Activity reaches full strength at levelSmoothed 0.1; 0.05 gives 0.5.
    const auto activity = std::clamp (levelSmoothed * 10.0f, 0.0f, 1.0f);
    // Nothing is drawn between the curves when the window's inner rectangle is empty, and no
    // division by its height happens.
    const auto hasInner = innerW > 0.0f && innerH > 0.0f;

    // The backdrop goes down before any clip, so it covers the whole component.
    drawBackdrop (g);

    juce::Graphics::ScopedSaveState saved (g);
    // The clip is the outline mapped through panelArea, intersected below with the inner rectangle
    // in whole pixels; the saved state restores it when the function returns.
    g.reduceClipRegion (windowOutline(), windowOutlineTransform (panelArea, w, h));
    const auto clip = wholePixels (innerX, innerY, innerW, innerH);
    g.reduceClipRegion (clip);

    AxisReadings readings;
    // Each of the 256 display indices gets a pair of band positions and a weight, starting at the
    // low cut. The trails reuse these readings.
    buildAxisReadings (lowCutPosition(), readings);
    float bands[2][pointCount];
    computeBands (bands, readings);
    // The scale is the lesser of the fitted scale and spectrumScale. It is applied after
    // joinCentre and is shared by the curves, trails, bloom and spill.
    const auto scale = std::min (computeSpectrumScale (bands[0], bands[1], w, h), spectrumScale);
    joinCentre (bands[0], bands[1]);
    for (auto& channel : bands)
        for (auto& v : channel)
            v *= scale;

    const auto fmax = topFrequency (sampleRate);
    // The axis is log1p(f / 90): nearly linear well below 90 Hz and logarithmic above.
    // gridPosition maps the low cut to 0 and fmax to 1; with low cut 0 and fmax 20000, 1 kHz lands
    // at 2.494 / 5.408 ≈ 0.461.
    const auto lowLog = std::log1p ((double) lowCutHz / 90.0);
    const auto axisSpan = std::log1p (fmax / 90.0) - lowLog;
    const auto gridPosition = [&] (double f) { return (float) std::clamp ((std::log1p (f / 90.0) - lowLog) / axisSpan, 0.0, 1.0); };

    // Grid. The right-hand end of the axis falls on the clip's outer edge; it is drawn on the
    // last column inside, like its left-hand twin on the first.
    for (const auto f : { 100.0, 250.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        // Lines above Nyquist or at or below the low cut are skipped, since they would fall off
        // the axis.
        if (f > sampleRate * 0.5 || f <= (double) lowCutHz)
            continue;
        const auto q = gridPosition (f);
        // The 1 kHz line is drawn brighter than the others.
        g.setColour (gridColour.withAlpha (f == 1000.0 ? 0.07f : 0.027f));
        for (const auto side : { -1.0f, 1.0f })
        {
            // Each line is drawn once on each side of the centre.
            const auto column = std::clamp (roundHalfEven (centreX + side * q * halfW), clip.getX(), clip.getRight() - 1);
            g.drawVerticalLine (column, innerY, innerY + innerH);
        }
    }

    // Index 0 sits at the centre and index 255 at the outer edge of each half.
    const auto leftX = [&] (int i) { return centreX - (float) i / 255.0f * halfW; };
    const auto rightX = [&] (int i) { return centreX + (float) i / 255.0f * halfW; };

    if (hasInner)
    {
        // The bloom is rebuilt only when layerDirty is set; otherwise the last glowBlurred is
        // reused. The field view draws its own glow into the same images, under the same flag.
        if (layerDirty)
        {
            glowImage.clear (glowImage.getBounds());
            // The baseline's row in glow coordinates: if the baseline lies 0.6 of the way down the
            // inner rectangle, it falls on row 67.2 of 112.
            const auto baseRow = (baseY - innerY) / innerH * (float) glowHeight;
            {
                juce::Image::BitmapData pixels (glowImage, juce::Image::BitmapData::readWrite);
                for (int j = 0; j < pointCount; ++j)
                {
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const auto v = bands[ch][j];
                        // Values below 0.003 leave no bloom.
                        if (v < 0.003f)
                            continue;
                        // Index j spreads over half the glow width from its centre: j = 255 gives
                        // offset 128, so the left channel reaches column 0 and the right reaches
                        // 256.
                        const auto offset = (float) j / 255.0f * (float) glowWidth * 0.5f;
                        const auto gx = (float) glowWidth * 0.5f + (ch == 0 ? -offset : offset);
                        const auto top = baseRow - v * up / innerH * (float) glowHeight;
                        const auto bottom = baseRow + v * down / innerH * (float) glowHeight;
                        // Alpha grows with the fourth power of the unscaled value (v / scale): 1
                        // gives 0.047 and 0.5 gives 0.0142.
                        const auto a = std::pow (v / scale, 4.0f) * 0.035f + 0.012f;
                        const auto wide = inkColour.withAlpha (std::clamp (a * 0.5f, 0.0f, 0.85f));
                        const auto core = inkColour.withAlpha (std::clamp (a, 0.0f, 0.85f));
                        // At each tip, a wide sprite (size 1) is drawn at half alpha and then a
                        // core sprite (size 0) at full alpha.
                        drawDotSprite (pixels, gx, top, 1, wide);
                        drawDotSprite (pixels, gx, bottom, 1, wide);
                        drawDotSprite (pixels, gx, top, 0, core);
                        drawDotSprite (pixels, gx, bottom, 0, core);
                    }
                }
            }
            // The blur writes glowBlurred through glowScratch, and the flag is cleared only once
            // the blur is done.
            blurGlowImage();
            layerDirty = false;
        }

        // Trails: the 24 history frames, oldest first, gathered at the physical pixel scale and
        // drawn as one image.
        const auto pixelScale = renderScale > 0.0f ? renderScale : g.getInternalContext().getPhysicalPixelScaleFactor();
        // Under OpenGL this is the same physical size that paint gave renderImage.
        const auto tw = std::max (1, (int) std::ceil (pixelScale * w));
        const auto th = std::max (1, (int) std::ceil (pixelScale * h));
        trailInk.reset (tw, th);

        // The bloom goes into the same layer, under the trails: the blurred image stretched over
        // the inner rectangle at opacity 0.24, and again 1.2 units lower at 0.015.
        prepareLayer (trailImage, tw, th);
        // The bloom is written into trailImage first, so the trails composite over it. It returns
        // false when no bloom row landed.
        const auto bloomDrawn = composeBloom (trailImage, juce::Rectangle<float> (innerX, innerY, innerW, innerH) * pixelScale, 1.2f * pixelScale);

        // phase is historyClock × 30 clamped to 0..1. The newest frame fades in with it and the
        // oldest fades out.
        const auto phase = (float) std::clamp (historyClock * 30.0, 0.0, 1.0);
        for (int n = historyLength; n >= 1; --n)
        {
            const auto age = n - 1;
            // Age 0 is the slot just before historyWriteIndex, wrapping round. With length 24 and
            // write index 0, age 0 is slot 23. The loop runs oldest first, so newer trails lie on
            // top.
            const auto& frame = history[((int) historyWriteIndex - age + historyLength - 1) % historyLength];
            const auto t = (float) age + phase;
            const auto fade = age == 0 ? smoothstep (phase) : (age == historyLength - 1 ? smoothstep (1.0f - phase) : 1.0f);
            // Alpha decays with t: 0.055 × activity at t = 0, and about 0.021 × activity at t =
            // 10.
            const auto alpha = std::exp (-0.095f * t) * 0.055f * activity * fade;
            if (! isVisibleAlpha (alpha))
                continue;

            // Older trails sink towards the baseline: at t = 20 the depth is 0.5.
            const auto depth = 1.0f - 0.025f * t;
            float trail[2][pointCount];
            for (int i = 0; i < pointCount; ++i)
            {
                // Trails are re-read through the current readings and scaled by the current scale,
                // so they follow changes to the low cut.
                trail[0][i] = bandLevel (readSpectrum (frame.left, readings[(size_t) i]), frame.activity * depth) * scale;
                trail[1][i] = bandLevel (readSpectrum (frame.right, readings[(size_t) i]), frame.activity * depth) * scale;
            }
            joinCentre (trail[0], trail[1]);

            juce::Point<float> line[pointCount];
            for (int ch = 0; ch < 2; ++ch)
            {
                for (const auto sign : { -1.0f, 1.0f })
                {
                    const auto reach = sign < 0.0f ? up : down;
                    for (int i = 0; i < pointCount; ++i)
                        line[i] = juce::Point<float> (ch == 0 ? leftX (i) : rightX (i), baseY + sign * trail[ch][i] * reach) * pixelScale;
                    trailInk.addPolyline (line, pointCount, 0.52f * pixelScale, alpha);
                }
            }
        }
        // Either bloom or trails is enough for the layer to be drawn.
        if (bloomDrawn || ! trailInk.isEmpty())
        {
            trailInk.compositeOnto (trailImage, inkColour);
            g.drawImage (trailImage, area);
        }

        // Curves and their overload spill.
        for (auto& p : spillUpper)
            p.clear();
        // Spill segments are sorted into alpha buckets by path; these are cleared each frame.
        for (auto& p : spillLower)
            p.clear();
        // The two thin spill layers are gathered as ink in the segment loop below.
        spillCoreInk.reset (tw, th);
        spillHotInk.reset (tw, th);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* v = bands[ch];
            const auto xAt = [&] (int i) { return ch == 0 ? leftX (i) : rightX (i); };
            const auto edge = ch == 0 ? centreX - halfW : centreX + halfW;

            // Curves are skipped when both the fill alpha and the stroke alpha would round to
            // zero, that is for activity below about 0.0026.
            if (isVisibleAlpha (0.032f * activity) || isVisibleAlpha (0.76f * activity))
            {
                curveUpper.clear();
                curveLower.clear();
                curveFill.clear();
                // The fill runs forward along the top curve and back along the reflection, then
                // closes, enclosing the band between them.
                for (int i = 0; i < pointCount; ++i)
                {
                    const juce::Point<float> top { xAt (i), baseY - v[i] * up };
                    const juce::Point<float> bottom { xAt (i), baseY + v[i] * down };
                    if (i == 0)
                    {
                        curveUpper.startNewSubPath (top);
                        curveLower.startNewSubPath (bottom);
                        curveFill.startNewSubPath (top);
                    }
                    else
                    {
                        curveUpper.lineTo (top);
                        curveLower.lineTo (bottom);
                        curveFill.lineTo (top);
                    }
                }
                for (int i = pointCount - 1; i >= 0; --i)
                    curveFill.lineTo (xAt (i), baseY + v[i] * down);
                curveFill.closeSubPath();

                // The gradients run horizontally from the centre to the outer edge: the fill fades
                // from 0.032 to 0.006 and the strokes from 0.76 to 0.67, both times activity.
                g.setGradientFill (juce::ColourGradient (inkColour.withAlpha (0.032f * activity), centreX, baseY,
                                                         inkColour.withAlpha (0.006f * activity), edge, baseY, false));
                g.fillPath (curveFill);

                g.setGradientFill (juce::ColourGradient (inkColour.withAlpha (0.76f * activity), centreX, baseY,
                                                         inkColour.withAlpha (0.67f * activity), edge, baseY, false));
                // The rise is stroked 1.05 wide and the reflection 0.7. thinStroke's reference is
                // used at once, before the next call replaces it.
                g.strokePath (curveUpper, thinStroke (1.05f));
                g.strokePath (curveLower, thinStroke (0.7f));
            }

            // Without overload there is no spill.
            if (overloadGlow <= 0.0f)
                continue;
            for (int i = 1; i < pointCount; ++i)
            {
                const auto a = v[i - 1], b = v[i];
                // e is the fourth power of the larger unscaled point, times overloadGlow × 2.4,
                // capped at 1. A peak of 0.8 at overloadGlow 0.5 gives 0.41 × 1.2 ≈ 0.49.
                const auto e = std::min (std::pow (std::max (a, b) / scale, 4.0f) * overloadGlow * 2.4f, 1.0f);
                if (e < 0.008f)
                    continue;
                const auto t = (float) animationTime;
                // The wobble stays within 0.92 ± 0.08. Its phase varies with the index and the
                // channel, so the spill flickers along the curve.
                const auto wobble = std::sin (t * 4.1f + (float) i * 0.73f + 0.8f * (float) ch) * 0.055f + 0.92f
                    + std::sin (t * 7.3f + (float) i * 0.31f) * 0.025f;
                // With e = 0.49 and wobble 0.92, the bucket is round(21.2) = 21, drawn at level
                // 21/47 ≈ 0.45.
                const auto bucket = std::clamp (roundHalfEven (wobble * e * 47.0f), 0, spillBuckets - 1);
                // Segments in bucket 0 join a path that is never stroked, because the stroke loop
                // starts at 1.
                spillUpper[(size_t) bucket].startNewSubPath (xAt (i - 1), baseY - a * up);
                spillUpper[(size_t) bucket].lineTo (xAt (i), baseY - b * up);
                spillLower[(size_t) bucket].startNewSubPath (xAt (i - 1), baseY + a * down);
                spillLower[(size_t) bucket].lineTo (xAt (i), baseY + b * down);

                if (bucket == 0)
                    continue; // bucket 0 is not drawn
                // The thin layers are added as ink at the physical scale; the reflection copies
                // get 0.84 of the alpha.
                const auto level = (float) bucket / 47.0f;
                const juce::Point<float> upperFrom { xAt (i - 1), baseY - a * up }, upperTo { xAt (i), baseY - b * up };
                const juce::Point<float> lowerFrom { xAt (i - 1), baseY + a * down }, lowerTo { xAt (i), baseY + b * down };
                spillCoreInk.addLine (upperFrom * pixelScale, upperTo * pixelScale, 1.45f * pixelScale, level * 0.72f);
                spillCoreInk.addLine (lowerFrom * pixelScale, lowerTo * pixelScale, 1.45f * pixelScale, level * 0.72f * 0.84f);
                spillHotInk.addLine (upperFrom * pixelScale, upperTo * pixelScale, 0.62f * pixelScale, level * 0.76f);
                spillHotInk.addLine (lowerFrom * pixelScale, lowerTo * pixelScale, 0.62f * pixelScale, level * 0.76f * 0.84f);
            }
        }

        // Each non-empty bucket gets one strokeSpill of its wide, faint layers, before the thin
        // ink layers are drawn over them.
        for (int n = 1; n < spillBuckets; ++n)
        {
            const auto level = (float) n / 47.0f;
            if (! spillUpper[(size_t) n].isEmpty())
                strokeSpill (g, spillUpper[(size_t) n], level, 1.0f);
            if (! spillLower[(size_t) n].isEmpty())
                strokeSpill (g, spillLower[(size_t) n], level, 0.84f);
        }
        if (! spillCoreInk.isEmpty() || ! spillHotInk.isEmpty())
        {
            prepareLayer (spillImage, tw, th);
            // The core layer is composited first, so the hot layer lies on top.
            spillCoreInk.compositeOnto (spillImage, juce::Colour (0xffff8a3b));
            spillHotInk.compositeOnto (spillImage, juce::Colour (0xffffd28b));
            g.drawImage (spillImage, area);
        }

        // Particles: short vertical strokes whose alpha falls into 64 buckets, gathered as ink and
        // drawn as one image.
        particleInk.reset (tw, th);
        for (const auto& particle : particles)
        {
            // A position of 0.5 maps to p = 127.5, reading between indices 127 and 128 at weight
            // 0.5. std::min stops index 255 from reading past the end.
            const auto p = std::clamp (particle.position * 255.0f, 0.0f, 255.0f);
            const auto k0 = (int) p;
            const AxisReading at { k0, std::min (k0 + 1, 255), p - (float) k0 };
            // Particles in the inner 35% of each half get a wider stroke and full alpha; the rest
            // get 0.8 alpha.
            const auto near = particle.position < 0.35f;
            const auto width = (near ? 0.65f : 0.55f) * pixelScale;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto v = readSpectrum (bands[ch], at);
                if (v < 0.009f)
                    continue;
                const auto shimmer = std::sin (particle.rate * (float) animationTime + particle.phase) * 0.22f + 0.78f;
                const auto brightness = std::sqrt (v) * (particle.height * 0.45f + 0.15f) * shimmer;
                const auto level = std::clamp ((brightness * 13.0f + 0.5f) * 0.05583333f, 0.0f, 0.67f);
                const auto f = std::clamp ((v - 0.009f) / 0.016f, 0.0f, 1.0f);
                // The bucket fades in over values 0.009 to 0.025 and is normalised by the 0.67
                // ceiling to 0..63. A value of 0.025 at level 0.67 gives 63.
                const auto bucket = std::clamp (roundHalfEven (smoothstep (f) * level / 0.67f * 63.0f), 0, particleBuckets - 1);
                if (bucket == 0)
                    continue; // drawn at alpha 0

                const auto alpha = (float) bucket * 0.67f / 63.0f * (near ? 1.0f : 0.8f);
                const auto px = (ch == 0 ? centreX - particle.position * halfW : centreX + particle.position * halfW) * pixelScale;
                // The upper stroke hangs down from its tip, and the lower one rises from the
                // reflection's tip towards the baseline.
                const auto yTop = (baseY - v * up * particle.height) * pixelScale;
                const auto yBottom = (baseY + v * down * particle.height) * pixelScale;
                particleInk.addLine ({ px, yTop }, { px, yTop + (0.7f + particle.size) * pixelScale }, width, alpha);
                particleInk.addLine ({ px, yBottom }, { px, yBottom - (0.6f + 0.65f * particle.size) * pixelScale }, width, alpha);
            }
        }
        // The image is prepared and drawn only when some stroke was added.
        if (! particleInk.isEmpty())
        {
            prepareLayer (particleImage, tw, th);
            particleInk.compositeOnto (particleImage, inkColour);
            g.drawImage (particleImage, area);
        }
    }

    // Sheen, baseline and centre line.
    g.setGradientFill (juce::ColourGradient (sheenColour.withAlpha (0.023f), innerX, innerY,
                                             juce::Colours::transparentBlack, 0.7f * (innerX + innerW), innerY + innerH, false));
    // The sheen fades diagonally from the inner top-left to x = 0.7 × (innerX + innerW) at the
    // bottom.
    g.fillRect (juce::Rectangle<float> (innerX, innerY, innerW, innerH));

    // The baseline brightens with activity, from alpha 0.22 to 0.42.
    g.setColour (inkColour.withAlpha (activity * 0.2f + 0.22f));
    g.drawLine (innerX, baseY, innerX + innerW, baseY, 0.7f);
    g.setColour (gridColour.withAlpha (0.055f));
    g.drawLine (centreX, innerY, centreX, innerY + innerH, 0.85f);

    // Texts.
    g.setFont (juce::Font (std::clamp (k * 16.0f, 11.0f, 14.0f)));

    // Labels sit at the same mirrored positions as the grid, each in a 36-wide box centred on its
    // line, at 0.82 of the height. Labels at or below the low cut are skipped.
    g.setColour (gridColour.withAlpha (0.69f));
    const std::pair<double, const char*> labels[] = { { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } };
    for (const auto& [f, text] : labels)
    {
        if (f <= (double) lowCutHz)
            continue;
        const auto q = gridPosition (f);
        for (const auto side : { -1.0f, 1.0f })
            g.drawText (text, wholePixels (centreX + side * q * halfW - 18.0f, 0.82f * h, 36.0f, 14.0f), juce::Justification::centred, true);
    }

    g.setColour (inkColour.withAlpha (0.78f));
    // The channel letters sit just above the baseline at the two inner edges.
    g.drawText ("L", wholePixels (innerX + 5.0f, baseY - 20.0f, 24.0f, 14.0f), juce::Justification::centredLeft, true);
    g.drawText ("R", wholePixels (innerX + innerW - 29.0f, baseY - 20.0f, 24.0f, 14.0f), juce::Justification::centredRight, true);

    g.setColour (handleCentreColour);
    // The low-cut handle is a dark disc with a ring, with its frequency in whole hertz shown
    // below.
    g.fillEllipse (centreX - 4.0f, baseY - 4.0f, 8.0f, 8.0f);
    g.setColour (inkColour.withAlpha (0.88f));
    g.drawEllipse (centreX - 4.0f, baseY - 4.0f, 8.0f, 8.0f, 1.0f);
    g.drawText (juce::String (roundHalfEven (lowCutHz)) + " Hz", wholePixels (centreX - 29.0f, baseY + 8.0f, 58.0f, 14.0f),
                juce::Justification::centred, true);

    // The flag shows while clipFlashSeconds is positive.
    if (clipFlashSeconds > 0.0f)
    {
        g.setColour (clipFlagColour);
        g.drawText ("CLIP", wholePixels (centreX - 28.0f, innerY + 17.0f, 56.0f, 14.0f), juce::Justification::centred, true);
    }
}

void TarnSpectralDisplay::strokeSpill (juce::Graphics& g, const juce::Path& path, float level, float factor)
{
    // The two wide, faint layers of the spill. Its two thin, bright layers (0xffff8a3b at
    // level x 0.72, 1.45 wide; 0xffffd28b at level x 0.76, 0.62 wide) are gathered as ink in
    // the segment loop and drawn once over these: stroking hundreds of short round-capped
    // segments four times over doubled the cost of an overload frame.
    struct Layer
    {
        juce::uint32 colour;
        float alpha;
        float width;
    };
    // The wider, fainter layer is stroked first and the narrower one over it. Rounded caps let
    // neighbouring segments overlap without gaps, and factor 0.84 dims the reflection.
    constexpr Layer layers[] = {
        { 0xffcf4318, 0.085f, 4.8f },
        { 0xffff6627, 0.24f, 2.8f },
    };
    for (const auto& layer : layers)
    {
        g.setColour (juce::Colour (layer.colour).withAlpha (level * layer.alpha * factor));
        g.strokePath (path, juce::PathStrokeType (layer.width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

//==============================================================================
void TarnSpectralDisplay::renderFieldView (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto W = area.getWidth(), H = area.getHeight();
    // u and v scale a fixed 1584 × 395 layout, so the plot is inset 22 × 12 and sized 1538 × 372.
    // Here v is a scale, not a value.
    const auto u = W / 1584.0f, v = H / 395.0f;
    const auto left = 22.0f * u, top = 12.0f * v, plotW = 1538.0f * u, plotH = 372.0f * v;
    const auto centreY = top + plotH * 0.5f;
    // A value of 1 reaches 84% of the plot's half-height.
    const auto amplitude = 0.42f * plotH;
    // Activity reaches full strength at levelSmoothed 1/12.
    const auto activity = std::clamp (levelSmoothed * 12.0f, 0.0f, 1.0f);
    const auto xAt = [&] (int i) { return left + (float) i / 255.0f * plotW; };

    drawBackdrop (g);

    g.setFont (juce::Font (std::clamp (H * 0.038f, 10.0f, 12.0f)));
    g.setColour (captionColour.withAlpha (0.8f));
    juce::Graphics::ScopedSaveState saved (g);
    // The outline clip applies only when this component drew the art.
    if (backdropImage.isValid() && ! gpuLightingActive)
        g.reduceClipRegion (windowOutline(), windowOutlineTransform (panelArea, W, H));
    const auto clip = wholePixels (left, top, plotW, plotH);
    g.reduceClipRegion (clip);

    g.drawText ("INPUT", wholePixels (left, centreY - 24.0f, 90.0f, 13.0f), juce::Justification::centredLeft, true);

    const auto fmax = topFrequency (sampleRate);
    for (const auto f : { 50.0, 100.0, 250.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        if (f > sampleRate * 0.5)
            continue;
        // The axis is log(f / 20) / log(fmax / 20): with fmax 20000, 1 kHz lands at 3.912 / 6.908
        // ≈ 0.566.
        const auto q = (float) std::clamp (std::log (std::max (f, 20.0) / 20.0) / std::log (fmax / 20.0), 0.0, 1.0);
        const auto x = left + plotW * q;
        const auto major = f == 100.0 || f == 1000.0 || f == 10000.0;
        g.setColour (axisGreyColour.withAlpha (major ? 0.048f : 0.018f));
        // The top of the axis lies on the clip's outer edge: drawn on the last column inside.
        g.drawVerticalLine (std::clamp (roundHalfEven (x), clip.getX(), clip.getRight() - 1), top, top + plotH);
        if (major)
        {
            g.setColour (axisGreyColour.withAlpha (0.42f));
            g.drawText (f == 100.0 ? "100" : (f == 1000.0 ? "1k" : "10k"), wholePixels (x - 20.0f, top + 0.82f * plotH, 40.0f, 13.0f),
                        juce::Justification::centred, true);
        }
    }

    // Where display index i reads the field curves.
    AxisReadings readings;
    for (int i = 0; i < pointCount; ++i)
    {
        // Index i is at 20 × (fmax / 20)^(i / 255), so 0 is 20 Hz and 255 is fmax. bin is f × 1024
        // / sampleRate: 1 kHz at 48 kHz gives 21.33.
        const auto f = 20.0 * std::pow (fmax / 20.0, (double) i / 255.0);
        const auto bin = (float) (f * 1024.0 / sampleRate);
        if (fineResolution)
        {
            // Fine resolution spreads bins 0..512 over 256 points, so bin 21.33 gives p = 10.62.
            const auto p = std::clamp (bin * 255.0f / 512.0f, 0.0f, 255.0f);
            const auto k0 = (int) std::floor (p);
            readings[(size_t) i] = { k0, std::min (k0 + 1, 255), p - (float) k0 };
        }
        else
        {
            // Coarse resolution uses 32 bands with edges floor((j / 32)² × 511). The search takes
            // the first c whose upper edge is at least bin, or 31. Bin 21.33 has edge(7) = 24, so
            // j = 6, lo = 17, hi = 24, and the reading is {5, 6, 0.62}.
            const auto edge = [] (int j) { return std::floor (std::pow ((float) j / 32.0f, 2.0f) * 511.0f); };
            int j = 31;
            for (int c = 1; c <= 31; ++c)
                if (bin <= edge (c + 1))
                {
                    j = c;
                    break;
                }
            const auto lo = edge (j), hi = edge (j + 1);
            readings[(size_t) i] = { j - 1, j, std::clamp ((bin - lo) / std::max (hi - lo, 1.0f), 0.0f, 1.0f) };
        }
    }
    const auto fieldValue = [&] (const float* curve, int i) {
        // Compresses the reading: 0 stays 0, 1 stays 1, and 0.1 becomes about 0.38.
        return std::log1p (24.0f * readSpectrum (curve, readings[(size_t) i])) / std::log (25.0f);
    };

    float before[pointCount], after[pointCount];
    for (int i = 0; i < pointCount; ++i)
    {
        // Curve 0 is the before curve, drawn above the centre; curve 1 is the after curve, drawn
        // below.
        before[i] = fieldValue (fieldSmoothed[0], i) * activity;
        after[i] = fieldValue (fieldSmoothed[1], i) * activity;
    }

    const juce::Rectangle<float> plot { left, top, plotW, plotH };
    // drawFieldGlow divides by the plot height, so it runs only for a non-empty plot.
    if (! plot.isEmpty())
        drawFieldGlow (g, plot, centreY, amplitude, before, after);

    const auto phase = (float) std::clamp (historyClock * 30.0, 0.0, 1.0);
    for (int n = historyLength; n >= 1; --n)
    {
        const auto age = n - 1;
        const auto& frame = history[((int) historyWriteIndex - age + historyLength - 1) % historyLength];
        const auto t = (float) age + phase;
        const auto fade = age == 0 ? smoothstep (phase) : (age == historyLength - 1 ? smoothstep (1.0f - phase) : 1.0f);
        // Field trails start at alpha 0.18 and decay. Their depth reaches 0 at t = 29, after which
        // the frame is skipped.
        const auto alpha = std::exp (-0.105f * t) * fade * 0.18f;
        const auto depth = 1.0f - t / 29.0f;
        if (! isVisibleAlpha (alpha) || frame.activity * depth <= 0.0f)
            continue;

        trailPath.clear();
        // The trail is one path of two sub-paths: the left curve above the centre and the right
        // curve below it.
        for (const auto sign : { -1.0f, 1.0f })
            for (int i = 0; i < pointCount; ++i)
            {
                const auto r = fieldValue (sign < 0.0f ? frame.left : frame.right, i) * frame.activity * depth;
                const juce::Point<float> p { xAt (i), centreY + sign * r * amplitude };
                if (i == 0)
                    trailPath.startNewSubPath (p);
                else
                    trailPath.lineTo (p);
            }
        g.setColour (copperColour.withAlpha (alpha));
        g.strokePath (trailPath, thinStroke (0.65f));
    }

    if (isVisibleAlpha (0.016f * activity) || isVisibleAlpha (0.5f * activity))
    {
        // Each hatch is one point spacing plus 1 wide, so neighbouring hatches overlap into a
        // wash.
        const auto hatch = 1.0f + plotW / 256.0f;
        for (int i = 1; i < pointCount; ++i)
        {
            const auto x0 = xAt (i - 1), x1 = xAt (i);
            const auto d = after[i] - before[i];
            // Teal marks points where after drops below before by more than 0.012. m strengthens
            // the lower line with the difference: d = 0.1 gives m = 0.5 and alpha 0.7 × activity.
            const auto c = d < -0.012f ? tealColour : copperColour;
            const auto m = std::clamp (std::abs (d) * 5.0f, 0.0f, 1.0f);
            g.setColour (copperColour.withAlpha (0.5f * activity));
            g.drawLine (x0, centreY - amplitude * before[i - 1], x1, centreY - amplitude * before[i], 0.8f);
            g.setColour (c.withAlpha ((0.4f * m + 0.5f) * activity));
            g.drawLine (x0, centreY + amplitude * after[i - 1], x1, centreY + amplitude * after[i], 0.85f);
            g.setColour (c.withAlpha (0.02f * activity));
            // Faint vertical hatches run from the centre line out to each curve.
            g.drawLine (x1, centreY, x1, centreY + amplitude * after[i], hatch);
            g.setColour (copperColour.withAlpha (0.016f * activity));
            g.drawLine (x1, centreY, x1, centreY - amplitude * before[i], hatch);
        }
    }

    for (auto& p : copperParticles)
        p.clear();
    for (auto& p : tealParticles)
        p.clear();
    for (const auto& particle : particles)
    {
        const auto p = std::clamp (particle.position * 255.0f, 0.0f, 255.0f);
        const auto k0 = (int) p;
        const AxisReading at { k0, std::min (k0 + 1, 255), p - (float) k0 };
        const auto b = readSpectrum (before, at), a = readSpectrum (after, at);
        const auto mx = std::max (a, b);
        // A particle is kept only if either curve at its position reaches 0.006.
        if (mx < 0.006f)
            continue;
        const auto x = left + plotW * particle.position;
        const auto shimmer = std::sin (particle.rate * (float) animationTime + particle.phase) * 0.28f + 0.72f;
        const auto f = std::clamp ((mx - 0.006f) / 0.012f, 0.0f, 1.0f);
        const auto brightness = std::clamp (std::sqrt (mx) * (particle.height * 0.5f + 0.25f) * shimmer, 0.0f, 0.8f);
        // Brightness is capped at 0.8 and normalised to buckets 0..63; bucket 0 draws nothing.
        const auto bucket = std::clamp (roundHalfEven (smoothstep (f) * brightness / 0.8f * 63.0f), 0, particleBuckets - 1);
        if (bucket == 0)
            continue;
        const auto yTop = centreY - b * amplitude * particle.height;
        addVerticalSegment (copperParticles[(size_t) bucket], x, yTop, yTop + 1.5f + particle.size, 0.65f);
        const auto yBottom = centreY + a * amplitude * particle.height;
        // The lower stroke is teal where the after curve falls below the before curve.
        auto& lower = a < b - 0.012f ? tealParticles[(size_t) bucket] : copperParticles[(size_t) bucket];
        addVerticalSegment (lower, x, yBottom, yBottom - 1.5f - particle.size, 0.65f);
    }
    for (int n = 1; n < particleBuckets; ++n)
    {
        // n × 0.8 / 63 undoes the bucket mapping; each colour and bucket takes one fill.
        const auto alpha = (float) n * 0.8f / 63.0f;
        if (! copperParticles[(size_t) n].isEmpty())
        {
            g.setColour (copperColour.withAlpha (alpha));
            g.fillPath (copperParticles[(size_t) n]);
        }
        if (! tealParticles[(size_t) n].isEmpty())
        {
            g.setColour (tealColour.withAlpha (alpha));
            g.fillPath (tealParticles[(size_t) n]);
        }
    }

    g.setColour (copperColour.withAlpha (0.2f * activity + 0.25f));
    // The centre line is drawn on a whole-pixel row.
    g.drawHorizontalLine (roundHalfEven (centreY), left, left + plotW);
    g.setColour (copperColour.withAlpha (0.65f * activity));
    // A vertical marker at mid-plot spans ± amplitude and brightens with activity.
    g.drawLine (left + plotW * 0.5f, centreY - amplitude, left + plotW * 0.5f, centreY + amplitude, 1.2f);

    g.setColour (axisGreyColour.withAlpha (0.75f));
    g.drawText ("TARN OUTPUT", wholePixels (left, top + 0.82f * plotH, 110.0f, 13.0f), juce::Justification::centredLeft, true);
    g.drawText ("COPPER + / TEAL -", wholePixels (left + plotW - 140.0f, centreY - 24.0f, 140.0f, 13.0f), juce::Justification::centredRight, true);
}

void TarnSpectralDisplay::drawFieldGlow (juce::Graphics& g, juce::Rectangle<float> plot, float centreY, float amplitude,
                                         const float* before, const float* after)
{
    const auto gw = (float) glowWidth, gh = (float) glowHeight;
    // row is the centre line in glow rows; s converts amplitude into glow rows.
    const auto row = (centreY - plot.getY()) / plot.getHeight() * gh;
    const auto s = amplitude / plot.getHeight() * gh;

    if (layerDirty)
    {
        glowImage.clear (glowImage.getBounds());
        {
            juce::Graphics glow (glowImage);
            for (int i = 0; i < pointCount; ++i)
            {
                const auto b = before[i], a = after[i];
                if (std::max (a, b) < 0.004f)
                    continue;
                // Points spread over the full glow width here, not over mirrored halves as in the
                // analyser's bloom.
                const auto x = (float) i / 255.0f * gw;
                glow.setColour (juce::Colour (0xffeab387).withAlpha (0.25f * b));
                glow.drawLine (x, row - b * s, x, row, 2.0f);
                glow.setColour (juce::Colour (a < b - 0.012f ? 0xff70aca0 : 0xfff0ac7b).withAlpha (0.28f * a));
                glow.drawLine (x, row, x, row + a * s, 2.0f);
            }
            // The centre overload marker is drawn with alpha 0.8 × overloadGlow, so it vanishes
            // when there is no overload.
            glow.setColour (juce::Colour (0xffffc29a).withAlpha (0.8f * overloadGlow));
            glow.drawLine (gw * 0.5f, 10.0f, gw * 0.5f, gh - 10.0f, 1.5f);
        }
        blurGlowImage();
        layerDirty = false;
    }

    // The glow is stretched twice, once at 0.72 and once shifted at 0.055. Opacity is reset to 1
    // for the draws that follow.
    g.setOpacity (0.72f);
    g.drawImage (glowBlurred, plot, juce::RectanglePlacement::stretchToFit);
    g.setOpacity (0.055f);
    g.drawImage (glowBlurred, plot.translated (1.2f, -2.2f), juce::RectanglePlacement::stretchToFit);
    g.setOpacity (1.0f);

    // The sheen is a parallelogram slanting to the left, fading from top to bottom.
    juce::Path sheen;
    sheen.startNewSubPath (plot.getX() + 0.05f * plot.getWidth(), plot.getY());
    sheen.lineTo (plot.getX() + 0.33f * plot.getWidth(), plot.getY());
    sheen.lineTo (plot.getX() + 0.17f * plot.getWidth(), plot.getBottom());
    sheen.lineTo (plot.getX() - 0.1f * plot.getWidth(), plot.getBottom());
    sheen.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb6c6b6).withAlpha (0.022f), plot.getX(), plot.getY(),
                                             juce::Colours::transparentBlack, plot.getX(), plot.getBottom(), false));
    g.fillPath (sheen);
}

//==============================================================================
bool TarnSpectralDisplay::composeBloom (juce::Image& layer, juce::Rectangle<float> inner, float shift)
{
    // Bilinear stretch of the 256 x 112 bloom over the inner rectangle (pixel centres sampled,
    // edges clamped), done as a horizontal then a vertical pass; cheaper than two transformed
    // image draws, which dominated large frames.
    const juce::Image::BitmapData source (glowBlurred, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (layer, juce::Image::BitmapData::readWrite);

    // Only columns whose pixel centres lie inside inner are written. For inner x 10.2, ceil(9.7) =
    // 10, and column 10's centre at 10.5 is inside. endColumn is exclusive and clamped to the
    // layer.
    const auto firstColumn = std::max (0, (int) std::ceil (inner.getX() - 0.5f));
    const auto endColumn = std::min (target.width, (int) std::ceil (inner.getRight() - 0.5f));
    const auto columns = endColumn - firstColumn;
    if (columns <= 0 || inner.getHeight() <= 0.0f)
        return false;

    const auto sourceWidth = source.width, sourceHeight = source.height;
    const auto rowLength = (size_t) columns * 4;
    // One stretched row per source row, plus two scratch rows that hold the two copies for the
    // current target row.
    bloomRows.resize ((size_t) sourceHeight * rowLength + 2 * rowLength);
    // A row whose alpha is all zero is premultiplied black, so it is neither stretched nor read.
    bloomRowLit.assign ((size_t) sourceHeight, false);
    for (int r = 0; r < sourceHeight; ++r)
    {
        const auto* sourceRow = source.getLinePointer (r);
        bool lit = false;
        for (int x = 0; x < sourceWidth && ! lit; ++x)
            lit = sourceRow[x * source.pixelStride + juce::PixelARGB::indexA] != 0;
        bloomRowLit[(size_t) r] = lit;
        if (! lit)
            continue;

        auto* out = bloomRows.data() + (size_t) r * rowLength;
        for (int c = 0; c < columns; ++c)
        {
            // Target pixel centres map to source coordinates minus 0.5, so that source pixel
            // centres line up; the clamp holds the edges. Stretching 256 over 512 columns, column
            // 0 gives −0.25 and is clamped to 0.
            const auto u = std::clamp (((float) (firstColumn + c) + 0.5f - inner.getX()) / inner.getWidth() * (float) sourceWidth - 0.5f, 0.0f, (float) (sourceWidth - 1));
            const auto u0 = (int) u;
            const auto u1 = std::min (u0 + 1, sourceWidth - 1);
            const auto fu = u - (float) u0;
            const auto* p0 = sourceRow + u0 * source.pixelStride;
            const auto* p1 = sourceRow + u1 * source.pixelStride;
            for (int b = 0; b < 4; ++b)
                out[c * 4 + b] = (float) p0[b] + ((float) p1[b] - (float) p0[b]) * fu;
        }
    }

    // One stretched copy's contribution to a pixel row, times its opacity, added into sum.
    const auto addCopy = [&] (float top, float opacity, float* sum) {
        // The lambda overwrites sum rather than adding to it. It returns false when the row's
        // centre lies outside the copy or both of its source rows are unlit.
        return [&, top, opacity, sum] (int y) {
            const auto pixelCentre = (float) y + 0.5f;
            if (pixelCentre < top || pixelCentre >= top + inner.getHeight())
                return false;
            const auto v = std::clamp ((pixelCentre - top) / inner.getHeight() * (float) sourceHeight - 0.5f, 0.0f, (float) (sourceHeight - 1));
            const auto v0 = (int) v;
            const auto v1 = std::min (v0 + 1, sourceHeight - 1);
            const auto fv = v - (float) v0;
            const auto lit0 = bloomRowLit[(size_t) v0], lit1 = bloomRowLit[(size_t) v1];
            if (! lit0 && ! lit1)
                return false;
            const auto* r0 = bloomRows.data() + (size_t) v0 * rowLength;
            const auto* r1 = bloomRows.data() + (size_t) v1 * rowLength;
            // Unlit rows are not filled on this call and may hold stale data, so their terms are
            // never read.
            const auto w0 = lit0 ? (1.0f - fv) * opacity : 0.0f;
            const auto w1 = lit1 ? fv * opacity : 0.0f;
            for (size_t j = 0; j < rowLength; ++j)
                sum[j] = (lit0 ? r0[j] * w0 : 0.0f) + (lit1 ? r1[j] * w1 : 0.0f);
            return true;
        };
    };

    auto* first = bloomRows.data() + (size_t) sourceHeight * rowLength;
    auto* lower = first + rowLength;
    bool drawn = false;
    auto firstCopy = addCopy (inner.getY(), 0.24f, first);
    auto lowerCopy = addCopy (inner.getY() + shift, 0.015f, lower);
    for (int y = 0; y < target.height; ++y)
    {
        const auto hasFirst = firstCopy (y);
        const auto hasLower = lowerCopy (y);
        if (! hasFirst && ! hasLower)
            continue;
        drawn = true;
        // The copy that misses this row is zeroed, so the blend below adds nothing from it.
        if (! hasFirst)
            std::fill (first, first + rowLength, 0.0f);
        if (! hasLower)
            std::fill (lower, lower + rowLength, 0.0f);

        // The lower copy is drawn over the first; both are premultiplied.
        auto* line = target.getLinePointer (y) + firstColumn * target.pixelStride;
        for (int c = 0; c < columns; ++c)
        {
            const auto* a = first + c * 4;
            const auto* b = lower + c * 4;
            // This is "over": the result is lower + first × (1 − lower alpha). A lower alpha of 51
            // keeps 0.8 of the first copy. The result replaces the target pixel, which
            // prepareLayer has cleared.
            const auto keep = 1.0f - b[juce::PixelARGB::indexA] * (1.0f / 255.0f);
            auto* pixel = line + c * target.pixelStride;
            for (int k = 0; k < 4; ++k)
                pixel[k] = (juce::uint8) std::min (255.0f, b[k] + a[k] * keep + 0.5f);
        }
    }
    // True when any target row received a copy.
    return drawn;
}

void TarnSpectralDisplay::blurGlowImage()
{
    // Separable 7-tap binomial (1 6 15 20 15 6 1) / 64 on every byte; edges repeat. Each pass
    // runs over whole lines of bytes so the compiler can vectorise it.
    const auto filter = [] (const juce::uint8* const* taps, juce::uint8* out, int count) {
        // The weights sum to 64, so the shift by 6 divides by 64. The largest sum, 255 × 64, fits
        // easily in an int.
        for (int j = 0; j < count; ++j)
            out[j] = (juce::uint8) ((taps[0][j] + 6 * taps[1][j] + 15 * taps[2][j] + 20 * taps[3][j]
                                     + 15 * taps[4][j] + 6 * taps[5][j] + taps[6][j])
                                    >> 6);
    };

    {
        const juce::Image::BitmapData in (glowImage, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out (glowScratch, juce::Image::BitmapData::writeOnly);
        const auto bytes = in.width * in.pixelStride;
        // The padded row has room for three repeated edge pixels on each side.
        std::vector<juce::uint8> padded ((size_t) (bytes + 6 * in.pixelStride));
        for (int y = 0; y < in.height; ++y)
        {
            // The row with its edge pixels repeated three times on either side.
            const auto* row = in.getLinePointer (y);
            for (int e = 0; e < 3; ++e)
            {
                std::copy_n (row, in.pixelStride, padded.data() + e * in.pixelStride);
                std::copy_n (row + bytes - in.pixelStride, in.pixelStride, padded.data() + bytes + (3 + e) * in.pixelStride);
            }
            std::copy_n (row, bytes, padded.data() + 3 * in.pixelStride);
            const juce::uint8* taps[7];
            // Each tap is offset by one whole pixel, so for byte j, tap t reads the same channel
            // of original pixel j / stride + t − 3.
            for (int t = 0; t < 7; ++t)
                taps[t] = padded.data() + t * in.pixelStride;
            filter (taps, out.getLinePointer (y), bytes);
        }
    }
    {
        const juce::Image::BitmapData in (glowScratch, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out (glowBlurred, juce::Image::BitmapData::writeOnly);
        const auto bytes = in.width * in.pixelStride;
        for (int y = 0; y < in.height; ++y)
        {
            const juce::uint8* taps[7];
            for (int t = 0; t < 7; ++t)
                taps[t] = in.getLinePointer (std::clamp (y + t - 3, 0, in.height - 1));
            filter (taps, out.getLinePointer (y), bytes);
        }
    }
}

void TarnSpectralDisplay::buildDotSprites (std::uint8_t* table)
{
    // The sheet is a grid of 5 × 5 cells: 64 columns by 128 rows, two sizes of 64 rows each.
    juce::Image sheet (juce::Image::ARGB, 320, 640, true, juce::SoftwareImageType());
    {
        juce::Graphics g (sheet);
        g.setColour (juce::Colours::white);
        for (int s = 0; s < 2; ++s)
        {
            // Size 0 has radius 0.55 and size 1 has radius 1.2. Each disc's centre sits at 2 +
            // b/64, 2 + a/64 within its cell, so each cell is the disc shifted by a sub-pixel
            // offset in 64ths.
            const auto r = 0.55f + 0.65f * (float) s;
            for (int a = 0; a < 64; ++a)
                for (int b = 0; b < 64; ++b)
                {
                    const auto ox = (float) (5 * b), oy = (float) (5 * (64 * s + a));
                    g.fillEllipse (ox + 2.0f + (float) b / 64.0f - r, oy + 2.0f + (float) a / 64.0f - r, 2.0f * r, 2.0f * r);
                }
        }
    }

    const juce::Image::BitmapData pixels (sheet, juce::Image::BitmapData::readOnly);
    for (int s = 0; s < 2; ++s)
        for (int a = 0; a < 64; ++a)
            for (int b = 0; b < 64; ++b)
            {
                // The index (s × 64 + a) × 64 + b matches drawDotSprite's lookup, with a as the
                // vertical and b as the horizontal offset.
                auto* cell = table + ((s * 64 + a) * 64 + b) * 25;
                for (int row = 0; row < 5; ++row)
                    for (int col = 0; col < 5; ++col)
                    {
                        const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (5 * b + col, 5 * (64 * s + a) + row));
                        // Only alpha is kept, as coverage; the colour is applied when the sprite
                        // is drawn.
                        cell[row * 5 + col] = pixel->getAlpha();
                    }
            }
}

void TarnSpectralDisplay::drawDotSprite (juce::Image::BitmapData& bitmap, float x, float y, int size, juce::Colour colour)
{
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t ((size_t) dotSpriteBytes);
        buildDotSprites (t.data());
        return t;
    }();

    // Far outside the bitmap (or not a number) nothing can land; this also keeps the integer
    // conversions below defined.
    if (! (x > -8.0f && y > -8.0f && x < (float) bitmap.width + 8.0f && y < (float) bitmap.height + 8.0f))
        return;

    auto source = colour.getPixelARGB(); // premultiplied
    const auto fx = std::floor (x), fy = std::floor (y);
    // The fractional part, in 64ths, picks the sprite. A value that rounds to 64 moves to the next
    // pixel with offset 0.
    auto bx = roundHalfEven ((x - fx) * 64.0f);
    auto by = roundHalfEven ((y - fy) * 64.0f);
    // The cell starts two pixels up and left, because the disc's centre sits at 2 + offset in its
    // cell. For x = 10.3: bx = 19, left = 8, and the centre lands at 10.297.
    auto left = (int) fx - 2, top = (int) fy - 2;
    if (bx == 64)
    {
        bx = 0;
        ++left;
    }
    if (by == 64)
    {
        by = 0;
        ++top;
    }

    const auto* sprite = table.data() + ((std::clamp (size, 0, 1) * 64 + by) * 64 + bx) * 25;
    for (int row = 0; row < 5; ++row)
    {
        const auto py = top + row;
        if (py < 0 || py >= bitmap.height)
            continue;
        for (int col = 0; col < 5; ++col)
        {
            const auto px = left + col;
            const auto coverage = sprite[row * 5 + col];
            if (coverage == 0 || px < 0 || px >= bitmap.width)
                continue;
            // coverage + 1 turns 255 into 256, which blend treats as full strength.
            reinterpret_cast<juce::PixelARGB*> (bitmap.getPixelPointer (px, py))->blend (source, (juce::uint32) coverage + 1);
        }
    }
}

} // namespace orvane::dsp::ui
