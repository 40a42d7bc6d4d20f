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

// What one pass of the composing loop writes: the panel and its copy without alpha, the copy alone
// (where the chassis is opaque the panel with alpha is not drawn), or the glow alone.
enum class Writes
{
    panelAndOpaque,
    opaqueOnly,
    glowAlone
};

// Three layers over the pixels under them (the chassis; nothing for the glow alone) in one pass,
// an extra alpha of 0 leaving a layer out; out takes the ARGB pixels and opaque the same as RGB,
// as writes says. Inlined into one loop per kind below, each built for AVX2 too (a template
// cannot be built twice that way).
template <Writes writes>
inline __attribute__ ((always_inline)) void composePixels (juce::uint32* __restrict out, juce::uint8* __restrict opaque,
                                                           const juce::uint32* __restrict under, const juce::uint32* __restrict s0,
                                                           const juce::uint32* __restrict s1, const juce::uint32* __restrict s2,
                                                           juce::uint32 a0, juce::uint32 a1, juce::uint32 a2, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const auto base = writes == Writes::glowAlone ? 0u : under[i];
        const auto p = blendPixel (blendPixel (blendPixel (base, s0[i], a0), s1[i], a1), s2[i], a2);
        if constexpr (writes != Writes::opaqueOnly)
            out[i] = p;
        if constexpr (writes != Writes::glowAlone)
        {
            opaque[i * 3] = (juce::uint8) p;
            opaque[i * 3 + 1] = (juce::uint8) (p >> 8);
            opaque[i * 3 + 2] = (juce::uint8) (p >> 16);
        }
    }
}

TARN_VECTOR_LOOP void composePanelAndOpaque (juce::uint32* __restrict out, juce::uint8* __restrict opaque,
                                             const juce::uint32* __restrict under, const juce::uint32* __restrict s0,
                                             const juce::uint32* __restrict s1, const juce::uint32* __restrict s2,
                                             juce::uint32 a0, juce::uint32 a1, juce::uint32 a2, int count)
{
    composePixels<Writes::panelAndOpaque> (out, opaque, under, s0, s1, s2, a0, a1, a2, count);
}

TARN_VECTOR_LOOP void composeOpaqueOnly (juce::uint8* __restrict opaque, const juce::uint32* __restrict under,
                                         const juce::uint32* __restrict s0, const juce::uint32* __restrict s1,
                                         const juce::uint32* __restrict s2, juce::uint32 a0, juce::uint32 a1, juce::uint32 a2, int count)
{
    composePixels<Writes::opaqueOnly> (nullptr, opaque, under, s0, s1, s2, a0, a1, a2, count);
}

TARN_VECTOR_LOOP void composeGlowAlone (juce::uint32* __restrict out, const juce::uint32* __restrict s0,
                                        const juce::uint32* __restrict s1, const juce::uint32* __restrict s2,
                                        juce::uint32 a0, juce::uint32 a1, juce::uint32 a2, int count)
{
    composePixels<Writes::glowAlone> (out, nullptr, nullptr, s0, s1, s2, a0, a1, a2, count);
}

// The ARGB pixels [from, to) of a row as RGB: the same bytes without the alpha.
void copyWithoutAlpha (juce::uint8* rgb, const juce::uint8* argb, int from, int to)
{
    for (int i = from; i < to; ++i)
        for (int b = 0; b < 3; ++b)
            rgb[i * 3 + b] = argb[i * 4 + b];
}

// Rows' tile masks as areas: each tile's run of consecutive rows is one rectangle, so that the
// list stays short (a rectangle per row makes the framework's merging take about a second at the
// largest sizes).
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

// Per row, the tiles where an ARGB image is not opaque.
std::vector<ui::TileMask> translucentTilesOf (const juce::Image& argb, const ui::FrameTiles& tiles)
{
    const juce::Image::BitmapData pixels (argb, juce::Image::BitmapData::readOnly);
    std::vector<ui::TileMask> rows ((size_t) pixels.height, 0);
    for (int y = 0; y < pixels.height; ++y)
    {
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < pixels.width; ++x)
            rows[(size_t) y] |= row[x].getAlpha() != 255 ? tiles.bit (x) : 0;
    }
    return rows;
}

// Calls f (from, to) for the columns of each run of consecutive tiles in the mask, lowest first.
template <typename Function>
void forEachRunOfTiles (ui::TileMask mask, const ui::FrameTiles& tiles, Function&& f)
{
    while (mask != 0)
    {
        const auto firstTile = __builtin_ctzll (mask);
        auto lastTile = firstTile;
        while (lastTile + 1 < 64 && (mask & (ui::TileMask { 1 } << (lastTile + 1))) != 0)
            ++lastTile;
        mask &= lastTile + 1 < 64 ? ~((ui::TileMask { 2 } << lastTile) - 1) : 0;
        f (tiles.firstColumn (firstTile), tiles.endColumn (lastTile));
    }
}

// The pixels of one compose(), a row's columns at a time: outside the children the chassis with
// the glow over it, under them the plain chassis, and the glow alone over them. Where only the
// opacities changed, what does not depend on them (the plain chassis, the glow alone where no
// light response shows) is left as it is.
class PanelComposer
{
public:
    // Per row, the columns [first, end) where any light response shows, and the tiles where the
    // chassis is not opaque.
    struct Rows
    {
        const std::vector<int>& litFirst;
        const std::vector<int>& litEnd;
        const std::vector<ui::TileMask>& translucentTiles;
    };

    PanelComposer (const juce::Image& chassisArgb, juce::Image& panel, juce::Image& opaquePanel, juce::Image& glow,
                   const std::vector<GlowingPanel::Layer>& layersToUse, Rows rowsToUse, const juce::RectangleList<int>& children,
                   juce::Rectangle<int> covered, bool onlyOpacitiesChanged)
        : chassisPixels (chassisArgb, juce::Image::BitmapData::readOnly),
          panelPixels (panel, juce::Image::BitmapData::writeOnly),
          opaquePixels (opaquePanel, juce::Image::BitmapData::writeOnly),
          glowPixels (glow, juce::Image::BitmapData::writeOnly),
          layers (layersToUse),
          rows (rowsToUse),
          childAreas (children),
          coveredArea (covered),
          opacitiesOnly (onlyOpacitiesChanged),
          tiles (chassisArgb.getWidth()),
          sources (layersToUse.size())
    {
        for (const auto& layer : layers)
            layerPixels.push_back (std::make_unique<const juce::Image::BitmapData> (*layer.image, juce::Image::BitmapData::readOnly));
        for (size_t i = 0; i < pass.size(); ++i)
            passAlphas[i] = i < layers.size() ? layers[i].extraAlpha : 0;
    }

    // Row y's columns [spanFrom, spanTo).
    void composeRow (int y, int spanFrom, int spanTo)
    {
        startRow (y, spanFrom, spanTo);

        // Under the covering child only the glow alone, and only where it shows.
        auto x = spanFrom;
        for (const auto& [from, to] : inside)
        {
            chassisWithGlow (x, from);
            auto start = std::max (from, x);
            auto end = to;
            if (from == coveredFrom && to == coveredTo)
            {
                start = std::max (start, litFrom);
                end = std::min (end, litTo);
            }
            else
            {
                plainChassis (start, end);
            }
            if (start < end)
                glowAlone (start, end);
            x = std::max (x, to);
        }
        chassisWithGlow (x, spanTo);
    }

private:
    // Up to three layers composed in one pass; more go one after another.
    static constexpr size_t passSize = 3;

    // The row's pointers, where light responses show in [spanFrom, spanTo), and the children's
    // columns there in order, the covered child's among them.
    void startRow (int y, int spanFrom, int spanTo)
    {
        out = reinterpret_cast<juce::PixelARGB*> (panelPixels.getLinePointer (y));
        alone = reinterpret_cast<juce::PixelARGB*> (glowPixels.getLinePointer (y));
        opaque = opaquePixels.getLinePointer (y);
        chassisRow = chassisPixels.getLinePointer (y);
        for (size_t i = 0; i < layers.size(); ++i)
            sources[i] = reinterpret_cast<const juce::PixelARGB*> (layerPixels[i]->getLinePointer (y));
        for (size_t i = 0; i < pass.size(); ++i)
            pass[i] = i < layers.size() ? reinterpret_cast<const juce::uint32*> (sources[i]) : nullptr;
        litFrom = std::max (rows.litFirst[(size_t) y], spanFrom);
        litTo = std::min (rows.litEnd[(size_t) y], spanTo);
        translucent = rows.translucentTiles[(size_t) y];

        inside.clear();
        for (const auto& area : childAreas)
            if (y >= area.getY() && y < area.getBottom())
                inside.emplace_back (std::clamp (area.getX(), spanFrom, spanTo), std::clamp (area.getRight(), spanFrom, spanTo));
        const auto covered = y >= coveredArea.getY() && y < coveredArea.getBottom();
        coveredFrom = covered ? std::clamp (coveredArea.getX(), spanFrom, spanTo) : 0;
        coveredTo = covered ? std::clamp (coveredArea.getRight(), spanFrom, spanTo) : 0;
        if (coveredFrom < coveredTo)
            inside.emplace_back (coveredFrom, coveredTo);
        std::sort (inside.begin(), inside.end());
    }

    // The plain chassis over [from, to), with and without alpha; it does not depend on the opacities.
    void plainChassis (int from, int to)
    {
        if (from >= to || opacitiesOnly)
            return;
        std::memcpy (out + from, chassisRow + (size_t) from * 4, (size_t) (to - from) * 4);
        copyWithoutAlpha (opaque, chassisRow, from, to);
    }

    // Outside the children over [from, to): the chassis with the glow over it where a light
    // response shows, the plain chassis elsewhere.
    void chassisWithGlow (int from, int to)
    {
        if (from >= to)
            return;
        const auto lit0 = std::clamp (litFrom, from, to), lit1 = std::clamp (litTo, lit0, to);
        plainChassis (from, lit0);
        // The panel with alpha only in the tiles where the chassis is not opaque, unless more
        // layers are blended onto it after the pass.
        const auto moreLayers = layers.size() > passSize;
        for (auto first = lit0; first < lit1;)
        {
            const auto tile = first >> tiles.shift;
            const auto end = std::min (tiles.endColumn (tile), lit1);
            const auto* c = reinterpret_cast<const juce::uint32*> (chassisRow) + first;
            // A layer that is not there is passed as the chassis with no opacity: it leaves the pixel be.
            const auto at = [&] (size_t i) { return pass[i] != nullptr ? pass[i] + first : c; };
            if (moreLayers || (translucent & (ui::TileMask { 1 } << tile)) != 0)
                composePanelAndOpaque (reinterpret_cast<juce::uint32*> (out + first), opaque + first * 3, c, at (0), at (1), at (2),
                                       passAlphas[0], passAlphas[1], passAlphas[2], end - first);
            else
                composeOpaqueOnly (opaque + first * 3, c, at (0), at (1), at (2), passAlphas[0], passAlphas[1], passAlphas[2],
                                   end - first);
            first = end;
        }
        if (blendLayersPastThePass (out, lit0, lit1))
            copyWithoutAlpha (opaque, reinterpret_cast<const juce::uint8*> (out), lit0, lit1);
        plainChassis (lit1, to);
    }

    // The glow alone over [from, to): nothing where no light response shows, which is already so
    // when only the opacities changed.
    void glowAlone (int from, int to)
    {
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
        composeGlowAlone (reinterpret_cast<juce::uint32*> (alone + lit0), at (0), at (1), at (2), passAlphas[0], passAlphas[1],
                          passAlphas[2], lit1 - lit0);
        blendLayersPastThePass (alone, lit0, lit1);
    }

    // The layers past the pass over the pixels [from, to) of a row, one after another, as the
    // framework draws an image with an opacity; false when there are none.
    bool blendLayersPastThePass (juce::PixelARGB* row, int from, int to)
    {
        static_assert (sizeof (juce::PixelARGB) == sizeof (juce::uint32));
        if (layers.size() <= passSize)
            return false;
        if (from < to)
            for (auto i = passSize; i < layers.size(); ++i)
                if (layers[i].extraAlpha != 0)
                    blendRow (reinterpret_cast<juce::uint32*> (row + from), reinterpret_cast<const juce::uint32*> (sources[i] + from),
                              layers[i].extraAlpha, to - from);
        return true;
    }

    const juce::Image::BitmapData chassisPixels;
    juce::Image::BitmapData panelPixels, opaquePixels, glowPixels;
    std::vector<std::unique_ptr<const juce::Image::BitmapData>> layerPixels;
    const std::vector<GlowingPanel::Layer>& layers;
    const Rows rows;
    const juce::RectangleList<int>& childAreas;
    const juce::Rectangle<int> coveredArea;
    const bool opacitiesOnly;
    const ui::FrameTiles tiles;

    // The row being composed.
    juce::PixelARGB* out = nullptr;
    juce::PixelARGB* alone = nullptr;
    juce::uint8* opaque = nullptr;
    const juce::uint8* chassisRow = nullptr;
    std::vector<const juce::PixelARGB*> sources;
    std::array<const juce::uint32*, passSize> pass {};
    std::array<juce::uint32, passSize> passAlphas {};
    int litFrom = 0, litTo = 0;
    ui::TileMask translucent = 0;
    std::vector<std::pair<int, int>> inside; // children's columns, [from, to)
    int coveredFrom = 0, coveredTo = 0;
};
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
    const ui::FrameTiles tiles (width);
    if (composedChassis.getPixelData() != chassis.getPixelData())
    {
        translucentTiles = translucentTilesOf (chassisArgb, tiles);
        translucentAreas = tileAreas (translucentTiles, tiles);
    }

    PanelComposer composer (chassisArgb, panel, opaquePanel, glow, layers, { litFirst, litEnd, translucentTiles }, childAreas,
                            coveredArea, sameArt);
    for (int y = 0; y < height; ++y)
    {
        // Only the opacities changed: the tiles where no light response shows hold what they did.
        const auto changed = sameArt ? litTiles[(size_t) y] : tiles.covering (0, width);
        forEachRunOfTiles (changed, tiles, [&] (int from, int to) { composer.composeRow (y, from, to); });
    }

    composedPlaces = prepared;
    composedChassis = chassis;
    composedAlphas = alphas;
    isComposed = true;
}

} // namespace orvane::dsp
