#pragma once

#include "FrameTiles.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <vector>

namespace orvane::dsp::ui
{

// Gathers many faint, thin lines of one colour (the display's trails: 96 polylines of 256
// points a frame; its particles: thousands of short strokes; the curves and the overload spill)
// as coverage, for one pass that composites them all. A general path stroker builds an outline
// and an edge table per stroke, which made these the larger part of a frame. Here each line is
// sampled at most one pixel apart and every sample is splatted bilinearly with the ink of a
// stroke of that width, so the coverage matches the stroke's.
class InkCanvas
{
public:
    // Sizes the canvas in pixels and clears it; memory is kept while the size stays the same.
    void reset (int width, int height);

    // A line in pixel coordinates, of the given stroke width and opacity.
    void addLine (juce::Point<float> from, juce::Point<float> to, float width, float opacity);

    // Where the pixel columns' edges fall between the x positions of curves that share them:
    // made once for a family of curves (the trails and strokes of one channel).
    struct CurveColumns
    {
        // False when the positions do not only grow or only fall, are not finite, or leave the
        // canvas; curves then go line by line.
        bool build (const float* xs, int count, int canvasWidth);

        bool valid = false;
        int first = 0, count = 0; // columns [first, first + count)
        // Per edge (count + 1): the two points it lies between and where, and its place along
        // the curve's points 0 ... 1.
        std::vector<int> from, to;
        std::vector<float> t, along;
        std::vector<float> span; // per column: how much of it the curve crosses, 0 ... 1
    };

    // A curve over the axis: x only grows or only falls, the opacity goes linearly from the first
    // point to the last. Laid down column by column, the ink of each column spread over the rows
    // the curve crosses there; where a stroke of some strength (width x opacity of 1/8 or more)
    // runs steeply, each row's share also goes to the neighbouring columns that the stroke's width
    // reaches there. Anything else goes line by line.
    void addCurve (const float* xs, const float* ys, int count, float width, float firstOpacity, float lastOpacity);
    void addCurve (const CurveColumns&, const float* xs, const float* ys, int count, float width, float firstOpacity, float lastOpacity);

    // Many curves over the same columns at once (the trails), each with its heights, width and
    // opacities; cheaper than one by one, as the cells of a band of columns stay in the cache.
    // With segmentOpacity, the opacity is firstOpacity x segmentOpacity[i] along the segment from
    // point i - 1 to point i (0 leaves the segment out) instead of going from first to last.
    struct Curve
    {
        const float* ys;
        float width, firstOpacity, lastOpacity;
        const float* segmentOpacity = nullptr;
    };
    void addCurves (const CurveColumns&, const float* xs, const Curve* curves, int curveCount, int count);

    // A round-capped stroke of the given width along a polyline whose segments each have their
    // own opacity, as a path stroker draws it with one path per opacity: covering rather than
    // inking. segmentOpacity[i] belongs to the segment from point i - 1 to point i; 0 leaves it
    // out. Each run of segments of one opacity covers each pixel by the share of four points
    // across its column whose vertical line the run's stroke crosses within the pixel's row, at
    // the run's opacity, over what the canvas holds there (source-over, not added: keep such a
    // canvas for covering curves only).
    void addCoveringCurve (const float* xs, const float* ys, const float* segmentOpacity, int count, float width);

    // A vertical line from y0 to y1 at x.
    void addVerticalLine (float x, float y0, float y1, float width, float opacity);

    bool isEmpty() const noexcept { return touchedBottom < touchedTop; }
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

    // The ink of row y (columns 0 ... width - 1; sums may exceed 1), and the tiles of the row
    // that may hold any (tiles of FrameTiles for the canvas's width).
    const float* row (int y) const noexcept { return coverage.data() + (size_t) (y + 1) * stride + 1; }
    TileMask rowTiles (int y) const noexcept { return tiles[(size_t) y + 1]; }
    // Rows that may hold ink: [firstRow, endRow).
    int firstRow() const noexcept { return std::max (touchedTop - 1, 0); }
    int endRow() const noexcept { return std::min (touchedBottom, height); }

private:
    // Marks rows [rowFrom, rowTo] (with the margin) as holding ink in the given tiles.
    void touch (int rowFrom, int rowTo, TileMask columns) noexcept;

    int width = 0, height = 0;
    size_t stride = 0;
    int touchedTop = 0, touchedBottom = -1;
    std::vector<float> coverage;
    FrameTiles frameTiles { 1 };
    std::vector<TileMask> tiles; // per row, with the margin
    CurveColumns scratchColumns;
    std::vector<float> edgeHeights, segmentWeights, runTop, runBottom;
    std::vector<int> fastCurves;
};

} // namespace orvane::dsp::ui
