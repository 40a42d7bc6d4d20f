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

constexpr int glowWidth = 256;
constexpr int glowHeight = 112;
constexpr int dotSpriteBytes = 2 * 64 * 64 * 25;

juce::Rectangle<int> wholePixels (float x, float y, float w, float h)
{
    return { roundHalfEven (x), roundHalfEven (y), roundHalfEven (w), roundHalfEven (h) };
}

// A colour whose alpha would round to zero draws nothing; such strokes and fills are skipped.
bool isVisibleAlpha (float alpha)
{
    return alpha * 255.0f >= 0.5f;
}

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
    path.addRectangle (x - width * 0.5f, std::min (y0, y1), width, std::abs (y1 - y0));
}
} // namespace

//==============================================================================
const juce::Path& TarnSpectralDisplay::windowOutline()
{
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
    // Only when the lighting pass painted the panel under a see-through display do background
    // and art stay out; an opaque display was left out of that pass.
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

void TarnSpectralDisplay::drawBackdrop (juce::Graphics& g, bool panelBehind)
{
    if (! backdropImage.isValid() || panelBehind)
        return;

    // The crop of the panel art is scaled to the display's pixels once and then copied,
    // rather than resampled from the full-size art every time.
    const auto crop = wholePixels (backdropCrop.getX(), backdropCrop.getY(), backdropCrop.getWidth(), backdropCrop.getHeight());
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto w = std::max (1, (int) std::ceil ((float) getWidth() * pixelScale));
    const auto h = std::max (1, (int) std::ceil ((float) getHeight() * pixelScale));
    if (backdropImage.getPixelData() != scaledBackdropSource.getPixelData() || crop != scaledBackdropCrop || scaledBackdrop.getWidth() != w || scaledBackdrop.getHeight() != h)
    {
        scaledBackdrop = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics scaler (scaledBackdrop);
        scaler.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        scaler.drawImage (backdropImage, 0, 0, w, h, crop.getX(), crop.getY(), crop.getWidth(), crop.getHeight());
        scaledBackdropSource = backdropImage;
        scaledBackdropCrop = crop;
    }
    g.drawImage (scaledBackdrop, getLocalBounds().toFloat());
}

namespace
{
// The inner rectangle of the analyser view and the lengths everything is measured in, in
// logical pixels of a view w x h.
struct ViewGeometry
{
    ViewGeometry (float width, float height)
        : w (width), h (height)
    {
    }

    float w, h;
    float k = w / (float) products::tarn::panel::displayWindow.w;
    float innerX = 20.0f * k, innerY = 9.0f * k;
    float innerW = std::max (w - 40.0f * k, 0.0f), innerH = std::max (h - 18.0f * k, 0.0f);
    float halfW = innerW * 0.5f, centreX = innerX + halfW;
    float baseY = baselineFraction * h, up = riseFraction * h, down = reflectionFraction * h;

    juce::Rectangle<int> clip() const { return wholePixels (innerX, innerY, innerW, innerH); }
    bool hasInner() const { return innerW > 0.0f && innerH > 0.0f; }
};

// Per row, the columns [first, end) where an ARGB image is not transparent.
void findSpans (const juce::Image& image, std::vector<int>& firsts, std::vector<int>& ends)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    firsts.assign ((size_t) pixels.height, 0);
    ends.assign ((size_t) pixels.height, 0);
    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* line = pixels.getLinePointer (y);
        int first = pixels.width, end = 0;
        for (int x = 0; x < pixels.width; ++x)
            if (line[x * pixels.pixelStride + juce::PixelARGB::indexA] != 0)
            {
                first = std::min (first, x);
                end = x + 1;
            }
        firsts[(size_t) y] = std::min (first, end);
        ends[(size_t) y] = end;
    }
}

// Per row, the tiles where an ARGB image is not transparent.
std::vector<TileMask> findTiles (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const FrameTiles tiles (pixels.width);
    std::vector<TileMask> rows ((size_t) pixels.height, 0);
    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* line = pixels.getLinePointer (y);
        for (int x = 0; x < pixels.width; ++x)
            if (line[x * pixels.pixelStride + juce::PixelARGB::indexA] != 0)
                rows[(size_t) y] |= tiles.bit (x);
    }
    return rows;
}
} // namespace

void TarnSpectralDisplay::updateStaticLayers (int width, int height, float scale, bool panelBehind)
{
    auto& layers = staticLayers;
    const auto backdrop = panelBehind ? juce::Image() : backdropImage;
    if (layers.width == width && layers.height == height && layers.scale == scale && layers.lowCutHz == lowCutHz
        && layers.sampleRate == sampleRate && layers.panelBehind == panelBehind && layers.backdrop.getPixelData() == backdrop.getPixelData()
        && layers.backdropCrop == backdropCrop && layers.underlay.isValid())
        return;

    layers.width = width;
    layers.height = height;
    layers.scale = scale;
    layers.lowCutHz = lowCutHz;
    layers.sampleRate = sampleRate;
    layers.panelBehind = panelBehind;
    layers.backdrop = backdrop;
    layers.backdropCrop = backdropCrop;
    ++layers.version;

    const auto w = (float) getWidth(), h = (float) getHeight();
    const ViewGeometry v (w, h);
    const auto clip = v.clip();
    const auto clipTo = [&] (juce::Graphics& g) {
        g.addTransform (juce::AffineTransform::scale (scale));
        g.reduceClipRegion (windowOutline(), windowOutlineTransform (panelArea, w, h));
        g.reduceClipRegion (clip);
    };

    // Under everything: background, panel art, and inside the window the grid and the sheen.
    // The sheen is drawn under the moving layers rather than over them: at an alpha of at most
    // 0.023 that moves no pixel of them by more than a step or two.
    layers.underlay = juce::Image (panelBehind ? juce::Image::ARGB : juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (layers.underlay);
        if (! panelBehind)
        {
            g.addTransform (juce::AffineTransform::scale (scale));
            g.fillAll (backgroundColour);
            drawBackdrop (g, panelBehind);
            g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        }
        clipTo (g);

        const auto fmax = topFrequency (sampleRate);
        const auto lowLog = std::log1p ((double) lowCutHz / 90.0);
        const auto axisSpan = std::log1p (fmax / 90.0) - lowLog;
        // The right-hand end of the axis falls on the clip's outer edge; it is drawn on the last
        // column inside, like its left-hand twin on the first.
        for (const auto f : { 100.0, 250.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        {
            if (f > sampleRate * 0.5 || f <= (double) lowCutHz)
                continue;
            const auto q = (float) std::clamp ((std::log1p (f / 90.0) - lowLog) / axisSpan, 0.0, 1.0);
            g.setColour (gridColour.withAlpha (f == 1000.0 ? 0.07f : 0.027f));
            for (const auto side : { -1.0f, 1.0f })
            {
                const auto column = std::clamp (roundHalfEven (v.centreX + side * q * v.halfW), clip.getX(), clip.getRight() - 1);
                g.drawVerticalLine (column, v.innerY, v.innerY + v.innerH);
            }
        }

        g.setGradientFill (juce::ColourGradient (sheenColour.withAlpha (0.023f), v.innerX, v.innerY, juce::Colours::transparentBlack,
                                                 0.7f * (v.innerX + v.innerW), v.innerY + v.innerH, false));
        g.fillRect (juce::Rectangle<float> (v.innerX, v.innerY, v.innerW, v.innerH));
    }

    // The window's clip, as coverage.
    {
        juce::Image clipImage (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        {
            juce::Graphics g (clipImage);
            clipTo (g);
            g.fillAll (juce::Colours::white);
        }
        auto& mask = layers.mask;
        mask.width = width;
        mask.height = height;
        mask.coverage.resize ((size_t) width * (size_t) height);
        const juce::Image::BitmapData pixels (clipImage, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                mask.coverage[(size_t) y * (size_t) width + (size_t) x] = pixels.getLinePointer (y)[x * pixels.pixelStride + juce::PixelARGB::indexA];
        findSpans (clipImage, mask.first, mask.end);
    }

    // Over everything: centre line, labels, captions and the handle.
    layers.overlay = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (layers.overlay);
        clipTo (g);
        drawStaticOverlay (g, w, h);
    }
    layers.overlayTiles = findTiles (layers.overlay);
}

void TarnSpectralDisplay::drawStaticOverlay (juce::Graphics& g, float w, float h)
{
    const ViewGeometry v (w, h);

    g.setColour (gridColour.withAlpha (0.055f));
    g.drawLine (v.centreX, v.innerY, v.centreX, v.innerY + v.innerH, 0.85f);

    g.setFont (juce::Font (std::clamp (v.k * 16.0f, 11.0f, 14.0f)));

    const auto fmax = topFrequency (sampleRate);
    const auto lowLog = std::log1p ((double) lowCutHz / 90.0);
    const auto axisSpan = std::log1p (fmax / 90.0) - lowLog;
    g.setColour (gridColour.withAlpha (0.69f));
    const std::pair<double, const char*> labels[] = { { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } };
    for (const auto& [f, text] : labels)
    {
        if (f <= (double) lowCutHz)
            continue;
        const auto q = (float) std::clamp ((std::log1p (f / 90.0) - lowLog) / axisSpan, 0.0, 1.0);
        for (const auto side : { -1.0f, 1.0f })
            g.drawText (text, wholePixels (v.centreX + side * q * v.halfW - 18.0f, 0.82f * h, 36.0f, 14.0f), juce::Justification::centred, true);
    }

    g.setColour (inkColour.withAlpha (0.78f));
    g.drawText ("L", wholePixels (v.innerX + 5.0f, v.baseY - 20.0f, 24.0f, 14.0f), juce::Justification::centredLeft, true);
    g.drawText ("R", wholePixels (v.innerX + v.innerW - 29.0f, v.baseY - 20.0f, 24.0f, 14.0f), juce::Justification::centredRight, true);

    g.setColour (handleCentreColour);
    g.fillEllipse (v.centreX - 4.0f, v.baseY - 4.0f, 8.0f, 8.0f);
    g.setColour (inkColour.withAlpha (0.88f));
    g.drawEllipse (v.centreX - 4.0f, v.baseY - 4.0f, 8.0f, 8.0f, 1.0f);
    g.drawText (juce::String (roundHalfEven (lowCutHz)) + " Hz", wholePixels (v.centreX - 29.0f, v.baseY + 8.0f, 58.0f, 14.0f),
                juce::Justification::centred, true);
}

void TarnSpectralDisplay::updateTrailShapes (const AxisReadings& readings)
{
    // A trail is its frame's curve at unit level, scaled each frame by the frame's activity, its
    // depth and the spectrum scale: only the level of that curve needs the logarithm and power.
    const auto axis = lowCutPosition();
    const auto axisMoved = axis != trailShapeAxis;
    trailShapeAxis = axis;
    for (int n = 0; n < historyLength; ++n)
    {
        if (! axisMoved && trailShapeVersion[n] == historyVersion[n])
            continue;
        trailShapeVersion[n] = historyVersion[n];
        for (int i = 0; i < pointCount; ++i)
        {
            trailShapes[n][0][i] = bandLevel (readSpectrum (history[n].left, readings[(size_t) i]), 1.0f);
            trailShapes[n][1][i] = bandLevel (readSpectrum (history[n].right, readings[(size_t) i]), 1.0f);
        }
    }
}

void TarnSpectralDisplay::rebuildBloom (const float (&bands)[2][pointCount], float scale, float baseRow, float riseRows, float reflectionRows)
{
    bloomAlpha.clear (bloomAlpha.getBounds());
    {
        juce::Image::BitmapData pixels (bloomAlpha, juce::Image::BitmapData::readWrite);
        for (int j = 0; j < pointCount; ++j)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto v = bands[ch][j];
                if (v < 0.003f)
                    continue;
                const auto offset = (float) j / 255.0f * (float) glowWidth * 0.5f;
                const auto gx = (float) glowWidth * 0.5f + (ch == 0 ? -offset : offset);
                const auto top = baseRow - v * riseRows;
                const auto bottom = baseRow + v * reflectionRows;
                const auto a = std::pow (v / scale, 4.0f) * 0.035f + 0.012f;
                const auto wide = inkColour.withAlpha (std::clamp (a * 0.5f, 0.0f, 0.85f));
                const auto core = inkColour.withAlpha (std::clamp (a, 0.0f, 0.85f));
                drawDotSprite (pixels, gx, top, 1, wide);
                drawDotSprite (pixels, gx, bottom, 1, wide);
                drawDotSprite (pixels, gx, top, 0, core);
                drawDotSprite (pixels, gx, bottom, 0, core);
            }
        }
    }
    blurImage (bloomAlpha, bloomAlphaScratch, bloomAlphaBlurred);
    layerDirty = false;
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
        float xs[2][pointCount], ys[pointCount];
        for (int i = 0; i < pointCount; ++i)
        {
            xs[0][i] = leftX (i) * s;
            xs[1][i] = rightX (i) * s;
        }
        for (int ch = 0; ch < 2; ++ch)
            curveColumns[(size_t) ch].build (xs[ch], pointCount, width);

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

        // Trails: the 24 history frames, oldest first.
        updateTrailShapes (readings);
        const auto phase = (float) std::clamp (historyClock * 30.0, 0.0, 1.0);
        std::array<int, 2> trailCount {};
        for (int n = historyLength; n >= 1; --n)
        {
            const auto age = n - 1;
            const auto slot = ((int) historyWriteIndex - age + historyLength - 1) % historyLength;
            const auto& frame = history[slot];
            const auto t = (float) age + phase;
            const auto fade = age == 0 ? smoothstep (phase) : (age == historyLength - 1 ? smoothstep (1.0f - phase) : 1.0f);
            const auto alpha = std::exp (-0.095f * t) * 0.055f * activity * fade;
            if (! isVisibleAlpha (alpha))
                continue;

            const auto depth = 1.0f - 0.025f * t;
            const auto gain = frame.activity * depth;
            float trail[2][pointCount];
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < pointCount; ++i)
                    trail[ch][i] = trailShapes[slot][ch][i] * gain * scale;
            joinCentre (trail[0], trail[1]);

            // Above and below the baseline, per channel; laid down together further on.
            for (int ch = 0; ch < 2; ++ch)
            {
                for (const auto sign : { -1.0f, 1.0f })
                {
                    const auto reach = sign < 0.0f ? v.up : v.down;
                    const auto index = (size_t) trailCount[(size_t) ch]++;
                    auto* heights = trailHeights[(size_t) ch][index].data();
                    for (int i = 0; i < pointCount; ++i)
                        heights[i] = (v.baseY + sign * trail[ch][i] * reach) * s;
                    trailCurves[(size_t) ch][index] = { heights, 0.52f * s, alpha, alpha };
                }
            }
        }
        for (size_t ch = 0; ch < 2; ++ch)
            trailInk.addCurves (curveColumns[ch], xs[ch], trailCurves[ch].data(), trailCount[ch], pointCount);

        // Curves: the fill between the upper and lower curve, per column, and the two strokes,
        // with their alphas falling from the centre to the edge; then the overload spill.
        const auto drawCurves = isVisibleAlpha (0.032f * activity) || isVisibleAlpha (0.76f * activity);
        constexpr float spillWidths[] = { 4.8f, 2.8f, 1.45f, 0.62f };
        constexpr float spillAlphas[] = { 0.085f, 0.24f, 0.72f, 0.76f };
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* values = bands[ch];
            const auto sign = ch == 0 ? -1.0f : 1.0f;
            const auto towardsEdge = [&] (float x) { return std::clamp ((x - v.centreX) * sign / v.halfW, 0.0f, 1.0f); };

            if (drawCurves)
            {
                const auto from = (ch == 0 ? v.centreX - v.halfW : v.centreX) * s, to = (ch == 0 ? v.centreX : v.centreX + v.halfW) * s;
                for (auto column = std::max (0, (int) std::floor (from)); column < std::min (width, (int) std::ceil (to)); ++column)
                {
                    const auto coverage = std::clamp (std::min ((float) column + 1.0f, to) - std::max ((float) column, from), 0.0f, 1.0f);
                    const auto x = ((float) column + 0.5f) / s;
                    const auto u = std::clamp (towardsEdge (x) * 255.0f, 0.0f, 255.0f);
                    const auto i0 = std::min ((int) u, 254);
                    const auto value = values[i0] + (values[i0 + 1] - values[i0]) * (u - (float) i0);
                    curveFill.top[(size_t) ch][(size_t) column] = (v.baseY - value * v.up) * s;
                    curveFill.bottom[(size_t) ch][(size_t) column] = (v.baseY + value * v.down) * s;
                    curveFill.alpha[(size_t) ch][(size_t) column] = coverage * (0.032f + (0.006f - 0.032f) * towardsEdge (x)) * activity;
                }

                for (int i = 0; i < pointCount; ++i)
                    ys[i] = (v.baseY - values[i] * v.up) * s;
                upperInk.addCurve (curveColumns[(size_t) ch], xs[ch], ys, pointCount, 1.05f * s, 0.76f * activity, 0.67f * activity);
                for (int i = 0; i < pointCount; ++i)
                    ys[i] = (v.baseY + values[i] * v.down) * s;
                lowerInk.addCurve (curveColumns[(size_t) ch], xs[ch], ys, pointCount, 0.7f * s, 0.76f * activity, 0.67f * activity);
            }

            if (overloadGlow <= 0.0f)
                continue;

            // The spill's level per segment (0 where none is drawn: below 0.008, or bucket 0).
            float levels[pointCount] {};
            auto any = false;
            for (int i = 1; i < pointCount; ++i)
            {
                const auto a = values[i - 1], b = values[i];
                const auto e = std::min (std::pow (std::max (a, b) / scale, 4.0f) * overloadGlow * 2.4f, 1.0f);
                if (e < 0.008f)
                    continue;
                const auto time = (float) animationTime;
                const auto wobble = std::sin (time * 4.1f + (float) i * 0.73f + 0.8f * (float) ch) * 0.055f + 0.92f
                    + std::sin (time * 7.3f + (float) i * 0.31f) * 0.025f;
                const auto bucket = std::clamp (roundHalfEven (wobble * e * 47.0f), 0, spillBuckets - 1);
                levels[i] = (float) bucket / 47.0f;
                any = any || bucket > 0;
            }
            if (! any)
                continue;

            // Its four layers, wide and faint to thin and bright, along the upper curve and, a
            // little weaker, the lower one: the two wide ones covering like strokes of their
            // width, the two thin ones as ink of their width.
            float upper[pointCount], lower[pointCount], opacities[pointCount];
            for (int i = 0; i < pointCount; ++i)
            {
                upper[i] = (v.baseY - values[i] * v.up) * s;
                lower[i] = (v.baseY + values[i] * v.down) * s;
            }
            for (size_t layer = 0; layer < 2; ++layer)
            {
                for (const auto& [heights, factor] : { std::pair { upper, 1.0f }, { lower, 0.84f } })
                {
                    for (int i = 0; i < pointCount; ++i)
                        opacities[i] = levels[i] * spillAlphas[layer] * factor;
                    spillInk[layer].addCoveringCurve (xs[ch], heights, opacities, pointCount, spillWidths[layer] * s);
                }
            }
            for (size_t layer = 2; layer < spillInk.size(); ++layer)
            {
                const InkCanvas::Curve curves[] = { { upper, spillWidths[layer] * s, spillAlphas[layer], 0.0f, levels },
                                                    { lower, spillWidths[layer] * s, spillAlphas[layer] * 0.84f, 0.0f, levels } };
                spillInk[layer].addCurves (curveColumns[(size_t) ch], xs[ch], curves, 2, pointCount);
            }
        }
        layers.inkUnderSpill = { &trailInk, &upperInk, &lowerInk };
        layers.inkUnderSpillCeiling = { 1.0f, 0.76f * activity, 0.76f * activity };
        layers.fill = &curveFill;
        constexpr juce::uint32 spillColours[] = { 0xffcf4318, 0xffff6627, 0xffff8a3b, 0xffffd28b };
        for (size_t layer = 0; layer < spillInk.size(); ++layer)
            layers.spill[layer] = { &spillInk[layer], juce::Colour (spillColours[layer]) };

        // Particles: short vertical strokes whose alpha falls into 64 buckets.
        for (const auto& particle : particles)
        {
            const auto p = std::clamp (particle.position * 255.0f, 0.0f, 255.0f);
            const auto k0 = (int) p;
            const AxisReading at { k0, std::min (k0 + 1, 255), p - (float) k0 };
            const auto near = particle.position < 0.35f;
            const auto strokeWidth = (near ? 0.65f : 0.55f) * s;
            auto shimmer = -1.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto value = readSpectrum (bands[ch], at);
                if (value < 0.009f)
                    continue;
                if (shimmer < 0.0f)
                    shimmer = std::sin (particle.rate * (float) animationTime + particle.phase) * 0.22f + 0.78f;
                const auto brightness = std::sqrt (value) * (particle.height * 0.45f + 0.15f) * shimmer;
                const auto level = std::clamp ((brightness * 13.0f + 0.5f) * 0.05583333f, 0.0f, 0.67f);
                const auto f = std::clamp ((value - 0.009f) / 0.016f, 0.0f, 1.0f);
                const auto bucket = std::clamp (roundHalfEven (smoothstep (f) * level / 0.67f * 63.0f), 0, particleBuckets - 1);
                if (bucket == 0)
                    continue; // drawn at alpha 0

                const auto alpha = (float) bucket * 0.67f / 63.0f * (near ? 1.0f : 0.8f);
                const auto px = (ch == 0 ? v.centreX - particle.position * v.halfW : v.centreX + particle.position * v.halfW) * s;
                const auto yTop = (v.baseY - value * v.up * particle.height) * s;
                const auto yBottom = (v.baseY + value * v.down * particle.height) * s;
                particleInk.addVerticalLine (px, yTop, yTop + (0.7f + particle.size) * s, strokeWidth, alpha);
                particleInk.addVerticalLine (px, yBottom, yBottom - (0.6f + 0.65f * particle.size) * s, strokeWidth, alpha);
            }
        }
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
//==============================================================================
void TarnSpectralDisplay::renderFieldView (juce::Graphics& g, juce::Rectangle<float> area, bool panelBehind)
{
    const auto W = area.getWidth(), H = area.getHeight();
    const auto u = W / 1584.0f, v = H / 395.0f;
    const auto left = 22.0f * u, top = 12.0f * v, plotW = 1538.0f * u, plotH = 372.0f * v;
    const auto centreY = top + plotH * 0.5f;
    const auto amplitude = 0.42f * plotH;
    const auto activity = std::clamp (levelSmoothed * 12.0f, 0.0f, 1.0f);
    const auto xAt = [&] (int i) { return left + (float) i / 255.0f * plotW; };

    drawBackdrop (g, panelBehind);

    g.setFont (juce::Font (std::clamp (H * 0.038f, 10.0f, 12.0f)));
    g.setColour (captionColour.withAlpha (0.8f));
    juce::Graphics::ScopedSaveState saved (g);
    if (backdropImage.isValid() && ! panelBehind)
        g.reduceClipRegion (windowOutline(), windowOutlineTransform (panelArea, W, H));
    const auto clip = wholePixels (left, top, plotW, plotH);
    g.reduceClipRegion (clip);

    g.drawText ("INPUT", wholePixels (left, centreY - 24.0f, 90.0f, 13.0f), juce::Justification::centredLeft, true);

    const auto fmax = topFrequency (sampleRate);
    for (const auto f : { 50.0, 100.0, 250.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        if (f > sampleRate * 0.5)
            continue;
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
        const auto f = 20.0 * std::pow (fmax / 20.0, (double) i / 255.0);
        const auto bin = (float) (f * 1024.0 / sampleRate);
        if (fineResolution)
        {
            const auto p = std::clamp (bin * 255.0f / 512.0f, 0.0f, 255.0f);
            const auto k0 = (int) std::floor (p);
            readings[(size_t) i] = { k0, std::min (k0 + 1, 255), p - (float) k0 };
        }
        else
        {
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
        return std::log1p (24.0f * readSpectrum (curve, readings[(size_t) i])) / std::log (25.0f);
    };

    float before[pointCount], after[pointCount];
    for (int i = 0; i < pointCount; ++i)
    {
        before[i] = fieldValue (fieldSmoothed[0], i) * activity;
        after[i] = fieldValue (fieldSmoothed[1], i) * activity;
    }

    const juce::Rectangle<float> plot { left, top, plotW, plotH };
    if (! plot.isEmpty())
        drawFieldGlow (g, plot, centreY, amplitude, before, after);

    const auto phase = (float) std::clamp (historyClock * 30.0, 0.0, 1.0);
    for (int n = historyLength; n >= 1; --n)
    {
        const auto age = n - 1;
        const auto& frame = history[((int) historyWriteIndex - age + historyLength - 1) % historyLength];
        const auto t = (float) age + phase;
        const auto fade = age == 0 ? smoothstep (phase) : (age == historyLength - 1 ? smoothstep (1.0f - phase) : 1.0f);
        const auto alpha = std::exp (-0.105f * t) * fade * 0.18f;
        const auto depth = 1.0f - t / 29.0f;
        if (! isVisibleAlpha (alpha) || frame.activity * depth <= 0.0f)
            continue;

        trailPath.clear();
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
        const auto hatch = 1.0f + plotW / 256.0f;
        for (int i = 1; i < pointCount; ++i)
        {
            const auto x0 = xAt (i - 1), x1 = xAt (i);
            const auto d = after[i] - before[i];
            const auto c = d < -0.012f ? tealColour : copperColour;
            const auto m = std::clamp (std::abs (d) * 5.0f, 0.0f, 1.0f);
            g.setColour (copperColour.withAlpha (0.5f * activity));
            g.drawLine (x0, centreY - amplitude * before[i - 1], x1, centreY - amplitude * before[i], 0.8f);
            g.setColour (c.withAlpha ((0.4f * m + 0.5f) * activity));
            g.drawLine (x0, centreY + amplitude * after[i - 1], x1, centreY + amplitude * after[i], 0.85f);
            g.setColour (c.withAlpha (0.02f * activity));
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
        if (mx < 0.006f)
            continue;
        const auto x = left + plotW * particle.position;
        const auto shimmer = std::sin (particle.rate * (float) animationTime + particle.phase) * 0.28f + 0.72f;
        const auto f = std::clamp ((mx - 0.006f) / 0.012f, 0.0f, 1.0f);
        const auto brightness = std::clamp (std::sqrt (mx) * (particle.height * 0.5f + 0.25f) * shimmer, 0.0f, 0.8f);
        const auto bucket = std::clamp (roundHalfEven (smoothstep (f) * brightness / 0.8f * 63.0f), 0, particleBuckets - 1);
        if (bucket == 0)
            continue;
        const auto yTop = centreY - b * amplitude * particle.height;
        addVerticalSegment (copperParticles[(size_t) bucket], x, yTop, yTop + 1.5f + particle.size, 0.65f);
        const auto yBottom = centreY + a * amplitude * particle.height;
        auto& lower = a < b - 0.012f ? tealParticles[(size_t) bucket] : copperParticles[(size_t) bucket];
        addVerticalSegment (lower, x, yBottom, yBottom - 1.5f - particle.size, 0.65f);
    }
    for (int n = 1; n < particleBuckets; ++n)
    {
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
    g.drawHorizontalLine (roundHalfEven (centreY), left, left + plotW);
    g.setColour (copperColour.withAlpha (0.65f * activity));
    g.drawLine (left + plotW * 0.5f, centreY - amplitude, left + plotW * 0.5f, centreY + amplitude, 1.2f);

    g.setColour (axisGreyColour.withAlpha (0.75f));
    g.drawText ("TARN OUTPUT", wholePixels (left, top + 0.82f * plotH, 110.0f, 13.0f), juce::Justification::centredLeft, true);
    g.drawText ("COPPER + / TEAL -", wholePixels (left + plotW - 140.0f, centreY - 24.0f, 140.0f, 13.0f), juce::Justification::centredRight, true);
}

void TarnSpectralDisplay::drawFieldGlow (juce::Graphics& g, juce::Rectangle<float> plot, float centreY, float amplitude,
                                         const float* before, const float* after)
{
    const auto gw = (float) glowWidth, gh = (float) glowHeight;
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
                const auto x = (float) i / 255.0f * gw;
                glow.setColour (juce::Colour (0xffeab387).withAlpha (0.25f * b));
                glow.drawLine (x, row - b * s, x, row, 2.0f);
                glow.setColour (juce::Colour (a < b - 0.012f ? 0xff70aca0 : 0xfff0ac7b).withAlpha (0.28f * a));
                glow.drawLine (x, row, x, row + a * s, 2.0f);
            }
            glow.setColour (juce::Colour (0xffffc29a).withAlpha (0.8f * overloadGlow));
            glow.drawLine (gw * 0.5f, 10.0f, gw * 0.5f, gh - 10.0f, 1.5f);
        }
        blurGlowImage();
        layerDirty = false;
    }

    g.setOpacity (0.72f);
    g.drawImage (glowBlurred, plot, juce::RectanglePlacement::stretchToFit);
    g.setOpacity (0.055f);
    g.drawImage (glowBlurred, plot.translated (1.2f, -2.2f), juce::RectanglePlacement::stretchToFit);
    g.setOpacity (1.0f);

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
void TarnSpectralDisplay::blurGlowImage()
{
    blurImage (glowImage, glowScratch, glowBlurred);
}

void TarnSpectralDisplay::blurImage (const juce::Image& source, juce::Image& scratch, juce::Image& blurred)
{
    // Separable 7-tap binomial (1 6 15 20 15 6 1) / 64 on every byte; edges repeat. Each pass
    // runs over whole lines of bytes so the compiler can vectorise it.
    const auto filter = [] (const juce::uint8* const* taps, juce::uint8* out, int count) {
        for (int j = 0; j < count; ++j)
            out[j] = (juce::uint8) ((taps[0][j] + 6 * taps[1][j] + 15 * taps[2][j] + 20 * taps[3][j]
                                     + 15 * taps[4][j] + 6 * taps[5][j] + taps[6][j])
                                    >> 6);
    };

    {
        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out (scratch, juce::Image::BitmapData::writeOnly);
        const auto bytes = in.width * in.pixelStride;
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
            for (int t = 0; t < 7; ++t)
                taps[t] = padded.data() + t * in.pixelStride;
            filter (taps, out.getLinePointer (y), bytes);
        }
    }
    {
        const juce::Image::BitmapData in (scratch, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out (blurred, juce::Image::BitmapData::writeOnly);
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
    juce::Image sheet (juce::Image::ARGB, 320, 640, true, juce::SoftwareImageType());
    {
        juce::Graphics g (sheet);
        g.setColour (juce::Colours::white);
        for (int s = 0; s < 2; ++s)
        {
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
                auto* cell = table + ((s * 64 + a) * 64 + b) * 25;
                for (int row = 0; row < 5; ++row)
                    for (int col = 0; col < 5; ++col)
                    {
                        const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (5 * b + col, 5 * (64 * s + a) + row));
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
    auto bx = roundHalfEven ((x - fx) * 64.0f);
    auto by = roundHalfEven ((y - fy) * 64.0f);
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
    const auto forEachCoveredPixel = [&] (auto&& blendAt) {
        for (int row = 0; row < 5; ++row)
        {
            const auto py = top + row;
            if (py < 0 || py >= bitmap.height)
                continue;
            for (int col = 0; col < 5; ++col)
            {
                const auto px = left + col;
                const auto coverage = sprite[row * 5 + col];
                if (coverage != 0 && px >= 0 && px < bitmap.width)
                    blendAt (bitmap.getPixelPointer (px, py), (juce::uint32) coverage);
            }
        }
    };

    if (bitmap.pixelFormat == juce::Image::SingleChannel)
    {
        // The alpha byte of the ARGB blend below: source alpha scaled by the coverage, then
        // over what is there.
        const auto sourceAlpha = (juce::uint32) source.getAlpha();
        forEachCoveredPixel ([sourceAlpha] (juce::uint8* a, juce::uint32 coverage) {
            const auto scaled = ((coverage + 1) * sourceAlpha) >> 8;
            *a = (juce::uint8) std::min (scaled + (((juce::uint32) *a * (0x100 - scaled)) >> 8), (juce::uint32) 255);
        });
        return;
    }

    forEachCoveredPixel ([source] (juce::uint8* p, juce::uint32 coverage) { reinterpret_cast<juce::PixelARGB*> (p)->blend (source, coverage + 1); });
}

} // namespace orvane::dsp::ui
