#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace orvane::dsp
{

// The chassis for frames in which the software glow shows, composed in one pass instead of the
// chassis and three light responses drawn one over the other: the panel, which is the chassis
// with the glow over it wherever no child of the workspace lies, and the glow alone, which goes
// over the children after they have painted (the glow lies over them, and under a child the
// chassis must stay plain). Both are the size of the chassis image and blend as the framework's
// image drawing blends.
class GlowingPanel
{
public:
    struct Layer
    {
        const juce::Image* image = nullptr; // ARGB, the chassis's size
        juce::uint32 extraAlpha = 256; // the framework's 1 ... 256 opacity of an image draw
    };

    // childAreas: where children lie, in the chassis image's pixels; coveredArea: a child that
    // covers its area completely (the opaque display), where the panel is not needed.
    void compose (const juce::Image& chassis, const std::vector<Layer>& layers, const juce::RectangleList<int>& childAreas,
                  juce::Rectangle<int> coveredArea);

    const juce::Image& getPanel() const noexcept { return panel; }
    const juce::Image& getGlow() const noexcept { return glow; }

    // Where the glow alone has to be drawn over the children: their areas, less the parts of the
    // covered area where no light response shows, in the chassis image's pixels.
    const juce::RectangleList<int>& getGlowAreas() const noexcept { return glowAreas; }

private:
    struct Key
    {
        const juce::ImagePixelData* chassis = nullptr;
        std::array<const juce::ImagePixelData*, 3> layers {};
        std::array<juce::uint32, 3> alphas {};
        std::vector<juce::Rectangle<int>> childAreas;
        juce::Rectangle<int> coveredArea;

        bool operator== (const Key& other) const noexcept
        {
            return chassis == other.chassis && layers == other.layers && alphas == other.alphas && childAreas == other.childAreas
                && coveredArea == other.coveredArea;
        }
    };

    void findLitRows (const std::vector<Layer>& layers);

    juce::Image panel, glow;
    juce::RectangleList<int> glowAreas;
    Key composed;
    bool valid = false;

    // Per row of the chassis, the columns [first, end) where any light response shows.
    std::vector<int> litFirst, litEnd;
    std::array<const juce::ImagePixelData*, 3> litLayers {};
};

} // namespace orvane::dsp
