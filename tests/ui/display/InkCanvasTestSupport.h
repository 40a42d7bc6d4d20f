#pragma once

#include "InkCanvas.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace orvane::dsp::ui::displaytests
{

// Drawing and reading a canvas the way tests need it, through its public interface only.

// A polyline in pixel coordinates: its segments as lines.
inline void addPolyline (InkCanvas& canvas, const juce::Point<float>* points, int count, float width, float opacity)
{
    for (int i = 1; i < count; ++i)
        canvas.addLine (points[i - 1], points[i], width, opacity);
}

// A stroke wider than a pixel or two, its ink spread across the width as parallel lines.
inline void addWideLine (InkCanvas& canvas, juce::Point<float> from, juce::Point<float> to, float width, float opacity)
{
    const auto lines = std::max (1, (int) std::lround (width));
    const auto d = to - from;
    const auto length = std::sqrt (d.x * d.x + d.y * d.y);
    if (lines == 1 || ! (length > 0.0f))
        return canvas.addLine (from, to, width, opacity);

    const auto share = width / (float) lines;
    const juce::Point<float> across { -d.y / length, d.x / length };
    for (int n = 0; n < lines; ++n)
    {
        const auto offset = across * (((float) n + 0.5f) * share - width * 0.5f);
        canvas.addLine (from + offset, to + offset, share, opacity);
    }
}

// Draws colour x coverage over an ARGB image of the canvas's size (source-over); coverage is
// clamped to 1 and what would round to alpha 0 is left out.
inline void compositeOnto (const InkCanvas& canvas, juce::Image& image, juce::Colour colour)
{
    if (canvas.isEmpty() || image.getWidth() != canvas.getWidth() || image.getHeight() != canvas.getHeight())
        return;

    const FrameTiles frameTiles (canvas.getWidth());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto base = colour.getPixelARGB();
    for (int y = canvas.firstRow(); y < canvas.endRow(); ++y)
    {
        const auto* cells = canvas.row (y);
        auto* line = pixels.getLinePointer (y);
        forEachTile (canvas.rowTiles (y), [&] (int tile) {
            for (int x = frameTiles.firstColumn (tile); x < frameTiles.endColumn (tile); ++x)
            {
                const auto a = std::min (cells[x], 1.0f);
                if (a * 255.0f < 0.5f)
                    continue;
                auto ink = base;
                ink.multiplyAlpha (a);
                reinterpret_cast<juce::PixelARGB*> (line + x * pixels.pixelStride)->blend (ink);
            }
        });
    }
}

} // namespace orvane::dsp::ui::displaytests
