/*
 * Composites one display frame row by row, in column tiles, from a static underlay, a region mask,
 * a stretched bloom, ink canvases, a curve fill, four-colour spill, a baseline and an overlay.
 * compose picks the pixel type; composeFrame first prepares the bloom stretch and the per-tile
 * fill bounds, then, for each row, finds the tiles any layer touches. Every layer folds into one
 * per-pixel keep factor, so the ink colour is blended once per pixel. lastFrame, lastStaticVersion
 * and drawnTiles persist between calls, so only tiles drawn now or last time are restored from the
 * underlay; markDrawn adds tiles drawn from outside so they are restored too.
 */
#include "SpectralFrameCompositor.h"

#include "VectorLoops.h"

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
    // The indices come from the framework, so byte order follows its pixel layout on the platform.
    static constexpr size_t r = juce::PixelARGB::indexR, g = juce::PixelARGB::indexG, b = juce::PixelARGB::indexB;
    static constexpr size_t a = juce::PixelARGB::indexA;
};

template <>
struct Channels<juce::PixelRGB>
{
    static constexpr size_t count = 3;
    static constexpr size_t r = juce::PixelRGB::indexR, g = juce::PixelRGB::indexG, b = juce::PixelRGB::indexB;
    // RGB pixels have no alpha byte; 3 lies past their three channels and is never written because
    // count is 3.
    static constexpr size_t a = 3; // none
};

// By value, so that loops using them vectorise (std::min and std::max return references).
inline float lesser (float a, float b)
{
    return a < b ? a : b;
}

inline float greater (float a, float b)
{
    return a > b ? a : b;
}

inline float atMostOne (float v)
{
    return lesser (v, 1.0f);
}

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

// p = colour + (p - colour) x factor, per byte, rounded; the loop the blends come down to.
TARN_VECTOR_LOOP void blendBytes (juce::uint8* __restrict p, const float* __restrict factor, const float* __restrict colour, size_t bytes)
{
    for (size_t j = 0; j < bytes; ++j)
        p[j] = (juce::uint8) (colour[j] + ((float) p[j] - colour[j]) * factor[j] + 0.5f);
}

// Source-over of one opaque colour at alpha (1 - keep) on the pixels [first, end). The keep
// factors are spread over the pixels' bytes first, so the blend itself is one loop over bytes,
// which vectorises for three-byte pixels as well as for four. colour: the colour's bytes
// repeated for as many pixels.
template <typename Pixel>
void blendColour (juce::uint8* line, const float* keep, int first, int end, const std::vector<float>& colour, std::vector<float>& factor)
{
    constexpr auto n = Channels<Pixel>::count;
    // An empty or reversed range gives zero bytes. factor is indexed from first while keep is
    // indexed by absolute x.
    const auto bytes = (size_t) std::max (end - first, 0) * n;
    jassert (colour.size() >= bytes);
    // The scratch buffer only grows, so one allocation serves later rows.
    if (factor.size() < bytes)
        factor.resize (bytes);
    for (int x = first; x < end; ++x)
        for (size_t i = 0; i < n; ++i)
            factor[(size_t) (x - first) * n + i] = keep[x];
    blendBytes (line + (size_t) first * n, factor.data(), colour.data(), bytes);
}

// A colour's bytes, in a pixel type's order, for pixels pixels.
template <typename Pixel>
std::vector<float> colourBytes (juce::Colour colour, int pixels)
{
    const auto c = channelsOf<Pixel> (colour);
    // An empty or negative pixel count gives an empty vector.
    std::vector<float> bytes ((size_t) std::max (pixels, 0) * c.size());
    for (size_t j = 0; j < bytes.size(); ++j)
        bytes[j] = c[j % c.size()];
    return bytes;
}

bool holdsRow (const InkCanvas* ink, int y)
{
    // A null canvas, or a row outside its touched rows, has no ink, so row() is only read where
    // the canvas holds some.
    return ink != nullptr && y >= ink->firstRow() && y < ink->endRow();
}

TileMask tilesOf (const InkCanvas* ink, int y)
{
    return holdsRow (ink, y) ? ink->rowTiles (y) : 0;
}

// p = p x factor + offset, per byte, rounded.
TARN_VECTOR_LOOP void scaleAndOffsetBytes (juce::uint8* __restrict p, const float* __restrict factor, const float* __restrict offset, size_t bytes)
{
    for (size_t j = 0; j < bytes; ++j)
        p[j] = (juce::uint8) ((float) p[j] * factor[j] + offset[j] + 0.5f);
}

// One colour of the spill over what lies under it so far, kept as what is left of the pixel
// (remaining) and what the spill's colours add (added, one array per channel).
TARN_VECTOR_LOOP void addSpillLayer (const float* __restrict ink, const float* __restrict mask, float* __restrict remaining,
                                     float* __restrict added0, float* __restrict added1, float* __restrict added2,
                                     float* __restrict added3, float colour0, float colour1, float colour2, float colour3,
                                     int first, int end)
{
    for (int x = first; x < end; ++x)
    {
        // Ink is capped at 1 before the mask scales it. Each layer covers earlier ones
        // source-over. Example: a = 0.5 over added 0 with colour 200 gives 100, and remaining
        // halves.
        const auto a = mask[x] * atMostOne (ink[x]);
        remaining[x] *= 1.0f - a;
        added0[x] += (colour0 - added0[x]) * a;
        added1[x] += (colour1 - added1[x]) * a;
        added2[x] += (colour2 - added2[x]) * a;
        added3[x] += (colour3 - added3[x]) * a;
    }
}

// Multiplies keep by (1 - mask x min(ink, ceiling)) on [first, end); ceiling <= 1.
TARN_VECTOR_LOOP void applyInk (const float* __restrict ink, const float* __restrict mask, float* __restrict keep, float ceiling, int first, int end)
{
    for (int x = first; x < end; ++x)
        keep[x] *= 1.0f - mask[x] * lesser (ink[x], ceiling);
}

inline float overlap (float low, float high, float from, float to)
{
    // This is the overlap length of two intervals clamped to 0..1. Example: the row [3, 4) against
    // a band [3.5, 5] gives 0.5.
    return greater (0.0f, atMostOne (lesser (high, to) - greater (low, from)));
}

// The mask's coverage as 0 ... 1, and keep set to 1, on [first, end).
TARN_VECTOR_LOOP void startTile (const std::uint8_t* __restrict coverage, float* __restrict mask, float* __restrict keep, int first, int end)
{
    for (int x = first; x < end; ++x)
    {
        // Mask bytes 0..255 become 0..1, and keep starts at 1, meaning the pixel is fully kept.
        mask[x] = (float) coverage[x] * (1.0f / 255.0f);
        keep[x] = 1.0f;
    }
}

// Two stretched copies of the bloom, each from two bloom rows.
TARN_VECTOR_LOOP void applyBloom (const float* __restrict a0, const float* __restrict a1, float wa0, float wa1, const float* __restrict b0,
                                  const float* __restrict b1, float wb0, float wb1, const float* __restrict mask, float* __restrict keep,
                                  int first, int end)
{
    for (int x = first; x < end; ++x)
    {
        const auto a = atMostOne (a0[x] * wa0 + a1[x] * wa1);
        const auto b = atMostOne (b0[x] * wb0 + b1[x] * wb1);
        // Each copy interpolates its two rows and caps at 1 before the mask scales it.
        keep[x] *= (1.0f - mask[x] * a) * (1.0f - mask[x] * b);
    }
}

// The curve fill of both channels on the row [rowTop, rowBottom).
TARN_VECTOR_LOOP void applyFill (const float* __restrict top0, const float* __restrict bottom0, const float* __restrict alpha0,
                                 const float* __restrict top1, const float* __restrict bottom1, const float* __restrict alpha1,
                                 float rowTop, float rowBottom, const float* __restrict mask, float* __restrict keep, int first, int end)
{
    for (int x = first; x < end; ++x)
    {
        // Each channel covers the part of the row lying between its top and bottom, times its
        // alpha.
        const auto left = overlap (rowTop, rowBottom, top0[x], bottom0[x]) * alpha0[x];
        const auto right = overlap (rowTop, rowBottom, top1[x], bottom1[x]) * alpha1[x];
        keep[x] *= (1.0f - mask[x] * left) * (1.0f - mask[x] * right);
    }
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
    // Rows outside the area, or an empty bloom, give zero weights and no tiles, so the tap is
    // skipped.
    if (rows == 0 || pixelCentre < top || pixelCentre >= top + height)
        return tap;

    // This samples bloom rows at pixel centres. Example: an area 100 px high over 50 rows puts a
    // centre 25 px down at 25/100 x 50 - 0.5 = 12.0, so row 12 takes full weight.
    const auto v = std::clamp ((pixelCentre - top) / height * (float) rows - 0.5f, 0.0f, (float) (rows - 1));
    tap.row0 = (int) v;
    tap.row1 = std::min (tap.row0 + 1, rows - 1);
    const auto fv = v - (float) tap.row0;
    const auto tiles0 = rowTiles[(size_t) tap.row0], tiles1 = rowTiles[(size_t) tap.row1];
    // Unlit rows are never written by stretchBloom. Zero weight keeps their leftover contents out
    // of the sum.
    tap.weight0 = tiles0 != 0 ? (1.0f - fv) * opacity / 255.0f : 0.0f;
    tap.weight1 = tiles1 != 0 ? fv * opacity / 255.0f : 0.0f;
    // Tiles come only from rows that carry weight.
    tap.tiles = (tap.weight0 > 0.0f ? tiles0 : 0) | (tap.weight1 > 0.0f ? tiles1 : 0);
    return tap;
}
} // namespace

void SpectralFrameCompositor::stretchBloom (const Layers& layers, const FrameTiles& tiles)
{
    // Resetting first means a missing or empty bloom leaves no rows lit, so every tap is empty.
    bloomRowTiles.clear();
    bloomFirst = bloomEnd = 0;
    if (layers.bloom == nullptr || ! layers.bloom->isValid() || ! (layers.bloomArea.getWidth() > 0.0f)
        || ! (layers.bloomArea.getHeight() > 0.0f))
        return;

    const juce::Image::BitmapData source (*layers.bloom, juce::Image::BitmapData::readOnly);
    const auto& area = layers.bloomArea;
    // Columns are kept whose centres fall inside the area. Example: x 10.3 to 20.7 gives columns
    // 10 to 20.
    bloomFirst = std::max (0, (int) std::ceil (area.getX() - 0.5f));
    bloomEnd = std::min (tiles.width, (int) std::ceil (area.getRight() - 0.5f));
    const auto columns = bloomEnd - bloomFirst;
    if (columns <= 0)
        return;

    // Pixel centres sampled, edges clamped: a bilinear stretch, like a stretched image draw.
    const auto alpha = layers.bloom->getFormat() == juce::Image::SingleChannel ? 0 : (int) juce::PixelARGB::indexA;
    bloomColumns.resize ((size_t) columns);
    for (int c = 0; c < columns; ++c)
    {
        // The frame pixel centre is mapped to a source texel coordinate, and the clamp repeats the
        // edge texels.
        const auto u = std::clamp (((float) (bloomFirst + c) + 0.5f - area.getX()) / area.getWidth() * (float) source.width - 0.5f,
                                   0.0f, (float) (source.width - 1));
        const auto u0 = (int) u;
        bloomColumns[(size_t) c] = { u0 * source.pixelStride + alpha, std::min (u0 + 1, source.width - 1) * source.pixelStride + alpha,
                                     u - (float) u0 };
    }

    // Each bloom row is frame-wide and indexed by frame column, so applyBloom can use x directly.
    bloomRows.resize ((size_t) source.height * (size_t) tiles.width);
    bloomRowTiles.assign ((size_t) source.height, 0);
    for (int r = 0; r < source.height; ++r)
    {
        const auto* sourceRow = source.getLinePointer (r);
        bool lit = false;
        // Rows with no nonzero alpha are skipped; their tile mask stays 0.
        for (int x = 0; x < source.width && ! lit; ++x)
            lit = sourceRow[x * source.pixelStride + alpha] != 0;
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

void SpectralFrameCompositor::CurveFill::reset (int width)
{
    for (size_t ch = 0; ch < 2; ++ch)
    {
        top[ch].assign ((size_t) width, 0.0f);
        bottom[ch].assign ((size_t) width, 0.0f);
        alpha[ch].assign ((size_t) width, 0.0f);
    }
}

void SpectralFrameCompositor::measureFill (const Layers& layers, const FrameTiles& tiles)
{
    // The tile count is rounded up. Example: width 1000 with shift 5 gives 32 tiles.
    const auto count = (size_t) ((tiles.width + (1 << tiles.shift) - 1) >> tiles.shift);
    // The bounds start inverted, so a tile no fill reaches overlaps no row.
    fillTop.assign (count, 1.0e9f);
    fillBottom.assign (count, -1.0e9f);
    if (layers.fill == nullptr || (int) layers.fill->alpha[0].size() != tiles.width)
        return;

    const auto& f = *layers.fill;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        for (int x = 0; x < tiles.width; ++x)
        {
            // The negated test skips NaN alpha along with zero alpha.
            if (! (f.alpha[ch][(size_t) x] > 0.0f))
                continue;
            const auto tile = (size_t) (x >> tiles.shift);
            fillTop[tile] = std::min (fillTop[tile], f.top[ch][(size_t) x]);
            fillBottom[tile] = std::max (fillBottom[tile], f.bottom[ch][(size_t) x]);
        }
    }
}

void SpectralFrameCompositor::compose (juce::Image& frame, const Layers& layers)
{
    jassert (layers.underlay != nullptr && layers.overlay != nullptr && layers.mask != nullptr && layers.overlayTiles != nullptr);
    // The underlay must match the frame's size and format, because tiles are restored by a byte
    // copy.
    jassert (layers.underlay->getBounds() == frame.getBounds() && layers.underlay->getFormat() == frame.getFormat());
    jassert (layers.mask->width == frame.getWidth() && layers.mask->height == frame.getHeight());

    if (frame.getFormat() == juce::Image::RGB)
        composeFrame<juce::PixelRGB> (frame, layers);
    else
        composeFrame<juce::PixelARGB> (frame, layers);
}

void SpectralFrameCompositor::markDrawn (juce::Rectangle<int> area)
{
    // Tiles marked here join the next frame's restore set, so what was drawn over them is cleared
    // back to the underlay.
    if (! lastFrame.isValid())
        return;
    const FrameTiles tiles (lastFrame.getWidth());
    const auto columns = tiles.covering (area.getX(), area.getRight());
    // Rows are clipped to the frame's height; columns come from FrameTiles' covering over the
    // area's extent.
    for (auto y = std::max (area.getY(), 0); y < std::min (area.getBottom(), (int) drawnTiles.size()); ++y)
        drawnTiles[(size_t) y] |= columns;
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
    const auto everything = frame.getPixelData() != lastFrame.getPixelData() || layers.staticVersion != lastStaticVersion
        || drawnTiles.size() != (size_t) height;
    // juce::Image copies share pixel data, so lastFrame keeps this buffer and its pointer for the
    // next comparison.
    lastFrame = frame;
    lastStaticVersion = layers.staticVersion;
    drawnTiles.resize ((size_t) height);

    // Both steps must run before the row loop, because bloomTap and the fill test read their
    // results.
    stretchBloom (layers, tiles);
    measureFill (layers, tiles);
    keep.resize ((size_t) width);
    maskRow.resize ((size_t) width);

    // Colours as bytes for a tile's worth of pixels.
    const auto tileWidth = 1 << tiles.shift;
    // One tile's worth of bytes is enough, since each blend covers at most one tile's columns.
    const auto inkBytes = colourBytes<Pixel> (layers.ink, tileWidth);
    std::array<float, 4> inkChannels {};
    std::array<std::array<float, 4>, 4> spillChannels {};
    {
        const auto c = channelsOf<Pixel> (layers.ink);
        std::copy (c.begin(), c.end(), inkChannels.begin());
        for (size_t i = 0; i < spillChannels.size(); ++i)
        {
            const auto channels = channelsOf<Pixel> (layers.spill[i].colour);
            std::copy (channels.begin(), channels.end(), spillChannels[i].begin());
        }
    }
    keepUnder.resize ((size_t) width);
    spillRemaining.resize ((size_t) width);
    for (auto& added : spillAdded)
        added.resize ((size_t) width);
    const auto& mask = *layers.mask;
    // A fill whose width differs from the frame is ignored, as measureFill also does.
    const auto* fill = layers.fill != nullptr && (int) layers.fill->alpha[0].size() == width ? layers.fill : nullptr;
    const auto& area = layers.bloomArea;
    const auto& baseline = layers.baseline;
    const auto baselineTiles = tiles.covering ((int) std::floor (baseline.getX()), (int) std::ceil (baseline.getRight()));
    std::array<float, 3> underSpillCeiling {};
    for (size_t n = 0; n < underSpillCeiling.size(); ++n)
        underSpillCeiling[n] = std::clamp (layers.inkUnderSpillCeiling[n], 0.0f, 1.0f);
    const auto overSpillCeiling = std::clamp (layers.inkOverSpillCeiling, 0.0f, 1.0f);

    for (int y = 0; y < height; ++y)
    {
        auto* line = out.getLinePointer (y);
        const auto* underLine = under.getLinePointer (y);
        // Only pixels in the mask's span [first, end) of this row are drawn.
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
        // The second tap is the same bloom moved down by bloomShift, with its own opacity.
        const auto shifted = bloomTap (centre, area.getY() + layers.bloomShift, area.getHeight(), bloomRowTiles, layers.bloomShiftedOpacity);

        TileMask fillTiles = 0;
        if (fill != nullptr)
            for (size_t t = 0; t < fillTop.size(); ++t)
                fillTiles |= rowBottom > fillTop[t] && rowTop < fillBottom[t] ? TileMask { 1 } << t : 0;

        // The baseline's opacity in this row is its vertical overlap times baselineAlpha; zero
        // leaves its tiles out.
        const auto baselineAlpha = overlap (rowTop, rowBottom, baseline.getY(), baseline.getBottom()) * layers.baselineAlpha;
        const auto lineTiles = baselineAlpha > 0.0f ? baselineTiles : 0;

        // Layers are drawn only in tiles the mask also covers.
        const auto drawn = (underSpill | spill | overSpill | first.tiles | shifted.tiles | fillTiles | lineTiles) & maskTiles;
        // This restores tiles drawn now and tiles drawn last frame or marked by markDrawn, so ink
        // that has moved away is cleared. Then this frame's set is stored for the next call.
        const auto restore = everything ? ~TileMask { 0 } : drawn | drawnTiles[(size_t) y];
        drawnTiles[(size_t) y] = drawn;

        // Back to the static layers where something was or will be drawn.
        forEachTile (restore & tiles.covering (0, width), [&] (int tile) {
            const auto from = (size_t) tiles.firstColumn (tile) * bytes, to = (size_t) tiles.endColumn (tile) * bytes;
            std::memcpy (line + from, underLine + from, to - from);
        });

        forEachTile (drawn, [&] (int tile) {
            // A tile may lie only partly inside the mask's span, or outside it entirely.
            const auto x0 = std::max (tiles.firstColumn (tile), maskFirst), x1 = std::min (tiles.endColumn (tile), maskEnd);
            if (x0 >= x1)
                return;

            const auto bit = TileMask { 1 } << tile;
            auto* k = keep.data();
            auto* m = maskRow.data();
            startTile (mask.coverage.data() + (size_t) y * (size_t) width, m, k, x0, x1);

            if (((first.tiles | shifted.tiles) & bit) != 0)
            {
                // Bloom rows hold values only on [bloomFirst, bloomEnd).
                const auto from = std::max (x0, bloomFirst), to = std::min (x1, bloomEnd);
                const auto row = [this, &tiles] (int r) { return bloomRows.data() + (size_t) r * (size_t) tiles.width; };
                applyBloom (row (first.row0), row (first.row1), first.weight0, first.weight1, row (shifted.row0), row (shifted.row1),
                            shifted.weight0, shifted.weight1, m, k, from, to);
            }

            // Bloom, ink under the spill and the fill only multiply keep, so their order among
            // themselves does not matter.
            for (size_t n = 0; n < layers.inkUnderSpill.size(); ++n)
                if (const auto* layer = layers.inkUnderSpill[n]; (tilesOf (layer, y) & bit) != 0)
                    applyInk (layer->row (y), m, k, underSpillCeiling[n], x0, x1);

            if ((fillTiles & bit) != 0)
            {
                applyFill (fill->top[0].data(), fill->bottom[0].data(), fill->alpha[0].data(), fill->top[1].data(), fill->bottom[1].data(),
                           fill->alpha[1].data(), rowTop, rowBottom, m, k, x0, x1);
            }

            const auto spillHere = (spill & bit) != 0;
            if (spillHere)
            {
                // The spill lies over the curves and under the particles. Its four colours are
                // gathered as what they leave of the pixel and what they add to it, and the pixel
                // is blended once for the ink under them, them, and the ink over them.
                std::copy (k + x0, k + x1, keepUnder.data() + x0);
                std::fill (spillRemaining.data() + x0, spillRemaining.data() + x1, 1.0f);
                for (auto& added : spillAdded)
                    std::fill (added.data() + x0, added.data() + x1, 0.0f);
                for (size_t i = 0; i < layers.spill.size(); ++i)
                {
                    if ((tilesOf (layers.spill[i].ink, y) & bit) == 0)
                        continue;
                    const auto& c = spillChannels[i];
                    addSpillLayer (layers.spill[i].ink->row (y), m, spillRemaining.data(), spillAdded[0].data(), spillAdded[1].data(),
                                   spillAdded[2].data(), spillAdded[3].data(), c[0], c[1], c[2], c[3], x0, x1);
                }
                std::fill (k + x0, k + x1, 1.0f);
            }

            if ((overSpill & bit) != 0)
                applyInk (layers.inkOverSpill->row (y), m, k, overSpillCeiling, x0, x1);

            if ((lineTiles & bit) != 0)
                for (int x = x0; x < x1; ++x)
                    k[x] *= 1.0f - m[x] * baselineAlpha * overlap ((float) x, (float) x + 1.0f, baseline.getX(), baseline.getRight());

            if (! spillHere)
            {
                // Without spill one blend suffices: p = ink + (p - ink) x keep.
                blendColour<Pixel> (line, k, x0, x1, inkBytes, spread);
                return;
            }

            // p = ((p k1 + ink (1 - k1)) remaining + added) k2 + ink (1 - k2): a factor and an
            // offset per byte.
            const auto count = (size_t) (x1 - x0) * bytes;
            if (spread.size() < 2 * count)
                spread.resize (2 * count);
            auto* factor = spread.data();
            auto* offset = spread.data() + count;
            for (int x = x0; x < x1; ++x)
            {
                const auto k1 = keepUnder[(size_t) x], k2 = k[x], left = spillRemaining[(size_t) x];
                for (size_t i = 0; i < bytes; ++i)
                {
                    const auto j = (size_t) (x - x0) * bytes + i;
                    factor[j] = k1 * left * k2;
                    // spillAdded is indexed by byte position, matching channelsOf's order for the
                    // pixel type.
                    offset[j] = k2 * (inkChannels[i] * (1.0f - k1) * left + spillAdded[i][(size_t) x]) + inkChannels[i] * (1.0f - k2);
                }
            }
            scaleAndOffsetBytes (line + (size_t) x0 * bytes, factor, offset, count);
        });

        // The overlay over everything drawn again.
        const auto* overLine = over.getLinePointer (y);
        // Restored tiles lost the overlay to the underlay copy, so it is blended again there, only
        // in tiles overlayTiles marks for this row. Overlay pixels are read as four-byte ARGB, and
        // fully transparent ones are skipped.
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
