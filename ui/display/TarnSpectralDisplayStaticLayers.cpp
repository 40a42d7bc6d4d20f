// The layers that do not move from frame to frame, and the window they are clipped to.

#include "TarnSpectralDisplayDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane::dsp::ui
{

using namespace spectral;
using namespace displaydrawing;

namespace
{
// Drawn at alpha 0.027 for the grid lines, 0.07 for the 1 kHz line, 0.055 for the centre line and
// 0.69 for the frequency labels.
const juce::Colour gridColour (0xffa5ad97);
const juce::Colour handleCentreColour (0xff07100a);
const juce::Colour sheenColour (0xffd0dcce);

// Per row, the columns [first, end) where an ARGB image is not transparent.
void findSpans (const juce::Image& image, std::vector<int>& firsts, std::vector<int>& ends)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    firsts.assign ((size_t) pixels.height, 0);
    ends.assign ((size_t) pixels.height, 0);
    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* line = pixels.getLinePointer (y);
        // first starts at the width and end at 0. Each non-transparent pixel pulls first to the
        // leftmost such column and moves end just past it, so a span is the row's outer extent,
        // gaps included: opaque columns 3 and 7 give [3, 8).
        int first = pixels.width, end = 0;
        for (int x = 0; x < pixels.width; ++x)
            if (line[x * pixels.pixelStride + juce::PixelARGB::indexA] != 0)
            {
                first = std::min (first, x);
                end = x + 1;
            }
        // In a fully transparent row, first stays at the width; taking the minimum with end stores
        // the empty span [0, 0) instead.
        firsts[(size_t) y] = std::min (first, end);
        ends[(size_t) y] = end;
    }
}

// Per row, the tiles where an ARGB image is not transparent.
std::vector<TileMask> findTiles (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const FrameTiles tiles (pixels.width);
    // Every row starts with no tiles. Each non-transparent pixel ORs in the bit FrameTiles gives
    // for its column, so a row's mask marks each tile holding at least one such pixel.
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

const juce::Path& TarnSpectralDisplay::windowOutline()
{
    // Built on the first call and kept for the program's life. Its coordinates lie in a fixed
    // outline space that is mirror-symmetric about x = 900 (154 pairs with 1646, 76 with 1724).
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
    // Each chained step applies after the previous ones. The outline first shrinks about (900,
    // 335) by 0.99 across and 0.975 down, so x 1000 becomes 999. It is then stretched vertically
    // by 1.018868, shifted so panelArea's corner is the origin, and scaled so panelArea fills
    // width by height.
    return juce::AffineTransform::translation (-900.0f, -335.0f)
        .scaled (0.99f, 0.975f)
        .translated (900.0f, 335.0f)
        .scaled (1.0f, 1.018868f)
        .translated (-area.getX(), -area.getY())
        .scaled (width / area.getWidth(), height / area.getHeight());
}
void TarnSpectralDisplay::drawBackdrop (juce::Graphics& g, bool panelBehind)
{
    // Nothing is drawn when no art is loaded or when the panel is painted behind the display.
    if (! backdropImage.isValid() || panelBehind)
        return;

    // The crop of the panel art is scaled to the display's pixels once and then copied,
    // rather than resampled from the full-size art every time.
    const auto crop = wholePixels (backdropCrop.getX(), backdropCrop.getY(), backdropCrop.getWidth(), backdropCrop.getHeight());
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The target size is in physical pixels, rounded up and at least 1: a width of 301 at a pixel
    // scale of 1.25 gives 377.
    const auto w = std::max (1, (int) std::ceil ((float) getWidth() * pixelScale));
    const auto h = std::max (1, (int) std::ceil ((float) getHeight() * pixelScale));
    // The scaled copy is rebuilt only when the art's pixel data (compared by identity, not
    // content), the crop or the target size changes; otherwise the earlier copy is reused.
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

void TarnSpectralDisplay::updateStaticLayers (int width, int height, float scale, bool panelBehind)
{
    auto& layers = staticLayers;
    // With the panel behind, the art is not drawn, so the key holds an empty image and changing
    // the art alone does not rebuild the layers.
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

    // Geometry is laid out in the component's logical size, while the images are width by height
    // pixels; the scale in clipTo maps one onto the other.
    const auto w = (float) getWidth(), h = (float) getHeight();
    const ViewGeometry v (w, h);
    const auto clip = v.clip();
    // Every layer is clipped alike: scaled to pixels, then cut to the mapped window outline, then
    // to the view's clip rectangle.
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
            // Background and art cover the whole image before any clip is set. The inverse scale
            // afterwards cancels this transform, so clipTo's own scale is not applied twice.
            g.addTransform (juce::AffineTransform::scale (scale));
            g.fillAll (backgroundColour);
            drawBackdrop (g, panelBehind);
            g.addTransform (juce::AffineTransform::scale (1.0f / scale));
        }
        clipTo (g);

        const auto fmax = topFrequency (sampleRate);
        const auto lowLog = std::log1p ((double) lowCutHz / 90.0);
        // Frequencies map to an axis position from 0 to 1 by log1p (f / 90), measured from the low
        // cut. With a 20 Hz low cut and a 20000 Hz top frequency, 1 kHz lands at (2.494 - 0.201) /
        // (5.408 - 0.201), about 0.44.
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
                // Each line is mirrored about the centre: with centreX 400, halfW 300 and q 0.44,
                // the columns are 268 and 532, clamped into the clip's columns.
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
        // Filling white through the same clip leaves each pixel's alpha equal to how much of it
        // the window covers, from 0 to 255.
        juce::Image clipImage (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        {
            juce::Graphics g (clipImage);
            clipTo (g);
            g.fillAll (juce::Colours::white);
        }
        auto& mask = layers.mask;
        mask.width = width;
        mask.height = height;
        // Coverage is row-major with one byte per pixel, indexed y * width + x; the size is
        // computed in size_t so that the product cannot overflow int.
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

    // The text size is 16 * k clamped to 11 ... 14, so k 0.5 gives 11 and k 1 gives 14.
    g.setFont (juce::Font (std::clamp (v.k * 16.0f, 11.0f, 14.0f)));

    const auto fmax = topFrequency (sampleRate);
    const auto lowLog = std::log1p ((double) lowCutHz / 90.0);
    const auto axisSpan = std::log1p (fmax / 90.0) - lowLog;
    g.setColour (gridColour.withAlpha (0.69f));
    const std::pair<double, const char*> labels[] = { { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } };
    for (const auto& [f, text] : labels)
    {
        // Only frequencies above the low cut are labelled. Each label box is 36 wide, centred on
        // the grid's mirrored columns, and placed at 0.82 of the height.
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
    // The handle is an 8-unit disc centred on the baseline at the centre, filled dark and then
    // outlined in ink at 1 unit.
    g.fillEllipse (v.centreX - 4.0f, v.baseY - 4.0f, 8.0f, 8.0f);
    g.setColour (inkColour.withAlpha (0.88f));
    g.drawEllipse (v.centreX - 4.0f, v.baseY - 4.0f, 8.0f, 8.0f, 1.0f);
    g.drawText (juce::String (roundHalfEven (lowCutHz)) + " Hz", wholePixels (v.centreX - 29.0f, v.baseY + 8.0f, 58.0f, 14.0f),
                juce::Justification::centred, true);
}

} // namespace orvane::dsp::ui
