#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvane::dsp::ui
{

// Gathers many faint, thin lines of one colour (the display's trails: 96 polylines of 256
// points a frame; its particles: thousands of short strokes) and composites them onto an image
// in one pass. A general path stroker builds an outline and an edge table per stroke, which made
// these the larger part of a frame. Here each line is sampled at most one pixel apart and every
// sample is splatted bilinearly with the ink of a stroke of that width, so the coverage matches
// the stroke's.
class InkCanvas
{
public:
    // Sizes the canvas in pixels and clears it; memory is kept while the size stays the same.
    void reset (int width, int height);

    // A polyline in pixel coordinates, of the given stroke width and opacity.
    void addPolyline (const juce::Point<float>* points, int count, float width, float opacity);
    void addLine (juce::Point<float> from, juce::Point<float> to, float width, float opacity);

    bool isEmpty() const noexcept { return touchedBottom < touchedTop; }

    // Draws colour x coverage over an ARGB image of the canvas's size (source-over).
    void compositeOnto (juce::Image& image, juce::Colour colour) const;

private:
    int width = 0, height = 0;
    size_t stride = 0;
    int touchedTop = 0, touchedBottom = -1;
    std::vector<float> coverage;
};

} // namespace orvane::dsp::ui
