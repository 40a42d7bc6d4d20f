#pragma once

#include "EditorTheme.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

namespace orvane::dsp::ui
{

// What a PNG's header promises, read without decoding: the size, and whether the framework's
// loader will give an ARGB image (an alpha channel or a transparency chunk) or an RGB one.
struct PngHeaderInfo
{
    bool valid = false;
    int width = 0;
    int height = 0;
    bool decodesToArgb = false;
};

PngHeaderInfo readPngHeaderInfo (const void* data, std::size_t size) noexcept;
PngHeaderInfo readPngHeaderInfo (const ImageBytes& bytes) noexcept;

// Decodes PNG bytes into a software image without caching them (user artwork): a null image
// for bytes whose header is malformed or declares a size beyond the cache's limits, checked
// before anything is allocated, and for data that fails to decode.
juce::Image decodePngBytes (const void* data, std::size_t size);

// Decoded theme images, shared by every look-and-feel, lighting pass and editor of the process.
// The theme's images decode to hundreds of megabytes; identical bytes (whichever theme copy
// holds them) decode once and hand out references to the same pixels. Images nobody else holds
// any more are dropped by releaseUnused, so a closed editor gives its memory back.
class SharedImageCache
{
public:
    // A software image of the PNG bytes, or a null image when they are empty, refuse to
    // decode, or declare a size too large to be theme art.
    static juce::Image decode (const ImageBytes& bytes);

    // Drops the images that only the cache still references.
    static void releaseUnused();

    // For tests and benchmarks: images held, and decodes done since the process started.
    static int cachedImageCount();
    static int64_t decodeCount();

    static constexpr int maximumSide = 65536;
    static constexpr int64_t maximumPixels = int64_t { 1 } << 26;
};

} // namespace orvane::dsp::ui
