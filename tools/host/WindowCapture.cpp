/*
 * Reads a component's pixels back from its X window, or falls back to a JUCE snapshot when that
 * read fails. The result is labelled with how it was taken and, on fallback, why.
 */
#include "WindowCapture.h"

#include "X11WindowReader.h"

namespace tarn::host
{

namespace
{
juce::Image toImage (const X11WindowPixels& pixels)
{
    juce::Image image (juce::Image::RGB, pixels.width, pixels.height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            bitmap.setPixelColour (x, y, juce::Colour (pixels.argb[static_cast<size_t> (y * pixels.width + x)]));

    return image;
}
} // namespace

WindowCapture captureComponent (juce::Component& component)
{
    juce::String failure = "the component is not on a window";

    if (auto* peer = component.getPeer())
    {
        const auto scale = peer->getPlatformScaleFactor();
        // The area is in physical pixels, rounded outward: a component at x 7, width 101, under
        // scale 1.5 spans 10.5 to 162, giving x 10, width 152.
        const auto area = (peer->getComponent().getLocalArea (&component, component.getLocalBounds()).toDouble() * scale)
                              .getSmallestIntegerContainer();
        // The peer's native handle is the X window ID, converted through a pointer-sized integer.
        const auto window = static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
        const auto pixels = readX11WindowPixels (window, area.getX(), area.getY(), area.getWidth(), area.getHeight());

        if (pixels.failure.empty())
            return { toImage (pixels), "window read back from the X server (XGetImage)" };

        // Replaces the default reason, so the method text names what the X read reported.
        failure = juce::String (pixels.failure);
    }

    return { component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f),
             "component snapshot (" + failure + "; a hosted editor's own window is not in it)" };
}

} // namespace tarn::host
