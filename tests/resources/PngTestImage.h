#pragma once

#include "EmbeddedResources.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tarn::test
{

// The fields of a PNG's IHDR chunk, read straight from the bytes.
struct PngHeader
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0; // 0 grey, 2 RGB, 6 RGBA
};

// Empty when the bytes do not start with the PNG signature and an IHDR chunk.
std::optional<PngHeader> readPngHeader (const orvane::resources::EmbeddedResource& resource);

// A fully decoded image, 8 bits per channel, converted to the requested channel count
// (3 = RGB, 4 = straight RGBA).
struct DecodedImage
{
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels;

    const std::uint8_t* at (int x, int y) const
    {
        return pixels.data() + (static_cast<std::size_t> (y) * static_cast<std::size_t> (width) + static_cast<std::size_t> (x)) * static_cast<std::size_t> (channels);
    }
};

// Decodes the named embedded PNG with libpng; empty when it is missing or does not decode.
std::optional<DecodedImage> decodeResource (std::string_view name, int channels);

} // namespace tarn::test
