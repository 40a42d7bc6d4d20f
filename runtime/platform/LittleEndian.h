#pragma once

#include <cstdint>

namespace orvane::dsp
{

// Little-endian fields of the binary formats the runtime reads and writes (preset envelopes,
// the framework's state blocks), byte by byte so alignment and host order never matter.
inline uint16_t readLe16 (const uint8_t* p) noexcept
{
    return static_cast<uint16_t> (p[0] | (p[1] << 8));
}

inline uint32_t readLe32 (const uint8_t* p) noexcept
{
    return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8)
        | (static_cast<uint32_t> (p[2]) << 16) | (static_cast<uint32_t> (p[3]) << 24);
}

inline void writeLe16 (uint8_t* p, uint16_t v) noexcept
{
    p[0] = static_cast<uint8_t> (v);
    p[1] = static_cast<uint8_t> (v >> 8);
}

inline void writeLe32 (uint8_t* p, uint32_t v) noexcept
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t> (v >> (8 * i));
}

} // namespace orvane::dsp
