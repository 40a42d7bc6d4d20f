#include "InkCanvas.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::ui
{

// The coverage buffer has one pixel of margin on every side, so a splat never needs a bounds
// test beyond the one that drops samples with no pixel to touch.
void InkCanvas::reset (int newWidth, int newHeight)
{
    newWidth = std::max (newWidth, 0);
    newHeight = std::max (newHeight, 0);
    if (newWidth != width || newHeight != height)
    {
        width = newWidth;
        height = newHeight;
        stride = (size_t) width + 2;
        coverage.assign (stride * ((size_t) height + 2), 0.0f);
    }
    else if (! isEmpty())
    {
        std::fill (coverage.begin() + (std::ptrdiff_t) ((size_t) touchedTop * stride),
                   coverage.begin() + (std::ptrdiff_t) ((size_t) (touchedBottom + 3) * stride), 0.0f);
    }
    touchedTop = height;
    touchedBottom = -1;
}

void InkCanvas::addLine (juce::Point<float> from, juce::Point<float> to, float strokeWidth, float opacity)
{
    const auto dx = to.x - from.x, dy = to.y - from.y;
    const auto length = std::sqrt (dx * dx + dy * dy);
    if (! std::isfinite (length))
        return;

    const auto low = std::max (std::min (from.y, to.y) - 0.5f, -1.0f);
    const auto high = std::min (std::max (from.y, to.y) - 0.5f, (float) height);
    if (high <= -1.0f || low >= (float) height)
        return;
    touchedTop = std::min (touchedTop, std::max (0, (int) (low + 1.0f) - 1));
    touchedBottom = std::max (touchedBottom, std::min (height - 1, (int) (high + 1.0f)));

    const auto steps = std::max (1, (int) std::ceil (length));
    const auto ink = strokeWidth * opacity * length / (float) steps;
    const auto stepX = dx / (float) steps, stepY = dy / (float) steps;
    // Pixel centres sit at half coordinates: sample s lies at from + (s + 0.5) step, less 0.5.
    auto fx = from.x + 0.5f * stepX - 0.5f;
    auto fy = from.y + 0.5f * stepY - 0.5f;
    for (int s = 0; s < steps; ++s, fx += stepX, fy += stepY)
    {
        if (! (fx > -1.0f && fy > -1.0f && fx < (float) width && fy < (float) height))
            continue;

        // Faint ink adds up; source-over of one colour differs from the sum only in the product
        // of two coverages, and the sum is clamped when composited.
        const auto ix = (int) (fx + 1.0f), iy = (int) (fy + 1.0f); // with the margin
        const auto wx = fx + 1.0f - (float) ix, wy = fy + 1.0f - (float) iy;
        auto* row = coverage.data() + (size_t) iy * stride + (size_t) ix;
        const auto upper = ink * (1.0f - wy), lower = ink * wy;
        row[0] += upper * (1.0f - wx);
        row[1] += upper * wx;
        row[stride] += lower * (1.0f - wx);
        row[stride + 1] += lower * wx;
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
        const auto* row = coverage.data() + (size_t) (y + 1) * stride + 1;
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
