#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orvane::dsp
{

// The chassis for frames in which the software glow shows, composed in one pass to what the
// chassis and the light responses drawn one over the other give: the panel, which is the chassis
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
        juce::uint32 extraAlpha = 0; // the framework's 1 ... 256 opacity of an image draw; 0: not drawn
    };

    // Finds where the light responses show and where the glow alone has to go; compose() does it
    // when it has not been done for these images and places. childAreas: where children lie, in
    // the chassis image's pixels; coveredArea: a child that covers its area completely (the
    // opaque display), under which the panel is never seen.
    void prepare (const std::vector<const juce::Image*>& layerImages, const juce::RectangleList<int>& childAreas,
                  juce::Rectangle<int> coveredArea);

    // When only the layers' opacities changed since the last call, only the tiles where a light
    // response shows are composed again: elsewhere the panel is the chassis and the glow nothing.
    void compose (const juce::Image& chassis, const std::vector<Layer>& layers, const juce::RectangleList<int>& childAreas,
                  juce::Rectangle<int> coveredArea);

    // Composes the panel with every layer out, between frames, so that the first frame that
    // glows only composes where the light responses show.
    void composeUnlit (const juce::Image& chassis, const std::vector<const juce::Image*>& layerImages,
                       const juce::RectangleList<int>& childAreas, juce::Rectangle<int> coveredArea);

    // Where any light response shows, by tiles of rows, in the chassis image's pixels: all that a
    // change of the glow's opacities changes.
    const juce::RectangleList<int>& getLitAreas() const noexcept { return litAreas; }
    // The size of the images prepare() found them in (empty before).
    juce::Rectangle<int> getPreparedBounds() const noexcept { return preparedBounds; }

    // The panel with alpha is kept only where it is drawn: in the translucent areas (below).
    const juce::Image& getPanel() const noexcept { return panel; }
    const juce::Image& getGlow() const noexcept { return glow; }

    // The panel without alpha (the window takes it as a plain copy), and where it must not be
    // used because the chassis is not opaque there (its rounded corners): there the panel is.
    const juce::Image& getOpaquePanel() const noexcept { return opaquePanel; }
    const juce::RectangleList<int>& getTranslucentAreas() const noexcept { return translucentAreas; }

    // Draws the panel at the target's origin.
    void drawPanel (juce::Graphics&, juce::Point<int> origin) const;

    // Where the glow alone has to be drawn over the children: their areas, and the parts of the
    // covered area where a light response shows, in the chassis image's pixels.
    const juce::RectangleList<int>& getGlowAreas() const noexcept { return glowAreas; }

private:
    // The images are held, so that no other image can take the place of their pixel data.
    struct Places
    {
        std::vector<juce::Image> layers;
        std::vector<juce::Rectangle<int>> childAreas;
        juce::Rectangle<int> coveredArea;

        bool operator== (const Places& other) const noexcept
        {
            return std::equal (layers.begin(), layers.end(), other.layers.begin(), other.layers.end(),
                               [] (const juce::Image& a, const juce::Image& b) { return a.getPixelData() == b.getPixelData(); })
                && childAreas == other.childAreas && coveredArea == other.coveredArea;
        }
    };

    juce::Image panel, glow, opaquePanel;
    juce::RectangleList<int> translucentAreas;
    std::vector<std::uint64_t> translucentTiles; // per row, the tiles where the chassis is not opaque
    juce::RectangleList<int> glowAreas;

    // Per row of the chassis, the columns [first, end) where any light response shows, and the
    // tiles of columns where one does.
    std::vector<int> litFirst, litEnd;
    std::vector<std::uint64_t> litTiles;
    juce::RectangleList<int> litAreas;
    juce::Rectangle<int> preparedBounds;
    Places prepared;
    bool isPrepared = false;

    // What the panel and the glow were composed from.
    Places composedPlaces;
    juce::Image composedChassis;
    std::vector<juce::uint32> composedAlphas;
    bool isComposed = false;
};

} // namespace orvane::dsp
