#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::artwork
{

// 8-bit pixel layouts the images are written in (the PNG colour types).
enum class PixelLayout
{
    grey,
    rgb,
    rgba
};

constexpr int channelsOf (PixelLayout layout)
{
    return layout == PixelLayout::grey ? 1 : layout == PixelLayout::rgb ? 3
                                                                        : 4;
}

// An 8-bit image, rows top to bottom, channels interleaved; RGBA is straight (not premultiplied).
struct Raster
{
    Raster (int w, int h, PixelLayout l)
        : width (w), height (h), layout (l),
          pixels (static_cast<std::size_t> (w) * static_cast<std::size_t> (h) * static_cast<std::size_t> (channelsOf (l)))
    {
    }

    std::uint8_t* pixel (int x, int y)
    {
        return pixels.data() + (static_cast<std::size_t> (y) * static_cast<std::size_t> (width) + static_cast<std::size_t> (x)) * static_cast<std::size_t> (channelsOf (layout));
    }

    int width;
    int height;
    PixelLayout layout;
    std::vector<std::uint8_t> pixels;
};

} // namespace orvane::artwork
