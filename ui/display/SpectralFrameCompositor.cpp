#include "SpectralFrameCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane::dsp::ui
{

namespace
{
// The byte positions of the channels in the framework's pixel types.
template <typename Pixel>
struct Channels;

template <>
struct Channels<juce::PixelARGB>
{
    static constexpr size_t count = 4;
    static constexpr size_t r = juce::PixelARGB::indexR, g = juce::PixelARGB::indexG, b = juce::PixelARGB::indexB;
    static constexpr size_t a = juce::PixelARGB::indexA;
};

template <>
struct Channels<juce::PixelRGB>
{
    static constexpr size_t count = 3;
    static constexpr size_t r = juce::PixelRGB::indexR, g = juce::PixelRGB::indexG, b = juce::PixelRGB::indexB;
    static constexpr size_t a = 3; // none
};

// An opaque colour's channels in a pixel type's byte order.
template <typename Pixel>
std::array<float, Channels<Pixel>::count> channelsOf (juce::Colour colour)
{
    using C = Channels<Pixel>;
    std::array<float, C::count> c {};
    c[C::r] = (float) colour.getRed();
    c[C::g] = (float) colour.getGreen();
    c[C::b] = (float) colour.getBlue();
    if constexpr (C::count == 4)
        c[C::a] = 255.0f;
    return c;
}

// Source-over of one opaque colour at alpha (1 - keep) on the pixels [first, end).
template <typename Pixel>
void blendColour (juce::uint8* line, const float* keep, int first, int end, const std::array<float, Channels<Pixel>::count>& c)
{
    constexpr auto n = Channels<Pixel>::count;
    for (int x = first; x < end; ++x)
    {
        const auto k = keep[x];
        auto* p = line + (size_t) x * n;
        for (size_t i = 0; i < n; ++i)
            p[i] = (juce::uint8) (c[i] + ((float) p[i] - c[i]) * k + 0.5f);
    }
}

// Source-over of one opaque colour at alpha mask x min(ink, 1) on the pixels [first, end).
template <typename Pixel>
void blendInk (juce::uint8* line, const float* ink, const float* mask, int first, int end, const std::array<float, Channels<Pixel>::count>& c)
{
    constexpr auto n = Channels<Pixel>::count;
    for (int x = first; x < end; ++x)
    {
        const auto a = mask[x] * std::min (ink[x], 1.0f);
        auto* p = line + (size_t) x * n;
        for (size_t i = 0; i < n; ++i)
            p[i] = (juce::uint8) ((float) p[i] + (c[i] - (float) p[i]) * a + 0.5f);
    }
}

bool holdsRow (const InkCanvas* ink, int y)
{
    return ink != nullptr && y >= ink->firstRow() && y < ink->endRow();
}

TileMask tilesOf (const InkCanvas* ink, int y)
{
    return holdsRow (ink, y) ? ink->rowTiles (y) : 0;
}

// Multiplies keep by (1 - mask x min(ink, 1)) on [first, end).
void applyInk (const float* ink, const float* mask, float* keep, int first, int end)
{
    for (int x = first; x < end; ++x)
        keep[x] *= 1.0f - mask[x] * std::min (ink[x], 1.0f);
}

float overlap (float low, float high, float from, float to)
{
    return std::clamp (std::min (high, to) - std::max (low, from), 0.0f, 1.0f);
}

// One stretched copy of the bloom on a frame row: two bloom rows and their weights (alpha
// 0 ... 255 to 0 ... 1 and the copy's opacity folded in), or nothing.
struct BloomTap
{
    int row0 = 0, row1 = 0;
    float weight0 = 0.0f, weight1 = 0.0f;
    TileMask tiles = 0;
};

BloomTap bloomTap (float pixelCentre, float top, float height, const std::vector<TileMask>& rowTiles, float opacity)
{
    BloomTap tap;
    const auto rows = (int) rowTiles.size();
    if (rows == 0 || pixelCentre < top || pixelCentre >= top + height)
        return tap;

    const auto v = std::clamp ((pixelCentre - top) / height * (float) rows - 0.5f, 0.0f, (float) (rows - 1));
    tap.row0 = (int) v;
    tap.row1 = std::min (tap.row0 + 1, rows - 1);
    const auto fv = v - (float) tap.row0;
    const auto tiles0 = rowTiles[(size_t) tap.row0], tiles1 = rowTiles[(size_t) tap.row1];
    tap.weight0 = tiles0 != 0 ? (1.0f - fv) * opacity / 255.0f : 0.0f;
    tap.weight1 = tiles1 != 0 ? fv * opacity / 255.0f : 0.0f;
    tap.tiles = (tap.weight0 > 0.0f ? tiles0 : 0) | (tap.weight1 > 0.0f ? tiles1 : 0);
    return tap;
}
} // namespace

void SpectralFrameCompositor::stretchBloom (const Layers& layers, const FrameTiles& tiles)
{
    bloomRowTiles.clear();
    bloomFirst = bloomEnd = 0;
    if (layers.bloom == nullptr || ! layers.bloom->isValid() || ! (layers.bloomArea.getWidth() > 0.0f)
        || ! (layers.bloomArea.getHeight() > 0.0f))
        return;

    const juce::Image::BitmapData source (*layers.bloom, juce::Image::BitmapData::readOnly);
    const auto& area = layers.bloomArea;
    bloomFirst = std::max (0, (int) std::ceil (area.getX() - 0.5f));
    bloomEnd = std::min (tiles.width, (int) std::ceil (area.getRight() - 0.5f));
    const auto columns = bloomEnd - bloomFirst;
    if (columns <= 0)
        return;

    // Pixel centres sampled, edges clamped: a bilinear stretch, like a stretched image draw.
    bloomColumns.resize ((size_t) columns);
    for (int c = 0; c < columns; ++c)
    {
        const auto u = std::clamp (((float) (bloomFirst + c) + 0.5f - area.getX()) / area.getWidth() * (float) source.width - 0.5f,
                                   0.0f, (float) (source.width - 1));
        const auto u0 = (int) u;
        bloomColumns[(size_t) c] = { u0 * source.pixelStride + juce::PixelARGB::indexA,
                                     std::min (u0 + 1, source.width - 1) * source.pixelStride + juce::PixelARGB::indexA, u - (float) u0 };
    }

    bloomRows.resize ((size_t) source.height * (size_t) tiles.width);
    bloomRowTiles.assign ((size_t) source.height, 0);
    for (int r = 0; r < source.height; ++r)
    {
        const auto* sourceRow = source.getLinePointer (r);
        bool lit = false;
        for (int x = 0; x < source.width && ! lit; ++x)
            lit = sourceRow[x * source.pixelStride + juce::PixelARGB::indexA] != 0;
        if (! lit)
            continue;

        auto* out = bloomRows.data() + (size_t) r * (size_t) tiles.width;
        TileMask litTiles = 0;
        for (int c = 0; c < columns; ++c)
        {
            const auto& column = bloomColumns[(size_t) c];
            const auto a0 = (float) sourceRow[column.first], a1 = (float) sourceRow[column.second];
            const auto a = a0 + (a1 - a0) * column.fraction;
            out[bloomFirst + c] = a;
            litTiles |= a > 0.0f ? tiles.bit (bloomFirst + c) : 0;
        }
        bloomRowTiles[(size_t) r] = litTiles;
    }
}

void SpectralFrameCompositor::measureFill (const Layers& layers, const FrameTiles& tiles)
{
    const auto count = (size_t) ((tiles.width + (1 << tiles.shift) - 1) >> tiles.shift);
    fillTop.assign (count, 1.0e9f);
    fillBottom.assign (count, -1.0e9f);
    if (layers.fill == nullptr || (int) layers.fill->size() != tiles.width)
        return;

    for (int x = 0; x < tiles.width; ++x)
    {
        const auto& f = (*layers.fill)[(size_t) x];
        const auto tile = (size_t) (x >> tiles.shift);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            if (! (f.alpha[ch] > 0.0f))
                continue;
            fillTop[tile] = std::min (fillTop[tile], f.top[ch]);
            fillBottom[tile] = std::max (fillBottom[tile], f.bottom[ch]);
        }
    }
}

void SpectralFrameCompositor::compose (juce::Image& frame, const Layers& layers)
{
    jassert (layers.underlay != nullptr && layers.overlay != nullptr && layers.mask != nullptr && layers.overlayTiles != nullptr);
    jassert (layers.underlay->getBounds() == frame.getBounds() && layers.underlay->getFormat() == frame.getFormat());
    jassert (layers.mask->width == frame.getWidth() && layers.mask->height == frame.getHeight());

    if (frame.getFormat() == juce::Image::RGB)
        composeFrame<juce::PixelRGB> (frame, layers);
    else
        composeFrame<juce::PixelARGB> (frame, layers);
}

template <typename Pixel>
void SpectralFrameCompositor::composeFrame (juce::Image& frame, const Layers& layers)
{
    constexpr auto bytes = Channels<Pixel>::count;
    const auto width = frame.getWidth(), height = frame.getHeight();
    const FrameTiles tiles (width);

    juce::Image::BitmapData out (frame, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData under (*layers.underlay, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData over (*layers.overlay, juce::Image::BitmapData::readOnly);
    jassert (out.pixelStride == (int) bytes && under.pixelStride == (int) bytes && over.pixelStride == 4);

    // A new frame, or new static layers: every pixel is drawn.
    const auto everything = frame.getPixelData() != lastFrame || layers.staticVersion != lastStaticVersion
        || drawnTiles.size() != (size_t) height;
    lastFrame = frame.getPixelData();
    lastStaticVersion = layers.staticVersion;
    drawnTiles.resize ((size_t) height);

    stretchBloom (layers, tiles);
    measureFill (layers, tiles);
    keep.resize ((size_t) width);
    maskRow.resize ((size_t) width);

    const auto ink = channelsOf<Pixel> (layers.ink);
    const auto& mask = *layers.mask;
    const auto* fill = layers.fill != nullptr && (int) layers.fill->size() == width ? layers.fill->data() : nullptr;
    const auto& area = layers.bloomArea;
    const auto& baseline = layers.baseline;
    const auto baselineTiles = tiles.covering ((int) std::floor (baseline.getX()), (int) std::ceil (baseline.getRight()));

    for (int y = 0; y < height; ++y)
    {
        auto* line = out.getLinePointer (y);
        const auto* underLine = under.getLinePointer (y);
        const auto maskFirst = mask.first[(size_t) y], maskEnd = mask.end[(size_t) y];
        const auto maskTiles = tiles.covering (maskFirst, maskEnd);
        const auto rowTop = (float) y, rowBottom = (float) y + 1.0f;

        // The tiles each layer touches in this row.
        TileMask underSpill = 0;
        for (const auto* layer : layers.inkUnderSpill)
            underSpill |= tilesOf (layer, y);
        TileMask spill = 0;
        for (const auto& s : layers.spill)
            spill |= tilesOf (s.ink, y);
        const auto overSpill = tilesOf (layers.inkOverSpill, y);

        const auto centre = (float) y + 0.5f;
        const auto first = bloomTap (centre, area.getY(), area.getHeight(), bloomRowTiles, layers.bloomOpacity);
        const auto shifted = bloomTap (centre, area.getY() + layers.bloomShift, area.getHeight(), bloomRowTiles, layers.bloomShiftedOpacity);

        TileMask fillTiles = 0;
        if (fill != nullptr)
            for (size_t t = 0; t < fillTop.size(); ++t)
                fillTiles |= rowBottom > fillTop[t] && rowTop < fillBottom[t] ? TileMask { 1 } << t : 0;

        const auto baselineAlpha = overlap (rowTop, rowBottom, baseline.getY(), baseline.getBottom()) * layers.baselineAlpha;
        const auto lineTiles = baselineAlpha > 0.0f ? baselineTiles : 0;

        const auto drawn = (underSpill | spill | overSpill | first.tiles | shifted.tiles | fillTiles | lineTiles) & maskTiles;
        const auto restore = everything ? ~TileMask { 0 } : drawn | drawnTiles[(size_t) y];
        drawnTiles[(size_t) y] = drawn;

        // Back to the static layers where something was or will be drawn.
        forEachTile (restore & tiles.covering (0, width), [&] (int tile) {
            const auto from = (size_t) tiles.firstColumn (tile) * bytes, to = (size_t) tiles.endColumn (tile) * bytes;
            std::memcpy (line + from, underLine + from, to - from);
        });

        forEachTile (drawn, [&] (int tile) {
            const auto x0 = std::max (tiles.firstColumn (tile), maskFirst), x1 = std::min (tiles.endColumn (tile), maskEnd);
            if (x0 >= x1)
                return;

            const auto bit = TileMask { 1 } << tile;
            const auto* coverage = mask.coverage.data() + (size_t) y * (size_t) width;
            auto* k = keep.data();
            auto* m = maskRow.data();
            for (int x = x0; x < x1; ++x)
            {
                m[x] = (float) coverage[x] * (1.0f / 255.0f);
                k[x] = 1.0f;
            }

            if (((first.tiles | shifted.tiles) & bit) != 0)
            {
                const auto from = std::max (x0, bloomFirst), to = std::min (x1, bloomEnd);
                const auto row = [this, &tiles] (int r) { return bloomRows.data() + (size_t) r * (size_t) tiles.width; };
                const auto *a0 = row (first.row0), *a1 = row (first.row1), *b0 = row (shifted.row0), *b1 = row (shifted.row1);
                for (int x = from; x < to; ++x)
                {
                    const auto a = std::min (a0[x] * first.weight0 + a1[x] * first.weight1, 1.0f);
                    const auto b = std::min (b0[x] * shifted.weight0 + b1[x] * shifted.weight1, 1.0f);
                    k[x] *= (1.0f - m[x] * a) * (1.0f - m[x] * b);
                }
            }

            for (const auto* layer : layers.inkUnderSpill)
                if ((tilesOf (layer, y) & bit) != 0)
                    applyInk (layer->row (y), m, k, x0, x1);

            if ((fillTiles & bit) != 0)
            {
                for (int x = x0; x < x1; ++x)
                {
                    const auto& f = fill[x];
                    const auto left = overlap (rowTop, rowBottom, f.top[0], f.bottom[0]) * f.alpha[0];
                    const auto right = overlap (rowTop, rowBottom, f.top[1], f.bottom[1]) * f.alpha[1];
                    k[x] *= (1.0f - m[x] * left) * (1.0f - m[x] * right);
                }
            }

            if ((spill & bit) != 0)
            {
                // The spill lies over the curves and under the particles: the ink so far goes
                // down first.
                blendColour<Pixel> (line, k, x0, x1, ink);
                std::fill (k + x0, k + x1, 1.0f);
                for (const auto& s : layers.spill)
                    if ((tilesOf (s.ink, y) & bit) != 0)
                        blendInk<Pixel> (line, s.ink->row (y), m, x0, x1, channelsOf<Pixel> (s.colour));
            }

            if ((overSpill & bit) != 0)
                applyInk (layers.inkOverSpill->row (y), m, k, x0, x1);

            if ((lineTiles & bit) != 0)
                for (int x = x0; x < x1; ++x)
                    k[x] *= 1.0f - m[x] * baselineAlpha * overlap ((float) x, (float) x + 1.0f, baseline.getX(), baseline.getRight());

            blendColour<Pixel> (line, k, x0, x1, ink);
        });

        // The overlay over everything drawn again.
        const auto* overLine = over.getLinePointer (y);
        forEachTile (restore & (*layers.overlayTiles)[(size_t) y], [&] (int tile) {
            for (int x = tiles.firstColumn (tile); x < tiles.endColumn (tile); ++x)
            {
                const auto& source = *reinterpret_cast<const juce::PixelARGB*> (overLine + x * 4);
                if (source.getAlpha() != 0)
                    reinterpret_cast<Pixel*> (line + (size_t) x * bytes)->blend (source);
            }
        });
    }
}

} // namespace orvane::dsp::ui
