/*
 * Draws text as lettering cut into the chassis, caching each stage. draw compares the text, font,
 * size, panel image, panel area and justification with the cached copy, and calls renderMask only
 * when one of them differs. renderMask draws the text in white at physical-pixel size and scales
 * each covered pixel's alpha by engravingStrength, which reads the chassis luma at, above and
 * below the point. draw tints the mask again only when the colour changes. At a scale of one it
 * also caches the tinted image placed at the area's sub-pixel offset.
 */
#include "EngravedLettering.h"

#include "PanelGeometry.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp
{

namespace
{
// Reads the pixel nearest (column, row), clamped to the image, so samples above the top or below
// the bottom read the edge row. The weights are the Rec. 709 luma coefficients.
float luma (const juce::Image::BitmapData& pixels, float column, float row)
{
    const auto x = std::clamp (juce::roundToInt (column), 0, pixels.width - 1);
    const auto y = std::clamp (juce::roundToInt (row), 0, pixels.height - 1);
    const auto c = pixels.getPixelColour (x, y);
    return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
}
} // namespace

float EngravedLettering::latticeHash (int x, int y) noexcept
{
    // Multiplies and xor-mixes the coordinates and keeps the low 16 bits, so the result lies in
    // 0..1 in steps of 1/65535 and is the same for the same point on every call.
    auto v = ((std::uint32_t) x * 0x8da6b343u) ^ ((std::uint32_t) y * 0xd8163841u) ^ 0x41524E54u;
    v ^= v >> 13;
    v *= 0x85ebca6bu;
    return (float) ((v ^ (v >> 16)) & 0xffffu) / 65535.0f;
}

float EngravedLettering::engravingStrength (float x, float y, float t, float o, float m) noexcept
{
    // Per-pixel grain, with rows packed 1.25 to a unit.
    const auto grain = latticeHash ((int) std::floor (x), (int) std::floor (y * 1.25f));

    // Value noise on a 9 by 5 lattice. For example, x = 13.5 gives gx = 1 and fx = 0.5, halfway
    // between h00 and h10.
    const auto gx = (int) std::floor (x / 9.0f), gy = (int) std::floor (y / 5.0f);
    const auto fx = x / 9.0f - (float) gx, fy = y / 5.0f - (float) gy;
    const auto h00 = latticeHash (gx, gy), h10 = latticeHash (gx + 1, gy);
    const auto h01 = latticeHash (gx, gy + 1), h11 = latticeHash (gx + 1, gy + 1);
    const auto top = h00 + (h10 - h00) * fx;
    const auto bottom = h01 + (h11 - h01) * fx;
    const auto noise = top + (bottom - top) * fy;

    // The (t - (m + o) / 2) term lightens where the chassis is brighter than the average two units
    // above and below, and darkens in a groove. With t = o = m = 0.16, noise = 0.5 and grain =
    // 0.5, k is 0.81.
    auto k = (noise - 0.5f) * 0.14f + (t - (m + o) / 2.0f) * 2.2f + (t - 0.16f) * 0.45f + 0.81f + (grain - 0.5f) * 0.045f;
    k = std::clamp (k, 0.62f, 0.92f);
    // Grain below 0.018 scales k by between 0.34 and about 0.66.
    if (grain < 0.018f)
        k *= grain * 18.0f + 0.34f; // sparse dark specks
    return k;
}

void EngravedLettering::draw (juce::Graphics& g, const juce::String& newText, juce::Rectangle<float> area,
                              juce::Rectangle<float> newPanelArea, int newJustification, juce::Colour colour,
                              const juce::Image& panel)
{
    // Written as negated comparisons, so NaN sizes are rejected too.
    if (! (area.getWidth() > 0.0f) || ! (area.getHeight() > 0.0f))
        return;

    // For example, an area 50.3 by 12 at scale 2 gives a mask 101 by 24.
    const auto scale = std::clamp (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f, 4.0f);
    const auto pw = std::max (1, (int) std::ceil (area.getWidth() * scale));
    const auto ph = std::max (1, (int) std::ceil (area.getHeight() * scale));

    const auto& currentFont = g.getCurrentFont();
    // The panel counts as changed only when its pixel data object differs, not when its contents
    // change.
    const auto changed = ! mask.isValid() || mask.getWidth() != pw || mask.getHeight() != ph
        || panel.getPixelData() != panelSource.getPixelData() || currentFont != font || newText != text
        || area.getWidth() != width || area.getHeight() != height || newPanelArea != panelArea
        || newJustification != justification;
    if (changed)
    {
        panelSource = panel;
        font = currentFont;
        text = newText;
        width = area.getWidth();
        height = area.getHeight();
        panelArea = newPanelArea;
        justification = newJustification;
        renderMask (pw, ph);
    }

    // renderMask clears tinted, so a new mask is always tinted again.
    if (! tinted.isValid() || colour != tint)
    {
        tinted = juce::Image (juce::Image::ARGB, pw, ph, true, juce::SoftwareImageType());
        const juce::Image::BitmapData source (mask, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData target (tinted, juce::Image::BitmapData::writeOnly);
        for (int i = 0; i < ph; ++i)
            for (int j = 0; j < pw; ++j)
                if (const auto a = source.getPixelColour (j, i).getFloatAlpha(); a > 0.0f)
                    target.setPixelColour (j, i, colour.withMultipliedAlpha (a));
        tint = colour;
        ++tints;
    }

    // Tinting is done before this check, so the cache is current even when the area is clipped
    // out.
    if (! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    // At any other scale, the tinted image is stretched on every draw.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        g.drawImage (tinted, area, juce::RectanglePlacement::stretchToFit);
        return;
    }

    // One pixel of the device per logical pixel: the stretched image is made once at the area's
    // offset within its whole pixels and then copied there, not resampled every frame.
    const auto origin = juce::Point<float> (std::floor (area.getX()), std::floor (area.getY()));
    // Keeps the fractional offset. For example, an x of 10.4 gives an origin of 10 and a local x
    // of 0.4.
    const auto local = area - origin;
    if (placedSource.getPixelData() != tinted.getPixelData() || local != placedArea || ! placed.isValid())
    {
        placedSource = tinted;
        placedArea = local;
        placed = juce::Image (juce::Image::ARGB, (int) std::ceil (local.getRight()), (int) std::ceil (local.getBottom()), true,
                              juce::SoftwareImageType());
        juce::Graphics pg (placed);
        pg.drawImage (tinted, local, juce::RectanglePlacement::stretchToFit);
    }
    g.drawImageAt (placed, (int) origin.x, (int) origin.y);
}

void EngravedLettering::renderMask (int pw, int ph)
{
    tinted = {};
    mask = juce::Image (juce::Image::ARGB, pw, ph, true, juce::SoftwareImageType());
    ++maskRenders;

    {
        juce::Graphics mg (mask);
        mg.addTransform (juce::AffineTransform::scale ((float) pw / width, (float) ph / height));
        mg.setFont (font);
        mg.setColour (juce::Colours::white);
        mg.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, width, height), juce::Justification (justification), true);
    }

    std::unique_ptr<juce::Image::BitmapData> panelPixels;
    if (panelSource.isValid())
        panelPixels = std::make_unique<juce::Image::BitmapData> (panelSource, juce::Image::BitmapData::readOnly);

    juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readWrite);
    for (int i = 0; i < ph; ++i)
    {
        // Maps the centre of pixel row i into panel units.
        const auto y = panelArea.getY() + ((float) i + 0.5f) * panelArea.getHeight() / (float) ph;
        for (int j = 0; j < pw; ++j)
        {
            const auto a = pixels.getPixelColour (j, i).getFloatAlpha();
            if (a <= 0.0f)
                continue;

            const auto x = panelArea.getX() + ((float) j + 0.5f) * panelArea.getWidth() / (float) pw;
            // Without a panel, 0.16 cancels both luma terms, leaving only the noise, grain and
            // 0.81.
            auto t = 0.16f, o = 0.16f, m = 0.16f;
            if (panelPixels != nullptr)
            {
                // Converts panel units to chassis image pixels through the design size.
                const auto column = (float) panelPixels->width * x / panel::designWidth;
                const auto rows = (float) panelPixels->height / panel::designHeight;
                t = luma (*panelPixels, column, rows * y);
                o = luma (*panelPixels, column, rows * (y - 2.0f));
                m = luma (*panelPixels, column, rows * (y + 2.0f));
            }

            const auto k = engravingStrength (x, y, t, o, m);
            // Alpha becomes k times the text coverage, so anti-aliased edges stay soft.
            pixels.setPixelColour (j, i, juce::Colours::white.withAlpha (std::clamp (k * a, 0.0f, 1.0f)));
        }
    }
}

} // namespace orvane::dsp
