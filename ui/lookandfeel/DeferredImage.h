#pragma once

#include "SharedImageCache.h"

namespace orvane::dsp::ui
{

// A theme image whose header is read at once and whose pixels are decoded (through the shared
// cache) only when first asked for: strips that are never drawn cost no memory. The bytes
// belong to the theme, which outlives every user of its images.
class DeferredImage
{
public:
    DeferredImage() = default;
    explicit DeferredImage (const ImageBytes& bytes) noexcept;

    // What the header promises; false for empty or malformed bytes.
    bool isPresent() const noexcept { return header.valid; }
    int getWidth() const noexcept { return header.width; }
    int getHeight() const noexcept { return header.height; }
    bool decodesToArgb() const noexcept { return header.decodesToArgb; }

    // The decoded image, or a null image when decoding fails or gives a size or pixel format
    // other than the header promised (so a caller's size checks hold for the pixels too).
    const juce::Image& get();

    // Forgets the bytes and any decoded pixels.
    void reset() noexcept;

private:
    const ImageBytes* bytes = nullptr;
    PngHeaderInfo header;
    juce::Image image;
    bool decoded = false;
};

} // namespace orvane::dsp::ui
