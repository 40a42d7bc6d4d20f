#include "InkCanvas.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::ui
{

void InkCanvas::reset (int newWidth, int newHeight)
{
    newWidth = std::max (newWidth, 0);
    newHeight = std::max (newHeight, 0);
    if (newWidth != width || newHeight != height)
    {
        width = newWidth;
        height = newHeight;
        coverage.assign ((size_t) width * (size_t) height, 0.0f);
    }
    else if (! isEmpty())
    {
        std::fill (coverage.begin() + (std::ptrdiff_t) touchedTop * width, coverage.begin() + (std::ptrdiff_t) (touchedBottom + 1) * width, 0.0f);
    }
    touchedTop = height;
    touchedBottom = -1;
}

void InkCanvas::splat (float x, float y, float ink) noexcept
{
    // Pixel centres sit at half coordinates; samples with no pixel to touch are dropped.
    const auto fx = x - 0.5f, fy = y - 0.5f;
    if (! (fx > -1.0f && fy > -1.0f && fx < (float) width && fy < (float) height))
        return;

    const auto ix = (int) (fx + 1.0f) - 1, iy = (int) (fy + 1.0f) - 1;
    const auto wx = fx - (float) ix, wy = fy - (float) iy;
    const auto top = ink * (1.0f - wy), bottom = ink * wy;

    // Faint ink adds up; source-over of one colour differs from the sum only in the
    // product of two coverages, which is clamped when composited.
    if (iy >= 0)
    {
        auto* row = coverage.data() + (size_t) iy * (size_t) width;
        if (ix >= 0) row[ix] += top * (1.0f - wx);
        if (ix + 1 < width) row[ix + 1] += top * wx;
        touchedTop = std::min (touchedTop, iy);
        touchedBottom = std::max (touchedBottom, iy);
    }
    if (iy + 1 < height)
    {
        auto* row = coverage.data() + (size_t) (iy + 1) * (size_t) width;
        if (ix >= 0) row[ix] += bottom * (1.0f - wx);
        if (ix + 1 < width) row[ix + 1] += bottom * wx;
        touchedTop = std::min (touchedTop, iy + 1);
        touchedBottom = std::max (touchedBottom, iy + 1);
    }
}

void InkCanvas::addLine (juce::Point<float> from, juce::Point<float> to, float strokeWidth, float opacity)
{
    const auto dx = to.x - from.x, dy = to.y - from.y;
    const auto length = std::sqrt (dx * dx + dy * dy);
    if (! std::isfinite (length))
        return;
    const auto steps = std::max (1, (int) std::ceil (length));
    const auto ink = strokeWidth * opacity * length / (float) steps;
    for (int s = 0; s < steps; ++s)
    {
        const auto t = ((float) s + 0.5f) / (float) steps;
        splat (from.x + dx * t, from.y + dy * t, ink);
    }
}

void InkCanvas::addPolyline (const juce::Point<float>* points, int count, float strokeWidth, float opacity)
{
    for (int i = 1; i < count; ++i)
        addLine (points[i - 1], points[i], strokeWidth, opacity);
}

void InkCanvas::compositeOnto (juce::Image& image, juce::Colour colour) const
{
    if (isEmpty() || image.getWidth() != width || image.getHeight() != height)
        return;

    juce::Image::BitmapData pixels (image, 0, touchedTop, width, touchedBottom - touchedTop + 1, juce::Image::BitmapData::readWrite);
    const auto base = colour.getPixelARGB();
    for (int y = touchedTop; y <= touchedBottom; ++y)
    {
        const auto* row = coverage.data() + (size_t) y * (size_t) width;
        auto* line = pixels.getLinePointer (y - touchedTop);
        for (int x = 0; x < width; ++x)
        {
            const auto a = std::min (row[x], 1.0f);
            if (a * 255.0f < 0.5f)
                continue;
            auto ink = base;
            ink.multiplyAlpha (a);
            reinterpret_cast<juce::PixelARGB*> (line + x * pixels.pixelStride)->blend (ink);
        }
    }
}

} // namespace orvane::dsp::ui
