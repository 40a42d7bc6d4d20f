#include "MaterialAtlas.h"

#include "ArtMath.h"

#include <functional>

namespace orvane::artwork
{
namespace
{
constexpr int atlasWidth = 2048;
constexpr int atlasHeight = 1024;
constexpr int tileSize = 512;
constexpr int knobSlots = 6;

// A point of a cap face in knob units (radius 143 = the bezel, 133 = the cap's edge), measured
// from the face centre, for the slot it belongs to.
struct FacePoint
{
    int slot;
    float r; // distance from the centre
    float angle; // around the face, radians
};

// Where a texel falls on a face: the lighting maps face coordinate f (0..1, clamped) to texel
// tile + 16.5 + 479 f, and a face coordinate to knob units as (f - 0.5) * 266.
FacePoint facePointAt (int x, int y)
{
    const int column = x / tileSize, row = y / tileSize;
    const auto face = [] (int texel, int tile) {
        const float f = (static_cast<float> (texel) + 0.5f - static_cast<float> (tile * tileSize) - 16.5f) / 479.0f;
        return (clamp01 (f) - 0.5f) * 266.0f;
    };
    const float fx = face (x, column), fy = face (y, row);
    return { column + row * 4, length ({ fx, fy }), std::atan2 (fx, -fy) };
}

// Knurled grip on the cap's bevelled edge; 0 away from it.
float knurl (const FacePoint& f)
{
    const float ridges = f.slot == 0 ? 72.0f : 48.0f;
    const float band = smoothstep (117.0f, 121.0f, f.r) * (1.0f - smoothstep (131.0f, 134.0f, f.r));
    return band * std::cos (ridges * f.angle);
}

// Slow concentric turning marks across the face.
float turning (const FacePoint& f)
{
    return std::sin (f.r * 0.42f) * 0.6f + std::sin (f.r * 0.173f + 1.3f) * 0.4f;
}

// Texels past the cap's edge are never sampled on a knob; they repeat the rim so that
// filtering at the edge sees no seam.
constexpr float faceEdge = 136.0f;

Raster render (PixelLayout layout, const std::function<void (const FacePoint&, std::uint8_t*)>& shade)
{
    Raster out (atlasWidth, atlasHeight, layout);
    for (int y = 0; y < atlasHeight; ++y)
    {
        for (int x = 0; x < atlasWidth; ++x)
        {
            FacePoint f = facePointAt (x, y);
            f.r = std::min (f.r, faceEdge);
            shade (f, out.pixel (x, y));
        }
    }
    return out;
}
} // namespace

Raster renderAlbedoAtlas()
{
    return render (PixelLayout::rgb, [] (const FacePoint& f, std::uint8_t* px) {
        if (f.slot >= knobSlots)
        {
            px[0] = px[1] = px[2] = 200;
            return;
        }
        // Pale turned metal (the lighting darkens and tints it); the main dial's is a shade warmer.
        const float warm = f.slot == 0 ? 0.03f : 0.0f;
        const float level = 0.80f + 0.025f * turning (f) - 0.10f * smoothstep (118.0f, 130.0f, f.r) + 0.03f * knurl (f);
        px[0] = toByte (level + warm);
        px[1] = toByte (level);
        px[2] = toByte (level * 0.94f - warm);
    });
}

Raster renderRoughnessAtlas()
{
    return render (PixelLayout::grey, [] (const FacePoint& f, std::uint8_t* px) {
        if (f.slot >= knobSlots)
        {
            px[0] = 128;
            return;
        }
        // Smoother towards the centre where the face is polished, rougher on the grip.
        const float level = 0.38f + 0.18f * smoothstep (20.0f, 115.0f, f.r) + 0.04f * turning (f)
            + 0.22f * smoothstep (116.0f, 121.0f, f.r);
        px[0] = toByte (level);
    });
}

Raster renderHeightAtlas()
{
    return render (PixelLayout::grey, [] (const FacePoint& f, std::uint8_t* px) {
        if (f.slot >= knobSlots)
        {
            px[0] = 128;
            return;
        }
        const float level = 0.5f + 0.035f * turning (f) + 0.16f * knurl (f);
        px[0] = toByte (level);
    });
}

} // namespace orvane::artwork
