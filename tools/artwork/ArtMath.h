#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// Small vector and shading helpers shared by the artwork renderers. Everything is a pure
// function of its arguments, so the generated files are the same on every run and thread.
namespace orvane::artwork
{

constexpr float pi = 3.14159265358979f;

struct Vec2
{
    float x = 0.0f, y = 0.0f;
};

struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline Vec2 operator+ (Vec2 a, Vec2 b) { return { a.x + b.x, a.y + b.y }; }
inline Vec2 operator- (Vec2 a, Vec2 b) { return { a.x - b.x, a.y - b.y }; }
inline Vec2 operator* (Vec2 a, float s) { return { a.x * s, a.y * s }; }
inline float dot (Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float length (Vec2 a) { return std::sqrt (dot (a, a)); }

inline Vec3 operator+ (Vec3 a, Vec3 b) { return { a.x + b.x, a.y + b.y, a.z + b.z }; }
inline Vec3 operator- (Vec3 a, Vec3 b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }
inline Vec3 operator* (Vec3 a, float s) { return { a.x * s, a.y * s, a.z * s }; }
inline Vec3 operator* (Vec3 a, Vec3 b) { return { a.x * b.x, a.y * b.y, a.z * b.z }; }
inline float dot (Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 normalise (Vec3 a)
{
    const float len = std::sqrt (dot (a, a));
    return len > 0.0f ? a * (1.0f / len) : Vec3 { 0.0f, 0.0f, 1.0f };
}

inline float clamp01 (float v) { return std::clamp (v, 0.0f, 1.0f); }
inline float mix (float a, float b, float t) { return a + (b - a) * t; }
inline Vec3 mix (Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

inline float smoothstep (float edge0, float edge1, float x)
{
    const float t = clamp01 ((x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Coverage of a shape edge for a pixel of the given width, from a signed distance that is
// negative inside the shape: a one-pixel linear ramp centred on the edge.
inline float coverage (float signedDistance, float pixelWidth)
{
    return clamp01 (0.5f - signedDistance / pixelWidth);
}

// Signed distance to a rounded rectangle (negative inside).
inline float roundedRectDistance (Vec2 p, float x, float y, float w, float h, float radius)
{
    const Vec2 centre { x + w * 0.5f, y + h * 0.5f };
    const float qx = std::abs (p.x - centre.x) - (w * 0.5f - radius);
    const float qy = std::abs (p.y - centre.y) - (h * 0.5f - radius);
    const float outside = length ({ std::max (qx, 0.0f), std::max (qy, 0.0f) });
    return outside + std::min (std::max (qx, qy), 0.0f) - radius;
}

// Signed distance to a capsule from a to b of the given radius (negative inside).
inline float capsuleDistance (Vec2 p, Vec2 a, Vec2 b, float radius)
{
    const Vec2 pa = p - a, ba = b - a;
    const float h = clamp01 (dot (pa, ba) / dot (ba, ba));
    return length (pa - ba * h) - radius;
}

inline float latticeHash (int x, int y, std::uint32_t seed)
{
    std::uint32_t v = static_cast<std::uint32_t> (x) * 0x8da6b343u
        ^ static_cast<std::uint32_t> (y) * 0xd8163841u ^ seed;
    v ^= v >> 13;
    v *= 0x85ebca6bu;
    v ^= v >> 16;
    return static_cast<float> (v & 0xffffu) / 65535.0f;
}

// Smooth value noise in 0..1 with features about one cell wide.
inline float valueNoise (float x, float y, std::uint32_t seed)
{
    const float gx = std::floor (x), gy = std::floor (y);
    const int ix = static_cast<int> (gx), iy = static_cast<int> (gy);
    const float fx = smoothstep (0.0f, 1.0f, x - gx), fy = smoothstep (0.0f, 1.0f, y - gy);
    const float top = mix (latticeHash (ix, iy, seed), latticeHash (ix + 1, iy, seed), fx);
    const float bottom = mix (latticeHash (ix, iy + 1, seed), latticeHash (ix + 1, iy + 1, seed), fx);
    return mix (top, bottom, fy);
}

inline float linearFromSrgb (float c) { return std::pow (std::max (c, 0.0f), 2.2f); }
inline float srgbFromLinear (float c) { return std::pow (clamp01 (c), 1.0f / 2.2f); }
inline Vec3 linearFromSrgb (Vec3 c) { return { linearFromSrgb (c.x), linearFromSrgb (c.y), linearFromSrgb (c.z) }; }

inline std::uint8_t toByte (float v) { return static_cast<std::uint8_t> (std::lround (clamp01 (v) * 255.0f)); }

// Premultiplied colour with alpha, composited front to back with "over".
struct Rgba
{
    Vec3 colour; // premultiplied, linear light
    float alpha = 0.0f;
};

inline Rgba over (Rgba top, Rgba bottom)
{
    return { top.colour + bottom.colour * (1.0f - top.alpha), top.alpha + bottom.alpha * (1.0f - top.alpha) };
}

inline Rgba solid (Vec3 linearColour, float alpha) { return { linearColour * alpha, alpha }; }

} // namespace orvane::artwork
