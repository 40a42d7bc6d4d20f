#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace tarn::test
{

// Properties of drawn pixels, for tests that must not depend on the exact rasteriser.
struct ImageProbe
{
    // Alpha-weighted centre of everything drawn, in pixels of the image.
    static juce::Point<double> alphaCentroid (const juce::Image& image)
    {
        double sum = 0.0, sx = 0.0, sy = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const double a = image.getPixelAt (x, y).getFloatAlpha();
                sum += a;
                sx += a * (x + 0.5);
                sy += a * (y + 0.5);
            }
        return sum > 0.0 ? juce::Point<double> (sx / sum, sy / sum) : juce::Point<double>();
    }

    // The most opaque pixel (the first one found), as an unpremultiplied colour.
    static juce::Colour mostOpaquePixel (const juce::Image& image)
    {
        juce::Colour best = juce::Colours::transparentBlack;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() > best.getAlpha())
                    best = c;
        return best;
    }

    static int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                            const std::function<bool (juce::Colour)>& predicate)
    {
        int count = 0;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += predicate (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    }

    // Leftmost column in the area holding a pixel that passes, or -1.
    static int leftmostColumn (const juce::Image& image, juce::Rectangle<int> area,
                               const std::function<bool (juce::Colour)>& predicate)
    {
        area = area.getIntersection (image.getBounds());
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (predicate (image.getPixelAt (x, y)))
                    return x;
        return -1;
    }

    // Violet like the header's accent: blue well above green.
    static bool isAccentLike (juce::Colour c) { return c.getAlpha() > 20 && c.getBlue() > c.getGreen() + 25; }

    static float brightness (juce::Colour c) { return c.getPerceivedBrightness(); }
};

} // namespace tarn::test
