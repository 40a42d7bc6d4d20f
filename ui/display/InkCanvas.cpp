#include "InkCanvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::dsp::ui
{

namespace
{
// By value, so that loops using them vectorise (std::min and std::max return references).
inline float greater (float a, float b)
{
    return a > b ? a : b;
}

inline float lesser (float a, float b)
{
    return a < b ? a : b;
}

// A steep stretch of a stroke across one column (from y0 at its first edge, dy down over dx
// across), rows [low, high], perRow ink a whole row: within a row the stroke lies across where
// the curve crosses that row, as wide as the stroke is there (its width over the sine of the
// slope); the parts beyond the column's edges go to the neighbouring columns. Kept out of the
// column loop, which most curves run without it.
[[gnu::noinline]] void spreadSteepStretch (float* cells, size_t stride, float y0, float dy, float dx, float low, float high, float perRow,
                                           float strokeWidth)
{
    const auto half = 0.5f * strokeWidth * std::sqrt (dx * dx + dy * dy) / std::abs (dy);
    const auto perWidth = 1.0f / (2.0f * half), acrossPerRow = dx / dy;
    const auto lay = [&] (int r, float part, float middle) {
        const auto across = (middle - y0) * acrossPerRow; // 0 ... dx from the column's first edge
        const auto before = part * perWidth * greater (half - across, 0.0f);
        const auto beyond = part * perWidth * greater (across + half - 1.0f, 0.0f);
        auto* cell = cells + (size_t) (r + 1) * stride;
        cell[-1] += before;
        cell[0] += part - before - beyond;
        cell[1] += beyond;
    };
    // The first and last rows partly, those between whole.
    const auto firstRow = (int) std::floor (low), lastRow = (int) std::floor (high);
    const auto firstEnd = lesser ((float) firstRow + 1.0f, high);
    lay (firstRow, perRow * (firstEnd - low), (low + firstEnd) * 0.5f);
    for (auto r = firstRow + 1; r < lastRow; ++r)
        lay (r, perRow, (float) r + 0.5f);
    if (lastRow > firstRow)
        lay (lastRow, perRow * (high - (float) lastRow), (high + (float) lastRow) * 0.5f);
}
} // namespace

// The coverage buffer has one pixel of margin on every side, so a splat never needs a bounds
// test beyond the one that drops samples with no pixel to touch. Rows are kept in the margin's
// coordinates; each row remembers the tiles of columns it was inked in, and only those (and the
// margin) are cleared again.
void InkCanvas::reset (int newWidth, int newHeight)
{
    newWidth = std::max (newWidth, 0);
    newHeight = std::max (newHeight, 0);
    if (newWidth != width || newHeight != height)
    {
        width = newWidth;
        height = newHeight;
        stride = (size_t) width + 2;
        coverage.assign (stride * ((size_t) height + 2), 0.0f);
        frameTiles = FrameTiles (width);
        tiles.assign ((size_t) height + 2, 0);
    }
    else if (! isEmpty())
    {
        for (int r = touchedTop; r <= touchedBottom; ++r)
        {
            auto* cells = coverage.data() + (size_t) r * stride;
            cells[0] = 0.0f;
            cells[stride - 1] = 0.0f;
            forEachTile (tiles[(size_t) r], [&] (int tile) {
                const auto first = frameTiles.firstColumn (tile), end = frameTiles.endColumn (tile);
                std::fill (cells + 1 + first, cells + 1 + end, 0.0f);
            });
            tiles[(size_t) r] = 0;
        }
    }
    touchedTop = height + 2;
    touchedBottom = -1;
}

void InkCanvas::touch (int rowFrom, int rowTo, TileMask columns) noexcept
{
    touchedTop = std::min (touchedTop, rowFrom);
    touchedBottom = std::max (touchedBottom, rowTo);
    for (int r = rowFrom; r <= rowTo; ++r)
        tiles[(size_t) r] |= columns;
}

void InkCanvas::addLine (juce::Point<float> from, juce::Point<float> to, float strokeWidth, float opacity)
{
    const auto dx = to.x - from.x, dy = to.y - from.y;
    const auto length = std::sqrt (dx * dx + dy * dy);
    if (! std::isfinite (length))
        return;

    // Samples lie on the segment; pixel centres sit at half coordinates.
    const auto left = std::min (from.x, to.x) - 0.5f, right = std::max (from.x, to.x) - 0.5f;
    const auto top = std::min (from.y, to.y) - 0.5f, bottom = std::max (from.y, to.y) - 0.5f;
    if (right <= -1.0f || bottom <= -1.0f || left >= (float) width || top >= (float) height)
        return;

    // A line much longer than the canvas is cut to the part that can reach it first, so that
    // its samples stay one pixel apart and their count fits an int. It is cut along the axis it
    // runs most along, the other coordinate following by the slope, which keeps it exact enough
    // however far away the ends are.
    if (length > 4.0f * (float) (width + height) + 16.0f)
    {
        const auto alongX = std::abs (dx) >= std::abs (dy);
        const auto a0 = alongX ? from.x : from.y, a1 = alongX ? to.x : to.y, b0 = alongX ? from.y : from.x;
        const auto slope = alongX ? dy / dx : dx / dy;
        const auto limit = (float) (alongX ? width : height) + 2.0f;
        const auto low = std::max (std::min (a0, a1), -2.0f), high = std::min (std::max (a0, a1), limit);
        if (! (low < high))
            return;
        const auto at = [&] (float a) {
            const auto b = b0 + (a - a0) * slope;
            return alongX ? juce::Point<float> { a, b } : juce::Point<float> { b, a };
        };
        return a1 > a0 ? addLine (at (low), at (high), strokeWidth, opacity) : addLine (at (high), at (low), strokeWidth, opacity);
    }

    const auto steps = std::max (1, (int) std::ceil (length));
    const auto ink = strokeWidth * opacity * length / (float) steps;
    if (! (ink > 0.0f))
        return;

    // Rows a sample can reach, in the margin's coordinates, and the tiles of its columns.
    const auto rowFrom = (int) (std::max (top, -1.0f) + 1.0f);
    const auto rowTo = std::min ((int) (std::min (bottom, (float) height) + 1.0f) + 1, height + 1);
    const auto columnFrom = (int) (std::max (left, -1.0f) + 1.0f) - 1;
    const auto columnTo = (int) (std::min (right, (float) width) + 1.0f);
    touch (rowFrom, rowTo, frameTiles.covering (columnFrom, columnTo + 1));

    const auto stepX = dx / (float) steps, stepY = dy / (float) steps;
    auto fx = from.x + 0.5f * stepX - 0.5f;
    auto fy = from.y + 0.5f * stepY - 0.5f;
    const auto inside = left > -1.0f && top > -1.0f && right < (float) width && bottom < (float) height;
    auto* data = coverage.data();
    for (int s = 0; s < steps; ++s, fx += stepX, fy += stepY)
    {
        if (! inside && ! (fx > -1.0f && fy > -1.0f && fx < (float) width && fy < (float) height))
            continue;

        // Faint ink adds up; source-over of one colour differs from the sum only in the product
        // of two coverages, and the sum is clamped when composited.
        const auto ix = (int) (fx + 1.0f), iy = (int) (fy + 1.0f); // with the margin
        const auto wx = fx + 1.0f - (float) ix, wy = fy + 1.0f - (float) iy;
        auto* cell = data + (size_t) iy * stride + (size_t) ix;
        const auto upper = ink * (1.0f - wy), lower = ink * wy;
        cell[0] += upper * (1.0f - wx);
        cell[1] += upper * wx;
        cell[stride] += lower * (1.0f - wx);
        cell[stride + 1] += lower * wx;
    }
}

bool InkCanvas::CurveColumns::build (const float* xs, int pointCount, int canvasWidth)
{
    valid = false;
    if (pointCount < 2)
        return false;

    const auto rising = xs[pointCount - 1] > xs[0];
    for (int i = 1; i < pointCount; ++i)
        if (! (rising ? xs[i] > xs[i - 1] : xs[i] < xs[i - 1]))
            return false;

    const auto left = rising ? xs[0] : xs[pointCount - 1], right = rising ? xs[pointCount - 1] : xs[0];
    if (! (left > 0.0f && right < (float) canvasWidth))
        return false;

    first = (int) left;
    count = std::max (1, (int) std::ceil (right) - first);
    from.resize ((size_t) count + 1);
    to.resize ((size_t) count + 1);
    t.resize ((size_t) count + 1);
    along.resize ((size_t) count + 1);
    span.resize ((size_t) count);

    // Walks the points in order of rising x.
    const auto original = [=] (int k) { return rising ? k : pointCount - 1 - k; };
    int segment = 0;
    for (int e = 0; e <= count; ++e)
    {
        const auto x = std::clamp ((float) (first + e), left, right);
        while (segment < pointCount - 2 && xs[original (segment + 1)] < x)
            ++segment;
        const auto a = original (segment), b = original (segment + 1);
        const auto where = std::clamp ((x - xs[a]) / (xs[b] - xs[a]), 0.0f, 1.0f);
        from[(size_t) e] = a;
        to[(size_t) e] = b;
        t[(size_t) e] = where;
        along[(size_t) e] = ((float) a + (float) (b - a) * where) / (float) (pointCount - 1);
        if (e > 0)
            span[(size_t) e - 1] = x - std::clamp ((float) (first + e - 1), left, right);
    }

    valid = true;
    return true;
}

void InkCanvas::addCurve (const float* xs, const float* ys, int count, float strokeWidth, float firstOpacity, float lastOpacity)
{
    scratchColumns.build (xs, count, width);
    addCurve (scratchColumns, xs, ys, count, strokeWidth, firstOpacity, lastOpacity);
}

void InkCanvas::addCurve (const CurveColumns& columns, const float* xs, const float* ys, int count, float strokeWidth,
                          float firstOpacity, float lastOpacity)
{
    const Curve curve { ys, strokeWidth, firstOpacity, lastOpacity };
    addCurves (columns, xs, &curve, 1, count);
}

void InkCanvas::addCurves (const CurveColumns& columns, const float* xs, const Curve* curves, int curveCount, int count)
{
    if (count < 2 || curveCount < 1)
        return;

    // Each curve's height at every column edge; a curve that cannot go column by column goes
    // line by line at once.
    const auto edges = (size_t) columns.count + 1;
    edgeHeights.resize (edges * (size_t) curveCount);
    segmentWeights.resize (edges * (size_t) curveCount);
    fastCurves.clear();
    for (int k = 0; k < curveCount; ++k)
    {
        const auto& curve = curves[k];
        auto* heights = edgeHeights.data() + (size_t) k * edges;
        auto top = 0.0f, bottom = -1.0f;
        auto finite = true;
        if (columns.valid)
        {
            for (size_t e = 0; e < edges; ++e)
            {
                const auto a = curve.ys[columns.from[e]], b = curve.ys[columns.to[e]];
                heights[e] = a + (b - a) * columns.t[e];
            }
            // Every height, not only the extremes, must be finite: a NaN passes any minimum or
            // maximum unseen, and its row would be read as an index.
            top = bottom = heights[0];
            for (size_t e = 0; e < edges; ++e)
            {
                finite = finite && std::isfinite (heights[e]);
                top = std::min (top, heights[e]);
                bottom = std::max (bottom, heights[e]);
            }
        }

        if (! columns.valid || ! finite || ! (top - 0.5f > -1.0f && bottom - 0.5f < (float) height))
        {
            const auto opacityStep = (curve.lastOpacity - curve.firstOpacity) / (float) (count - 1);
            for (int i = 1; i < count; ++i)
            {
                const auto opacity = curve.segmentOpacity != nullptr ? curve.firstOpacity * curve.segmentOpacity[i]
                                                                     : curve.firstOpacity + opacityStep * ((float) i - 0.5f);
                if (opacity > 0.0f)
                    addLine ({ xs[i - 1], curve.ys[i - 1] }, { xs[i], curve.ys[i] }, curve.width, opacity);
            }
            continue;
        }

        if (curve.segmentOpacity != nullptr)
        {
            // Per column, the opacity of its stretch of the curve, each segment's by its length
            // there.
            auto* weighted = segmentWeights.data() + (size_t) k * edges;
            const auto rising = columns.to[0] > columns.from[0];
            const auto original = [&] (int walk) { return rising ? walk : count - 1 - walk; };
            const auto left = xs[original (0)], right = xs[original (count - 1)];
            const auto edgeX = [&] (int e) { return std::clamp ((float) (columns.first + e), left, right); };
            for (int c = 0; c < columns.count; ++c)
            {
                // From the column's first edge over the points inside it to its second edge.
                const auto firstWalk = original (columns.from[(size_t) c]), lastWalk = original (columns.from[(size_t) c + 1]);
                auto px = edgeX (c), py = heights[c];
                auto weight = 0.0f, length = 0.0f;
                for (auto w = firstWalk; w <= lastWalk; ++w)
                {
                    const auto a = original (w), b = original (w + 1);
                    const auto qx = w == lastWalk ? edgeX (c + 1) : xs[b];
                    const auto qy = w == lastWalk ? heights[c + 1] : curve.ys[b];
                    const auto piece = std::sqrt ((qx - px) * (qx - px) + (qy - py) * (qy - py));
                    weight += piece * curve.segmentOpacity[std::max (a, b)];
                    length += piece;
                    px = qx;
                    py = qy;
                }
                weighted[c] = length > 0.0f ? weight / length : 0.0f;
            }
        }

        fastCurves.push_back (k);
        touchedTop = std::min (touchedTop, (int) (top + 0.5f));
        touchedBottom = std::max (touchedBottom, (int) (bottom + 0.5f) + 1);
    }

    // The ink of a stroke along a curve's length in each column, spread over the rows it crosses
    // there: a stretch within a row split between its two nearest rows, a steep one given to each
    // row it crosses by the share that lies in it. All curves go down one tile of columns at a
    // time, so that the tile's cells stay in the cache, and mark the tile in the rows they reached.
    const auto columnEnd = columns.first + columns.count;
    for (auto tileStart = columns.first; tileStart < columnEnd;)
    {
        const auto tile = frameTiles.bit (tileStart);
        const auto tileEnd = std::min (frameTiles.endColumn (tileStart >> frameTiles.shift), columnEnd);
        for (const auto k : fastCurves)
        {
            const auto& curve = curves[k];
            const auto* heights = edgeHeights.data() + (size_t) k * edges;
            const auto opacitySpan = curve.lastOpacity - curve.firstOpacity;
            auto topRow = height + 1, bottomRow = 0;
            // The rows where a steep stretch at the tile's edge reached past it, either side.
            auto leftTop = height + 1, leftBottom = 0, rightTop = height + 1, rightBottom = 0;
            // Where within its pixel faint ink lies does not show (its blend is all but linear):
            // only a stroke of some strength has its steep stretches spread across columns.
            const auto spreads = curve.width * greater (curve.firstOpacity, curve.lastOpacity) >= 0.125f;
            for (auto column = tileStart; column < tileEnd; ++column)
            {
                const auto c = column - columns.first;
                auto* cells = coverage.data() + (size_t) column + 1;
                const auto y0 = heights[c], y1 = heights[c + 1];
                const auto dx = columns.span[(size_t) c], dy = y1 - y0;
                const auto opacity = curve.segmentOpacity != nullptr
                    ? curve.firstOpacity * segmentWeights[(size_t) k * edges + (size_t) c]
                    : curve.firstOpacity + opacitySpan * (columns.along[(size_t) c] + columns.along[(size_t) c + 1]) * 0.5f;
                if (! (opacity > 0.0f))
                    continue;
                const auto ink = curve.width * opacity * std::sqrt (dx * dx + dy * dy);

                if (std::abs (dy) <= 1.0f)
                {
                    const auto fy = (y0 + y1) * 0.5f - 0.5f;
                    const auto iy = (int) (fy + 1.0f); // with the margin
                    const auto wy = fy + 1.0f - (float) iy;
                    cells[(size_t) iy * stride] += ink * (1.0f - wy);
                    cells[(size_t) (iy + 1) * stride] += ink * wy;
                    topRow = std::min (topRow, iy);
                    bottomRow = std::max (bottomRow, iy + 1);
                    continue;
                }

                const auto low = std::min (y0, y1), high = std::max (y0, y1);
                const auto perRow = ink / (high - low);
                const auto firstRow = (int) std::floor (low), lastRow = (int) std::floor (high);
                if (spreads)
                {
                    spreadSteepStretch (cells, stride, y0, dy, dx, low, high, perRow, curve.width);
                    if (column == tileStart)
                    {
                        leftTop = std::min (leftTop, firstRow + 1);
                        leftBottom = std::max (leftBottom, lastRow + 1);
                    }
                    if (column == tileEnd - 1)
                    {
                        rightTop = std::min (rightTop, firstRow + 1);
                        rightBottom = std::max (rightBottom, lastRow + 1);
                    }
                }
                else
                {
                    for (auto r = firstRow; r <= lastRow; ++r)
                        cells[(size_t) (r + 1) * stride] += perRow * (std::min (high, (float) r + 1.0f) - std::max (low, (float) r));
                }
                topRow = std::min (topRow, firstRow + 1);
                bottomRow = std::max (bottomRow, lastRow + 1);
            }
            for (auto r = topRow; r <= bottomRow; ++r)
                tiles[(size_t) r] |= tile;
            if (tileStart > 0)
                for (auto r = leftTop; r <= leftBottom; ++r)
                    tiles[(size_t) r] |= frameTiles.bit (tileStart - 1);
            if (tileEnd < width)
                for (auto r = rightTop; r <= rightBottom; ++r)
                    tiles[(size_t) r] |= frameTiles.bit (tileEnd);
        }
        tileStart = tileEnd;
    }
}

namespace
{
// floor (x) limited to [low, high] before it becomes an int (x not NaN).
int clampedFloor (float x, int low, int high) noexcept
{
    return (int) std::clamp (std::floor (x), (float) low, (float) std::max (low, high));
}

// A stroke of half width `half` round a segment: the rows [top, bottom] it crosses at x are the
// union of what its two round caps and the band along it cross (each one stretch, and so is
// their union). Empty when top > bottom.
struct Capsule
{
    Capsule (float x0In, float y0In, float x1In, float y1In, float halfIn) noexcept
        : x0 (x0In), y0 (y0In), x1 (x1In), y1 (y1In), half (halfIn)
    {
        const auto dx = x1 - x0, dy = y1 - y0;
        lengthSquared = dx * dx + dy * dy;
        vertical = std::abs (dx) < 1.0e-6f;
        flat = std::abs (dy) < 1.0e-6f;
        if (! vertical)
        {
            slope = dy / dx;
            spread = half * std::sqrt (lengthSquared) / std::abs (dx);
        }
        if (! flat)
            perDy = 1.0f / dy;
        dxOver = dx;
    }

    void at (float x, float& top, float& bottom) const noexcept
    {
        top = std::numeric_limits<float>::max();
        bottom = std::numeric_limits<float>::lowest();
        const auto d0 = x - x0, d1 = x - x1;
        if (std::abs (d0) <= half)
        {
            const auto r = std::sqrt (half * half - d0 * d0);
            top = y0 - r;
            bottom = y0 + r;
        }
        if (std::abs (d1) <= half)
        {
            const auto r = std::sqrt (half * half - d1 * d1);
            top = std::min (top, y1 - r);
            bottom = std::max (bottom, y1 + r);
        }
        if (! (lengthSquared > 0.0f))
            return;
        if (vertical)
        {
            // The band is the segment's rows where x lies within half of it.
            if (std::abs (d0) <= half)
            {
                top = std::min (top, std::min (y0, y1));
                bottom = std::max (bottom, std::max (y0, y1));
            }
            return;
        }

        // Within half the width of the line (around its height at x by half x length / |dx|),
        // and between the perpendiculars through the two ends.
        const auto lineY = y0 + slope * d0;
        auto low = lineY - spread, high = lineY + spread;
        const auto along = d0 * dxOver; // (point - start) . (end - start) = along + (y - y0) dy
        if (flat)
        {
            if (along < 0.0f || along > lengthSquared)
                return;
        }
        else
        {
            const auto a = y0 - along * perDy, b = y0 + (lengthSquared - along) * perDy;
            low = std::max (low, std::min (a, b));
            high = std::min (high, std::max (a, b));
        }
        if (low <= high)
        {
            top = std::min (top, low);
            bottom = std::max (bottom, high);
        }
    }

    float x0, y0, x1, y1, half;
    float lengthSquared = 0.0f, slope = 0.0f, spread = 0.0f, perDy = 0.0f, dxOver = 0.0f;
    bool vertical = false, flat = false;
};
} // namespace

void InkCanvas::addCoveringCurve (const float* xs, const float* ys, const float* segmentOpacity, int count, float strokeWidth)
{
    if (count < 2 || ! (strokeWidth > 0.0f) || width <= 0 || height <= 0)
        return;

    const auto half = strokeWidth * 0.5f;
    for (int start = 1; start < count;)
    {
        // A run of segments [start, end) of one opacity.
        const auto opacity = segmentOpacity[start];
        auto end = start + 1;
        while (end < count && segmentOpacity[end] == opacity)
            ++end;
        if (! (opacity > 0.0f))
        {
            start = end;
            continue;
        }

        // The columns with a sample point within half the width of the run; four points across
        // each column, so that a steep stretch covers the columns it passes partly.
        constexpr int samples = 4;
        auto left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
        for (auto i = start - 1; i < end; ++i)
        {
            left = std::min (left, xs[i]);
            right = std::max (right, xs[i]);
        }
        const auto firstColumn = std::isfinite (left) ? clampedFloor (left - half, 0, width) : width;
        const auto endColumn = std::isfinite (right) ? clampedFloor (right + half, -1, width - 1) + 1 : 0;
        if (firstColumn >= endColumn)
        {
            start = end;
            continue;
        }

        // Per sample point, the rows the run's segments cross there, together.
        const auto points = (size_t) (endColumn - firstColumn) * samples;
        runTop.assign (points, std::numeric_limits<float>::max());
        runBottom.assign (points, std::numeric_limits<float>::lowest());
        for (auto i = start; i < end; ++i)
        {
            const Capsule capsule (xs[i - 1], ys[i - 1], xs[i], ys[i], half);
            if (! (std::isfinite (capsule.x0) && std::isfinite (capsule.x1)))
                continue;
            const auto from = std::max (clampedFloor (std::min (capsule.x0, capsule.x1) - half, 0, width), firstColumn);
            const auto to = std::min (clampedFloor (std::max (capsule.x0, capsule.x1) + half, -1, width - 1) + 1, endColumn);
            for (auto column = from; column < to; ++column)
            {
                for (int j = 0; j < samples; ++j)
                {
                    float top, bottom;
                    capsule.at ((float) column + ((float) j + 0.5f) / (float) samples, top, bottom);
                    const auto k = (size_t) (column - firstColumn) * samples + (size_t) j;
                    runTop[k] = std::min (runTop[k], top);
                    runBottom[k] = std::max (runBottom[k], bottom);
                }
            }
        }

        for (auto column = firstColumn; column < endColumn; ++column)
        {
            const auto* tops = runTop.data() + (size_t) (column - firstColumn) * samples;
            const auto* bottoms = runBottom.data() + (size_t) (column - firstColumn) * samples;
            // Where any point's stretch lies, and where all of them cover whole rows.
            auto top = (float) height, bottom = 0.0f;
            auto allTop = std::numeric_limits<float>::lowest(), allBottom = std::numeric_limits<float>::max();
            for (int j = 0; j < samples; ++j)
            {
                if (tops[j] < bottoms[j])
                {
                    top = std::min (top, tops[j]);
                    bottom = std::max (bottom, bottoms[j]);
                }
                allTop = std::max (allTop, tops[j]);
                allBottom = std::min (allBottom, bottoms[j]);
            }
            top = std::max (top, 0.0f);
            bottom = std::min (bottom, (float) height);
            if (! (top < bottom))
                continue;

            const auto tile = frameTiles.bit (column);
            auto* cells = coverage.data() + (size_t) column + 1;
            const auto firstRow = (int) top, lastRow = std::min ((int) bottom, height - 1);
            for (auto r = firstRow; r <= lastRow; ++r)
            {
                // The share of the row the run covers, over the column's points; laid over what
                // the canvas holds there (source-over).
                auto covered = (float) samples;
                if (! ((float) r >= allTop && (float) r + 1.0f <= allBottom))
                {
                    covered = 0.0f;
                    for (int j = 0; j < samples; ++j)
                        covered += std::max (std::min (bottoms[j], (float) r + 1.0f) - std::max (tops[j], (float) r), 0.0f);
                }
                auto& cell = cells[(size_t) (r + 1) * stride];
                cell += opacity * covered * (1.0f / (float) samples) * (1.0f - std::min (cell, 1.0f));
                tiles[(size_t) r + 1] |= tile;
            }
            touchedTop = std::min (touchedTop, firstRow + 1);
            touchedBottom = std::max (touchedBottom, lastRow + 1);
        }
        start = end;
    }
}

void InkCanvas::addVerticalLine (float x, float y0, float y1, float strokeWidth, float opacity)
{
    const auto top = std::min (y0, y1), bottom = std::max (y0, y1);
    const auto fx = x - 0.5f;
    const auto ink = strokeWidth * opacity;
    if (! (fx > -1.0f && fx < (float) width && top > 0.0f && bottom < (float) height && ink > 0.0f))
        return addLine ({ x, y0 }, { x, y1 }, strokeWidth, opacity);

    // Each row gets the part of the line inside it, split between the two nearest columns.
    const auto ix = (int) (fx + 1.0f); // with the margin
    const auto wx = fx + 1.0f - (float) ix;
    const auto firstRow = (int) top, lastRow = std::min ((int) bottom, height - 1);
    touch (firstRow + 1, lastRow + 1, frameTiles.bit (ix - 1) | frameTiles.bit (ix));
    auto* cells = coverage.data() + (size_t) ix;
    for (int r = firstRow; r <= lastRow; ++r)
    {
        const auto part = ink * (std::min (bottom, (float) r + 1.0f) - std::max (top, (float) r));
        auto* cell = cells + (size_t) (r + 1) * stride;
        cell[0] += part * (1.0f - wx);
        cell[1] += part * wx;
    }
}

} // namespace orvane::dsp::ui
