#pragma once

#include "FrameTiles.h"
#include "InkCanvas.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace orvane::dsp::ui
{

// Where the window's clip lets the display draw: coverage 0 ... 255 per pixel of the frame, and
// per row the columns [first, end) where it is not 0.
struct FrameClipMask
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage;
    std::vector<int> first, end;
};

// Composes the frames of the analyser view, each in a single pass over the pixels that can have
// changed: the static underlay (background, panel art, grid, sheen), then through the clip mask
// the layers drawn in the display's ink colour (bloom, trails, curve fill and strokes, particles,
// baseline) with the overload spill between them, and last the static overlay (centre line,
// labels, captions, handle). Layers of one colour composite as one: source-over of one colour n
// times keeps the product of the (1 - alpha) factors, so each pixel is blended once for all of
// them. The frame keeps its pixels between calls; only the tiles of columns that a layer touches
// now or touched last time are drawn again.
class SpectralFrameCompositor
{
public:
    // The curve fill per column for both channels: coverage of the rows between top and bottom
    // (frame pixels) at alpha, which already holds the column's horizontal coverage.
    struct CurveFill
    {
        // Sizes every column array to width, with nothing to fill.
        void reset (int width);

        std::array<std::vector<float>, 2> top, bottom, alpha;
    };

    struct SpillLayer
    {
        const InkCanvas* ink = nullptr;
        juce::Colour colour;
    };

    struct Layers
    {
        // The underlay is the frame's size and pixel format (RGB for an opaque frame, ARGB for
        // one that lets the panel show through); the overlay is ARGB. Whenever either changes,
        // staticVersion must change too.
        const juce::Image* underlay = nullptr;
        const juce::Image* overlay = nullptr;
        const std::vector<TileMask>* overlayTiles = nullptr; // per row
        const FrameClipMask* mask = nullptr;
        std::uint64_t staticVersion = 0;
        juce::Colour ink;

        // The bloom's alpha (an ARGB image of premultiplied ink, or a single-channel one)
        // stretched over area, at two opacities, the second copy shift pixels lower and drawn
        // over the first.
        const juce::Image* bloom = nullptr;
        juce::Rectangle<float> bloomArea;
        float bloomShift = 0.0f, bloomOpacity = 0.0f, bloomShiftedOpacity = 0.0f;

        // Ink-coloured layers under the spill, then over it; all canvases the frame's size.
        std::array<const InkCanvas*, 3> inkUnderSpill {}; // trails, upper strokes, lower strokes
        // The most alpha each ink layer gives a pixel: a stroke covers a pixel once, at its
        // alpha, however often its path passes through it (both flanks of a narrow peak).
        std::array<float, 3> inkUnderSpillCeiling { 1.0f, 1.0f, 1.0f };
        const CurveFill* fill = nullptr; // the frame's width, or empty
        std::array<SpillLayer, 4> spill {};
        const InkCanvas* inkOverSpill = nullptr; // particles
        float inkOverSpillCeiling = 1.0f;

        // The baseline: a rectangle in frame pixels at alpha.
        juce::Rectangle<float> baseline;
        float baselineAlpha = 0.0f;
    };

    // Brings frame (the underlay's size and format) up to date with the layers.
    void compose (juce::Image& frame, const Layers&);

    // Tells that something else was drawn into the frame within area (frame pixels) after the
    // last compose, so that the next one gives that area back its static layers.
    void markDrawn (juce::Rectangle<int> area);

private:
    template <typename Pixel>
    void composeFrame (juce::Image& frame, const Layers&);
    void stretchBloom (const Layers&, const FrameTiles&);
    void measureFill (const Layers&, const FrameTiles&);

    // The bloom's alpha stretched across the frame's columns, one row per bloom row, and the
    // tiles where each such row is not 0.
    struct BloomColumn
    {
        int first, second; // byte offsets of the two alpha samples in a bloom row
        float fraction;
    };
    std::vector<BloomColumn> bloomColumns;
    std::vector<float> bloomRows;
    std::vector<TileMask> bloomRowTiles;
    int bloomFirst = 0, bloomEnd = 0;

    // Per tile, the rows the curve fill can reach.
    std::vector<float> fillTop, fillBottom;

    // What the frame held after the last call, and per row the tiles drawn over the static
    // layers then.
    juce::Image lastFrame; // held, so that no other image's pixels can take its pixels' place
    std::uint64_t lastStaticVersion = 0;
    std::vector<TileMask> drawnTiles;

    std::vector<float> keep, maskRow, spread;
    // Where the spill shows: the ink's keep under it, what it leaves and what it adds per channel.
    std::vector<float> keepUnder, spillRemaining;
    std::array<std::vector<float>, 4> spillAdded;
};

} // namespace orvane::dsp::ui
