#pragma once

#include <algorithm>
#include <cstdint>

namespace orvane::dsp::ui
{

// The columns of a frame in tiles of 2^shift pixels, at most 64 tiles, so that one 64-bit word
// per row tells which tiles of the row a layer touches and a frame is composited only there.
using TileMask = std::uint64_t;

struct FrameTiles
{
    explicit FrameTiles (int frameWidth) noexcept
        : width (std::max (frameWidth, 1))
    {
        while (((width + (1 << shift) - 1) >> shift) > 64)
            ++shift;
    }

    // The tile of a column; columns outside the frame count as its first or last.
    TileMask bit (int column) const noexcept { return TileMask { 1 } << (std::clamp (column, 0, width - 1) >> shift); }

    // The tiles of the columns [first, end).
    TileMask covering (int first, int end) const noexcept
    {
        first = std::max (first, 0);
        end = std::min (end, width);
        if (first >= end)
            return 0;
        const auto low = first >> shift, high = (end - 1) >> shift;
        const auto upTo = high == 63 ? ~TileMask { 0 } : (TileMask { 1 } << (high + 1)) - 1;
        return upTo & ~((TileMask { 1 } << low) - 1);
    }

    int firstColumn (int tile) const noexcept { return tile << shift; }
    int endColumn (int tile) const noexcept { return std::min ((tile + 1) << shift, width); }

    int width;
    int shift = 4;
};

// Calls f (tile) for every tile in the mask, lowest first.
template <typename Function>
void forEachTile (TileMask tiles, Function&& f)
{
    while (tiles != 0)
    {
        f (__builtin_ctzll (tiles));
        tiles &= tiles - 1;
    }
}

} // namespace orvane::dsp::ui
