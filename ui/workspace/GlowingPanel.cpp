#include "GlowingPanel.h"

#include "FrameTiles.h"

#include <algorithm>
#include <cstring>

namespace orvane::dsp
{

namespace
{
// The layers over the pixels [from, to) of one row, in order, as the framework draws an image
// with an opacity: source-over, the source's alpha scaled by extraAlpha. A transparent source
// pixel leaves the pixel as it is.
void blendLayers (juce::PixelARGB* row, const std::vector<GlowingPanel::Layer>& layers,
                  const std::vector<const juce::PixelARGB*>& sources, int from, int to)
{
    for (size_t i = 0; i < layers.size(); ++i)
    {
        const auto* source = sources[i];
        const auto extraAlpha = layers[i].extraAlpha;
        for (int x = from; x < to; ++x)
            if (source[x].getAlpha() != 0)
                row[x].blend (source[x], extraAlpha);
    }
}
} // namespace

void GlowingPanel::findLitRows (const std::vector<Layer>& layers)
{
    std::array<const juce::ImagePixelData*, 3> ids {};
    for (size_t i = 0; i < std::min (layers.size(), ids.size()); ++i)
        ids[i] = layers[i].image->getPixelData();
    if (ids == litLayers && ! litFirst.empty())
        return;

    litLayers = ids;
    const auto height = layers.empty() ? 0 : layers.front().image->getHeight();
    litFirst.assign ((size_t) height, 0);
    litEnd.assign ((size_t) height, 0);
    for (const auto& layer : layers)
    {
        const juce::Image::BitmapData pixels (*layer.image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < pixels.height; ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
            auto first = pixels.width, end = 0;
            for (int x = 0; x < pixels.width; ++x)
                if (row[x].getAlpha() != 0)
                {
                    first = std::min (first, x);
                    end = x + 1;
                }
            auto& f = litFirst[(size_t) y];
            auto& e = litEnd[(size_t) y];
            if (first < end)
            {
                f = e > f ? std::min (f, first) : first;
                e = std::max (e, end);
            }
        }
    }
}

void GlowingPanel::compose (const juce::Image& chassis, const std::vector<Layer>& layers, const juce::RectangleList<int>& childAreas,
                            juce::Rectangle<int> coveredArea)
{
    Key key { chassis.getPixelData(), {}, {}, { childAreas.begin(), childAreas.end() }, coveredArea };
    for (size_t i = 0; i < std::min (layers.size(), key.layers.size()); ++i)
    {
        key.layers[i] = layers[i].image->getPixelData();
        key.alphas[i] = layers[i].extraAlpha;
    }
    if (valid && key == composed)
        return;

    const auto width = chassis.getWidth(), height = chassis.getHeight();
    jassert (std::all_of (layers.begin(), layers.end(), [&] (const Layer& layer) {
        return layer.image->getWidth() == width && layer.image->getHeight() == height && layer.image->getFormat() == juce::Image::ARGB;
    }));

    const auto layersChanged = key.layers != composed.layers;
    if (panel.getWidth() != width || panel.getHeight() != height)
    {
        panel = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        glow = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    }
    findLitRows (layers);

    const auto chassisArgb = chassis.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData art (chassisArgb, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData panelPixels (panel, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData glowPixels (glow, juce::Image::BitmapData::writeOnly);
    std::vector<std::unique_ptr<const juce::Image::BitmapData>> reads;
    for (const auto& layer : layers)
        reads.push_back (std::make_unique<const juce::Image::BitmapData> (*layer.image, juce::Image::BitmapData::readOnly));

    // The glow alone is drawn over the children and over the covered child where a light
    // response shows there (tiles of rows).
    if (layersChanged || ! valid || key.childAreas != composed.childAreas || key.coveredArea != composed.coveredArea)
    {
        glowAreas = childAreas;
        const ui::FrameTiles tiles (width);
        for (int y = std::max (coveredArea.getY(), 0); y < std::min (coveredArea.getBottom(), height); ++y)
        {
            ui::TileMask lit = 0;
            for (const auto& read : reads)
            {
                const auto* row = reinterpret_cast<const juce::PixelARGB*> (read->getLinePointer (y));
                for (int x = std::max (coveredArea.getX(), 0); x < std::min (coveredArea.getRight(), width); ++x)
                    lit |= row[x].getAlpha() != 0 ? tiles.bit (x) : 0;
            }
            ui::forEachTile (lit, [&] (int tile) {
                glowAreas.add (juce::Rectangle<int>::leftTopRightBottom (tiles.firstColumn (tile), y, tiles.endColumn (tile), y + 1)
                                   .getIntersection (coveredArea));
            });
        }
        glowAreas.consolidate();
    }

    std::vector<const juce::PixelARGB*> sources (layers.size());
    std::vector<std::pair<int, int>> inside; // children's columns in a row, [from, to)
    for (int y = 0; y < height; ++y)
    {
        auto* out = reinterpret_cast<juce::PixelARGB*> (panelPixels.getLinePointer (y));
        auto* alone = reinterpret_cast<juce::PixelARGB*> (glowPixels.getLinePointer (y));
        const auto* chassisRow = art.getLinePointer (y);
        for (size_t i = 0; i < layers.size(); ++i)
            sources[i] = reinterpret_cast<const juce::PixelARGB*> (reads[i]->getLinePointer (y));
        const auto litFrom = litFirst[(size_t) y], litTo = litEnd[(size_t) y];

        inside.clear();
        for (const auto& area : childAreas)
            if (y >= area.getY() && y < area.getBottom())
                inside.emplace_back (std::clamp (area.getX(), 0, width), std::clamp (area.getRight(), 0, width));
        const auto covered = y >= coveredArea.getY() && y < coveredArea.getBottom();
        const auto coveredFrom = covered ? std::clamp (coveredArea.getX(), 0, width) : 0;
        const auto coveredTo = covered ? std::clamp (coveredArea.getRight(), 0, width) : 0;
        if (coveredFrom < coveredTo)
            inside.emplace_back (coveredFrom, coveredTo);
        std::sort (inside.begin(), inside.end());

        // Outside the children: chassis and glow. Inside: the plain chassis, and the glow alone;
        // under the covering child only the glow alone, and only where it shows.
        auto x = 0;
        const auto outside = [&] (int from, int to) {
            if (from >= to)
                return;
            std::memcpy (out + from, chassisRow + (size_t) from * 4, (size_t) (to - from) * 4);
            blendLayers (out, layers, sources, std::max (from, litFrom), std::min (to, litTo));
        };
        for (const auto& [from, to] : inside)
        {
            outside (x, from);
            auto start = std::max (from, x);
            auto end = to;
            if (from == coveredFrom && to == coveredTo)
            {
                start = std::max (start, litFrom);
                end = std::min (end, litTo);
            }
            else if (start < end)
            {
                std::memcpy (out + start, chassisRow + (size_t) start * 4, (size_t) (end - start) * 4);
            }
            if (start < end)
            {
                std::fill (alone + start, alone + end, juce::PixelARGB (0, 0, 0, 0));
                blendLayers (alone, layers, sources, std::max (start, litFrom), std::min (end, litTo));
            }
            x = std::max (x, to);
        }
        outside (x, width);
    }

    composed = key;
    valid = true;
}

} // namespace orvane::dsp
