#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace orvane::dsp
{

// One short text drawn as lettering cut into the panel: rendered once into a mask at the
// screen's pixel density, darkened and lightened after the chassis under it and roughened with
// a fixed grain, then tinted. Later frames draw the cached image while nothing changes.
class EngravedLettering
{
public:
    // Draws text into area (logical pixels) with g's current font; panelArea is the same
    // rectangle in panel units, panel the chassis image under it (may be null).
    void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Rectangle<float> panelArea,
               int justification, juce::Colour colour, const juce::Image& panel);

    // A fixed pseudo-random value 0 ... 1 for an integer lattice point.
    static float latticeHash (int x, int y) noexcept;

    // How strongly the lettering shows at panel point (x, y) for luma t under it and o, m two
    // panel units above and below.
    static float engravingStrength (float x, float y, float t, float o, float m) noexcept;

    // For tests: how often the mask was rendered and the tint applied.
    int getMaskRenderCount() const noexcept { return maskRenders; }
    int getTintCount() const noexcept { return tints; }
    const juce::Image& getTinted() const noexcept { return tinted; }
    const juce::Font& getFont() const noexcept { return font; }

private:
    void renderMask (int pw, int ph);

    juce::Image mask;
    juce::Image tinted;
    // tinted as stretched into the area, at the area's offset within its whole pixels.
    juce::Image placed, placedSource;
    juce::Rectangle<float> placedArea;
    juce::Image panelSource;
    juce::Colour tint;
    juce::Font font;
    juce::String text;
    float width = 0.0f, height = 0.0f;
    juce::Rectangle<float> panelArea;
    int justification = 0;
    int maskRenders = 0, tints = 0;
};

} // namespace orvane::dsp
