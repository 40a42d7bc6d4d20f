#include "GlowingPanel.h"

#include "FrameTiles.h"
#include "VectorLoops.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvane::dsp
{

namespace
{
// Source-over of s onto d with s's alpha scaled by extraAlpha (1 ... 256): the framework's
// PixelARGB::blend (s, extraAlpha), two channels at a time in 32-bit words. A transparent source
// pixel leaves the destination as it is.
inline juce::uint32 blendPixel (juce::uint32 d, juce::uint32 s, juce::uint32 extraAlpha) noexcept
{
    auto rb = ((extraAlpha * (s & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    auto ag = ((extraAlpha * ((s >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    const auto alpha = 0x100u - (ag >> 16);
    rb += (((d & 0x00ff00ffu) * alpha) >> 8) & 0x00ff00ffu;
    ag += ((((d >> 8) & 0x00ff00ffu) * alpha) >> 8) & 0x00ff00ffu;
    rb = (rb | (0x01000100u - ((rb >> 8) & 0x00ff00ffu))) & 0x00ff00ffu;
    ag = (ag | (0x01000100u - ((ag >> 8) & 0x00ff00ffu))) & 0x00ff00ffu;
    return rb | (ag << 8);
}

// The same over a row, as a plain loop so that it runs eight pixels at a time where the
// processor can.
TARN_VECTOR_LOOP void blendRow (juce::uint32* __restrict dst, const juce::uint32* __restrict src,
                                juce::uint32 extraAlpha, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = blendPixel (dst[i], src[i], extraAlpha);
}

// The chassis with three layers over it (an extra alpha of 0 leaves one out), in one pass: the
// panel's pixels, and the same without alpha.
TARN_VECTOR_LOOP void composePixels (juce::uint32* __restrict out, juce::uint8* __restrict opaque,
                                     const juce::uint32* __restrict chassis,
                                     const juce::uint32* __restrict s0, const juce::uint32* __restrict s1,
                                     const juce::uint32* __restrict s2, juce::uint32 a0, juce::uint32 a1,
                                     juce::uint32 a2, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto p = blendPixel (blendPixel (blendPixel (chassis[i], s0[i], a0), s1[i], a1), s2[i], a2);
        out[i] = p;
        opaque[i * 3] = (juce::uint8) p;
        opaque[i * 3 + 1] = (juce::uint8) (p >> 8);
        opaque[i * 3 + 2] = (juce::uint8) (p >> 16);
    }
}

// The same without alpha only, where the chassis is opaque and the panel with alpha is not drawn.
TARN_VECTOR_LOOP void composeOpaquePixels (juce::uint8* __restrict opaque, const juce::uint32* __restrict chassis,
                                           const juce::uint32* __restrict s0, const juce::uint32* __restrict s1,
                                           const juce::uint32* __restrict s2, juce::uint32 a0, juce::uint32 a1,
                                           juce::uint32 a2, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto p = blendPixel (blendPixel (blendPixel (chassis[i], s0[i], a0), s1[i], a1), s2[i], a2);
        opaque[i * 3] = (juce::uint8) p;
        opaque[i * 3 + 1] = (juce::uint8) (p >> 8);
        opaque[i * 3 + 2] = (juce::uint8) (p >> 16);
    }
}

// Three layers over nothing, in one pass: the glow alone.
TARN_VECTOR_LOOP void composeAlonePixels (juce::uint32* __restrict out, const juce::uint32* __restrict s0,
                                          const juce::uint32* __restrict s1, const juce::uint32* __restrict s2,
                                          juce::uint32 a0, juce::uint32 a1, juce::uint32 a2, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = blendPixel (blendPixel (blendPixel (0, s0[i], a0), s1[i], a1), s2[i], a2);
}

// The layers over the pixels [from, to) of one row, in order, as the framework draws an image
// with an opacity.
void blendLayers (juce::PixelARGB* row, const std::vector<GlowingPanel::Layer>& layers,
                  const std::vector<const juce::PixelARGB*>& sources, int from, int to)
{
    static_assert (sizeof (juce::PixelARGB) == sizeof (juce::uint32));
    if (from >= to)
        return;
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].extraAlpha != 0)
            blendRow (reinterpret_cast<juce::uint32*> (row + from), reinterpret_cast<const juce::uint32*> (sources[i] + from),
                      layers[i].extraAlpha, to - from);
}

// Rows' tile masks as areas: each tile's run of consecutive rows is one rectangle. Added one row
// at a time, the framework's merging of the rectangles takes about a second at the largest sizes.
juce::RectangleList<int> tileAreas (const std::vector<ui::TileMask>& rows, const ui::FrameTiles& tiles)
{
    ui::TileMask used = 0;
    for (const auto mask : rows)
        used |= mask;

    juce::RectangleList<int> areas;
    const auto height = (int) rows.size();
    ui::forEachTile (used, [&] (int tile) {
        const auto bit = ui::TileMask { 1 } << tile;
        for (int y = 0; y < height;)
        {
            if ((rows[(size_t) y] & bit) == 0)
            {
                ++y;
                continue;
            }
            auto end = y + 1;
            while (end < height && (rows[(size_t) end] & bit) != 0)
                ++end;
            // Tiles are apart and so are one tile's runs: nothing to merge while adding.
            areas.addWithoutMerging (juce::Rectangle<int>::leftTopRightBottom (tiles.firstColumn (tile), y, tiles.endColumn (tile), end));
            y = end;
        }
    });
    areas.consolidate();
    return areas;
}
} // namespace

void GlowingPanel::prepare (const std::vector<const juce::Image*>& layerImages, const juce::RectangleList<int>& childAreas,
                            juce::Rectangle<int> coveredArea)
{
    Places places { {}, { childAreas.begin(), childAreas.end() }, coveredArea };
    for (const auto* image : layerImages)
        places.layers.push_back (*image);
    if (isPrepared && places == prepared)
        return;

    prepared = places;
    isPrepared = true;

    const auto width = layerImages.empty() ? 0 : layerImages.front()->getWidth();
    const auto height = layerImages.empty() ? 0 : layerImages.front()->getHeight();
    preparedBounds = { width, height };
    const ui::FrameTiles tiles (width);
    litFirst.assign ((size_t) height, 0);
    litEnd.assign ((size_t) height, 0);
    litTiles.assign ((size_t) height, 0);
    std::vector<ui::TileMask> coveredTiles ((size_t) height, 0);

    for (const auto* image : layerImages)
    {
        const juce::Image::BitmapData pixels (*image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < std::min (pixels.height, height); ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
            auto first = pixels.width, end = 0;
            for (int x = 0; x < std::min (pixels.width, width); ++x)
                if (row[x].getAlpha() != 0)
                {
                    first = std::min (first, x);
                    end = x + 1;
                    litTiles[(size_t) y] |= tiles.bit (x);
                    if (coveredArea.contains (x, y))
                        coveredTiles[(size_t) y] |= tiles.bit (x);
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

    litAreas = tileAreas (litTiles, tiles);

    // The glow alone goes over the children, and over the covered child in the tiles of rows
    // where a light response shows.
    glowAreas = tileAreas (coveredTiles, tiles);
    glowAreas.clipTo (coveredArea);
    for (const auto& child : childAreas)
        glowAreas.add (child);
    glowAreas.consolidate();
}

void GlowingPanel::drawPanel (juce::Graphics& g, juce::Point<int> origin) const
{
    static_assert ((int) juce::PixelRGB::indexB == 0 && (int) juce::PixelARGB::indexB == 0
                       && (int) juce::PixelRGB::indexR == (int) juce::PixelARGB::indexR,
                   "the opaque panel is packed from the panel's bytes in the same order");
    {
        juce::Graphics::ScopedSaveState state (g);
        for (const auto& area : translucentAreas)
            g.excludeClipRegion (area + origin);
        g.drawImageAt (opaquePanel, origin.x, origin.y);
    }
    if (! translucentAreas.isEmpty())
    {
        juce::Graphics::ScopedSaveState state (g);
        auto areas = translucentAreas;
        areas.offsetAll (origin);
        if (g.reduceClipRegion (areas))
            g.drawImageAt (panel, origin.x, origin.y);
    }
}

void GlowingPanel::composeUnlit (const juce::Image& chassis, const std::vector<const juce::Image*>& layerImages,
                                 const juce::RectangleList<int>& childAreas, juce::Rectangle<int> coveredArea)
{
    std::vector<Layer> layers;
    for (const auto* image : layerImages)
        layers.push_back ({ image, 0 });
    compose (chassis, layers, childAreas, coveredArea);
}

void GlowingPanel::compose (const juce::Image& chassis, const std::vector<Layer>& layers, const juce::RectangleList<int>& childAreas,
                            juce::Rectangle<int> coveredArea)
{
    std::vector<const juce::Image*> images;
    std::vector<juce::uint32> alphas;
    for (const auto& layer : layers)
    {
        images.push_back (layer.image);
        alphas.push_back (layer.extraAlpha);
    }
    prepare (images, childAreas, coveredArea);
    const auto sameArt = isComposed && composedPlaces == prepared && composedChassis.getPixelData() == chassis.getPixelData();
    if (sameArt && composedAlphas == alphas)
        return;

    const auto width = chassis.getWidth(), height = chassis.getHeight();
    jassert (std::all_of (layers.begin(), layers.end(), [&] (const Layer& layer) {
        return layer.image->getWidth() == width && layer.image->getHeight() == height && layer.image->getFormat() == juce::Image::ARGB;
    }));
    jassert ((int) litFirst.size() == height);

    if (panel.getWidth() != width || panel.getHeight() != height)
    {
        panel = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        glow = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        opaquePanel = juce::Image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    }

    const auto chassisArgb = chassis.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData art (chassisArgb, juce::Image::BitmapData::readOnly);

    // Where the chassis is not opaque, by tiles of rows.
    if (composedChassis.getPixelData() != chassis.getPixelData())
    {
        const ui::FrameTiles tiles (width);
        translucentTiles.assign ((size_t) height, 0);
        for (int y = 0; y < height; ++y)
        {
            const auto* row = reinterpret_cast<const juce::PixelARGB*> (art.getLinePointer (y));
            for (int x = 0; x < width; ++x)
                translucentTiles[(size_t) y] |= row[x].getAlpha() != 255 ? tiles.bit (x) : 0;
        }
        translucentAreas = tileAreas (translucentTiles, tiles);
    }
    juce::Image::BitmapData opaquePixels (opaquePanel, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData panelPixels (panel, juce::Image::BitmapData::writeOnly);
    juce::Image::BitmapData glowPixels (glow, juce::Image::BitmapData::writeOnly);
    std::vector<std::unique_ptr<const juce::Image::BitmapData>> reads;
    for (const auto& layer : layers)
        reads.push_back (std::make_unique<const juce::Image::BitmapData> (*layer.image, juce::Image::BitmapData::readOnly));

    const ui::FrameTiles tiles (width);
    std::vector<const juce::PixelARGB*> sources (layers.size());
    std::vector<std::pair<int, int>> inside; // children's columns in a row, [from, to)
    // Up to three layers composed in one pass; more go one after another.
    std::array<const juce::uint32*, 3> pass {};
    std::array<juce::uint32, 3> passAlphas {};

    // Row y's columns [spanFrom, spanTo); where only the opacities changed, what does not depend
    // on them (the plain chassis under the children) is left as it is.
    const auto composeRow = [&] (int y, int spanFrom, int spanTo, bool opacitiesOnly) {
        auto* out = reinterpret_cast<juce::PixelARGB*> (panelPixels.getLinePointer (y));
        auto* alone = reinterpret_cast<juce::PixelARGB*> (glowPixels.getLinePointer (y));
        auto* opaque = opaquePixels.getLinePointer (y);
        const auto* chassisRow = art.getLinePointer (y);
        for (size_t i = 0; i < layers.size(); ++i)
            sources[i] = reinterpret_cast<const juce::PixelARGB*> (reads[i]->getLinePointer (y));
        for (size_t i = 0; i < pass.size(); ++i)
        {
            pass[i] = i < layers.size() ? reinterpret_cast<const juce::uint32*> (sources[i]) : nullptr;
            passAlphas[i] = i < layers.size() ? layers[i].extraAlpha : 0;
        }
        const auto litFrom = std::max (litFirst[(size_t) y], spanFrom), litTo = std::min (litEnd[(size_t) y], spanTo);
        const auto translucent = translucentTiles[(size_t) y];

        inside.clear();
        for (const auto& area : childAreas)
            if (y >= area.getY() && y < area.getBottom())
                inside.emplace_back (std::clamp (area.getX(), spanFrom, spanTo), std::clamp (area.getRight(), spanFrom, spanTo));
        const auto covered = y >= coveredArea.getY() && y < coveredArea.getBottom();
        const auto coveredFrom = covered ? std::clamp (coveredArea.getX(), spanFrom, spanTo) : 0;
        const auto coveredTo = covered ? std::clamp (coveredArea.getRight(), spanFrom, spanTo) : 0;
        if (coveredFrom < coveredTo)
            inside.emplace_back (coveredFrom, coveredTo);
        std::sort (inside.begin(), inside.end());

        // The plain chassis, with and without alpha; it does not depend on the opacities.
        const auto plain = [&] (int from, int to) {
            if (from >= to || opacitiesOnly)
                return;
            std::memcpy (out + from, chassisRow + (size_t) from * 4, (size_t) (to - from) * 4);
            const auto* argb = chassisRow;
            for (int i = from; i < to; ++i)
                for (int b = 0; b < 3; ++b)
                    opaque[i * 3 + b] = argb[i * 4 + b];
        };

        // Layers past the three of one pass, one after another; false when there are none.
        const auto blendRest = [&] (juce::PixelARGB* row, int from, int to) {
            if (layers.size() <= pass.size())
                return false;
            std::vector<GlowingPanel::Layer> rest (layers.begin() + (std::ptrdiff_t) pass.size(), layers.end());
            std::vector<const juce::PixelARGB*> restSources (sources.begin() + (std::ptrdiff_t) pass.size(), sources.end());
            blendLayers (row, rest, restSources, from, to);
            return true;
        };

        // The glow alone over [from, to): nothing where no light response shows, which is
        // already so when only the opacities changed.
        const auto composeAlone = [&] (int from, int to) {
            const auto lit0 = std::clamp (litFrom, from, to), lit1 = std::clamp (litTo, lit0, to);
            if (! opacitiesOnly)
            {
                std::fill (alone + from, alone + lit0, juce::PixelARGB (0, 0, 0, 0));
                std::fill (alone + lit1, alone + to, juce::PixelARGB (0, 0, 0, 0));
            }
            if (lit0 >= lit1)
                return;
            // A layer that is not there is passed as the first with no opacity: it leaves the pixel be.
            const auto at = [&] (size_t i) { return (pass[i] != nullptr ? pass[i] : pass[0]) + lit0; };
            composeAlonePixels (reinterpret_cast<juce::uint32*> (alone + lit0), at (0), at (1), at (2), passAlphas[0], passAlphas[1],
                                passAlphas[2], lit1 - lit0);
            blendRest (alone, lit0, lit1);
        };

        // Outside the children: chassis and glow. Inside: the plain chassis, and the glow alone;
        // under the covering child only the glow alone, and only where it shows.
        auto x = spanFrom;
        const auto outside = [&] (int from, int to) {
            if (from >= to)
                return;
            const auto lit0 = std::clamp (litFrom, from, to), lit1 = std::clamp (litTo, lit0, to);
            plain (from, lit0);
            // The panel with alpha only in the tiles where the chassis is not opaque, unless more
            // layers are blended onto it after the pass.
            const auto moreLayers = layers.size() > pass.size();
            for (auto first = lit0; first < lit1;)
            {
                const auto tile = first >> tiles.shift;
                const auto end = std::min (tiles.endColumn (tile), lit1);
                const auto* c = reinterpret_cast<const juce::uint32*> (chassisRow) + first;
                const auto at = [&] (size_t i) { return pass[i] != nullptr ? pass[i] + first : c; };
                if (moreLayers || (translucent & (ui::TileMask { 1 } << tile)) != 0)
                    composePixels (reinterpret_cast<juce::uint32*> (out + first), opaque + first * 3, c, at (0), at (1), at (2),
                                   passAlphas[0], passAlphas[1], passAlphas[2], end - first);
                else
                    composeOpaquePixels (opaque + first * 3, c, at (0), at (1), at (2), passAlphas[0], passAlphas[1], passAlphas[2],
                                         end - first);
                first = end;
            }
            if (blendRest (out, lit0, lit1))
            {
                const auto* argb = reinterpret_cast<const juce::uint8*> (out);
                for (int i = lit0; i < lit1; ++i)
                    for (int b = 0; b < 3; ++b)
                        opaque[i * 3 + b] = argb[i * 4 + b];
            }
            plain (lit1, to);
        };
        for (const auto& [from, to] : inside)
        {
            outside (x, from);
            auto start = std::max (from, x);
            auto end = to;
            const auto isCovered = from == coveredFrom && to == coveredTo;
            if (isCovered)
            {
                start = std::max (start, litFrom);
                end = std::min (end, litTo);
            }
            else
            {
                plain (start, end);
            }
            if (start < end)
                composeAlone (start, end);
            x = std::max (x, to);
        }
        outside (x, spanTo);
    };

    for (int y = 0; y < height; ++y)
    {
        // Only the opacities changed: the tiles where no light response shows hold what they did.
        auto spanTiles = sameArt ? litTiles[(size_t) y] : tiles.covering (0, width);
        while (spanTiles != 0)
        {
            // A run of tiles: the columns [spanFrom, spanTo).
            const auto firstTile = __builtin_ctzll (spanTiles);
            auto lastTile = firstTile;
            while (lastTile + 1 < 64 && (spanTiles & (std::uint64_t { 1 } << (lastTile + 1))) != 0)
                ++lastTile;
            spanTiles &= lastTile + 1 < 64 ? ~((std::uint64_t { 2 } << lastTile) - 1) : 0;
            composeRow (y, tiles.firstColumn (firstTile), tiles.endColumn (lastTile), sameArt);
        }
    }

    composedPlaces = prepared;
    composedChassis = chassis;
    composedAlphas = alphas;
    isComposed = true;
}

} // namespace orvane::dsp
