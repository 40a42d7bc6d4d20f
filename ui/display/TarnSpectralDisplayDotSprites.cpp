// The bloom's dots: a table of antialiased dots at sub-pixel offsets, blended into a bitmap.

#include "TarnSpectralDisplayDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orvane::dsp::ui
{

using namespace spectral;
using namespace displaydrawing;

namespace
{
// 2 sizes × 64 vertical sub-pixel offsets × 64 horizontal offsets × a 5×5 cell of coverage bytes.
constexpr int dotSpriteBytes = 2 * 64 * 64 * 25;
} // namespace

// Draws each sprite as a white ellipse in its own 5×5 cell of a 320×640 sheet and keeps only each
// pixel's alpha. The cell for size s, row offset a and column offset b sits at (5b, 5(64s + a)).
// The ellipse is centred at 2 + b/64 and 2 + a/64 inside the cell, so offsets move the centre in
// 1/64-pixel steps.
void TarnSpectralDisplay::buildDotSprites (std::uint8_t* table)
{
    juce::Image sheet (juce::Image::ARGB, 320, 640, true, juce::SoftwareImageType());
    {
        juce::Graphics g (sheet);
        g.setColour (juce::Colours::white);
        for (int s = 0; s < 2; ++s)
        {
            // The radius is 0.55 for size 0 and 1.2 for size 1. Even at the largest offset the
            // bigger dot spans about 0.8 to 4.18 px, which stays inside the 5-pixel cell.
            const auto r = 0.55f + 0.65f * (float) s;
            for (int a = 0; a < 64; ++a)
                for (int b = 0; b < 64; ++b)
                {
                    const auto ox = (float) (5 * b), oy = (float) (5 * (64 * s + a));
                    g.fillEllipse (ox + 2.0f + (float) b / 64.0f - r, oy + 2.0f + (float) a / 64.0f - r, 2.0f * r, 2.0f * r);
                }
        }
    }

    const juce::Image::BitmapData pixels (sheet, juce::Image::BitmapData::readOnly);
    for (int s = 0; s < 2; ++s)
        for (int a = 0; a < 64; ++a)
            for (int b = 0; b < 64; ++b)
            {
                // Same cell order as the lookup in drawDotSprite: size, then y offset, then x
                // offset.
                auto* cell = table + ((s * 64 + a) * 64 + b) * 25;
                for (int row = 0; row < 5; ++row)
                    for (int col = 0; col < 5; ++col)
                    {
                        const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (5 * b + col, 5 * (64 * s + a) + row));
                        cell[row * 5 + col] = pixel->getAlpha();
                    }
            }
}

void TarnSpectralDisplay::drawDotSprite (juce::Image::BitmapData& bitmap, float x, float y, int size, juce::Colour colour)
{
    // Built once, on the first call; the initialisation of a function-local static runs only once,
    // even with concurrent callers.
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t ((size_t) dotSpriteBytes);
        buildDotSprites (t.data());
        return t;
    }();

    // Far outside the bitmap (or not a number) nothing can land; this also keeps the integer
    // conversions below defined.
    if (! (x > -8.0f && y > -8.0f && x < (float) bitmap.width + 8.0f && y < (float) bitmap.height + 8.0f))
        return;

    auto source = colour.getPixelARGB(); // premultiplied
    const auto fx = std::floor (x), fy = std::floor (y);
    // Sub-pixel offsets are rounded to 1/64 px. A fraction that rounds up to 64 wraps to offset 0
    // of the next pixel: x = 3.995 gives bx = 64, which becomes bx = 0 with left = 2, the same as
    // x = 4.0.
    auto bx = roundHalfEven ((x - fx) * 64.0f);
    auto by = roundHalfEven ((y - fy) * 64.0f);
    // The cell starts two pixels left of and above the dot's pixel, because the sprite's centre
    // sits at 2 + offset within its cell.
    auto left = (int) fx - 2, top = (int) fy - 2;
    if (bx == 64)
    {
        bx = 0;
        ++left;
    }
    if (by == 64)
    {
        by = 0;
        ++top;
    }

    // Any size other than 0 or 1 is clamped to the nearer of the two.
    const auto* sprite = table.data() + ((std::clamp (size, 0, 1) * 64 + by) * 64 + bx) * 25;
    const auto forEachCoveredPixel = [&] (auto&& blendAt) {
        for (int row = 0; row < 5; ++row)
        {
            const auto py = top + row;
            if (py < 0 || py >= bitmap.height)
                continue;
            for (int col = 0; col < 5; ++col)
            {
                const auto px = left + col;
                const auto coverage = sprite[row * 5 + col];
                // Empty sprite pixels are skipped, and the 5×5 cell is clipped to the bitmap pixel
                // by pixel.
                if (coverage != 0 && px >= 0 && px < bitmap.width)
                    blendAt (bitmap.getPixelPointer (px, py), (juce::uint32) coverage);
            }
        }
    };

    if (bitmap.pixelFormat == juce::Image::SingleChannel)
    {
        // The alpha byte of the ARGB blend below: source alpha scaled by the coverage, then
        // over what is there.
        const auto sourceAlpha = (juce::uint32) source.getAlpha();
        forEachCoveredPixel ([sourceAlpha] (juce::uint8* a, juce::uint32 coverage) {
            // Coverage + 1 makes full coverage (255) keep the source alpha exactly: 256 × 200 >> 8
            // = 200. The result is then composited over the existing alpha as scaled + dest × (256
            // − scaled) / 256, capped at 255.
            const auto scaled = ((coverage + 1) * sourceAlpha) >> 8;
            *a = (juce::uint8) std::min (scaled + (((juce::uint32) *a * (0x100 - scaled)) >> 8), (juce::uint32) 255);
        });
        return;
    }

    // The same coverage + 1 convention, passed to the premultiplied blend as its extra alpha.
    forEachCoveredPixel ([source] (juce::uint8* p, juce::uint32 coverage) { reinterpret_cast<juce::PixelARGB*> (p)->blend (source, coverage + 1); });
}

} // namespace orvane::dsp::ui
