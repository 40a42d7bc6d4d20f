#include "PanelArt.h"

#include "ArtMath.h"
#include "PanelGeometry.h"

namespace orvane::artwork
{
namespace
{
using namespace panel;

// Key light of the photograph: high, from the upper left.
const Vec3 keyLight = normalise ({ -0.45f, -0.65f, 0.62f });

Vec2 pixelCentre (int x, int y) { return { static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f }; }

Vec3 enamelColour (Vec2 p)
{
    // Moss enamel, a touch lighter at the top, with slow mottling in the paint.
    const Vec3 top = linearFromSrgb (Vec3 { 0.170f, 0.200f, 0.164f });
    const Vec3 bottom = linearFromSrgb (Vec3 { 0.128f, 0.153f, 0.124f });
    Vec3 c = mix (top, bottom, smoothstep (0.0f, height, p.y));
    const float mottle = 1.0f + 0.05f * (valueNoise (p.x / 210.0f, p.y / 170.0f, 0x7a41u) - 0.5f)
        + 0.06f * (valueNoise (p.x / 640.0f, p.y / 520.0f, 0x19c3u) - 0.5f);
    // A soft fall-off towards the edges, as the light over the unit pools in its middle.
    const float ex = (p.x - width * 0.5f) / (width * 0.62f), ey = (p.y - height * 0.45f) / (height * 0.7f);
    const float vignette = 1.0f - 0.22f * smoothstep (0.45f, 1.2f, std::sqrt (ex * ex + ey * ey));
    return c * (mottle * vignette);
}

Vec3 glassColour (Vec2 p)
{
    // Smoked glass: near black, faintly lifted towards the top and by one broad diagonal sheen.
    const float lift = 0.35f * (1.0f - smoothstep (windowY, windowY + windowH, p.y));
    const float band = (p.x * 0.32f + p.y - 330.0f) / 150.0f;
    const float sheen = std::exp (-band * band);
    const Vec3 base = linearFromSrgb (Vec3 { 0.036f, 0.052f, 0.043f });
    // The frame shades the glass just inside its edge, the upper edge most.
    const float inside = -windowDistance (p);
    const float shadow = 1.0f - (0.35f + 0.3f * (1.0f - smoothstep (windowY, windowY + 40.0f, p.y))) * std::exp (-inside / 9.0f);
    return (base * (1.0f + lift) + linearFromSrgb (Vec3 { 0.055f, 0.065f, 0.058f }) * (0.35f * sheen)) * shadow;
}

// Tick marks printed around the wells, spanning each knob's travel.
float tickCoverage (Vec2 p, float pixel)
{
    float cover = 0.0f;
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        const Knob& knob = knobs[i];
        const Vec2 d = p - knob.centre;
        const float r = length (d);
        if (i == 0)
        {
            if (r < 148.0f || r > 170.0f)
                continue;
            // Every 20 degrees of the travel, leaving the top clear for the readout above the dial.
            for (int t = 0; t <= 12; ++t)
            {
                const float degrees = -120.0f + 20.0f * static_cast<float> (t);
                if (std::abs (degrees) < 30.0f)
                    continue;
                const float a = degrees * pi / 180.0f;
                const Vec2 dir { std::sin (a), -std::cos (a) };
                const bool major = t == 0 || t == 12;
                const float outer = major ? 167.0f : 161.0f;
                const float dist = capsuleDistance (d, dir * 153.0f, dir * outer, major ? 1.5f : 1.1f);
                cover = std::max (cover, coverage (dist, pixel));
            }
        }
        else
        {
            if (r < 85.0f || r > 95.0f)
                continue;
            for (int t = 0; t <= 10; ++t)
            {
                const float a = (-135.0f + 27.0f * static_cast<float> (t)) * pi / 180.0f;
                const Vec2 dir { std::sin (a), -std::cos (a) };
                const bool major = t == 0 || t == 5 || t == 10;
                const float dist = length (d - dir * 90.2f) - (major ? 1.9f : 1.4f);
                cover = std::max (cover, coverage (dist, pixel));
            }
        }
    }
    return cover;
}

} // namespace

Raster renderPanelBackground()
{
    Raster out (static_cast<int> (width), static_cast<int> (height), PixelLayout::rgba);
    const Vec3 tickPaint = linearFromSrgb (Vec3 { 0.74f, 0.71f, 0.60f });
    const Vec3 wellFloor = linearFromSrgb (Vec3 { 0.060f, 0.072f, 0.058f });
    const Vec3 screwMetal = linearFromSrgb (Vec3 { 0.50f, 0.49f, 0.44f });

    for (int y = 0; y < out.height; ++y)
    {
        for (int x = 0; x < out.width; ++x)
        {
            const Vec2 p = pixelCentre (x, y);
            const Vec3 n = surfaceNormal (p);
            // Baked light: faces turned towards the key light brighten, faces turned away darken.
            const float shade = std::clamp (1.0f + 1.6f * (dot (n, keyLight) - keyLight.z), 0.25f, 2.6f);

            Vec3 c = enamelColour (p);

            const float window = windowDistance (p);
            if (window < 1.0f)
                c = mix (c, glassColour (p), coverage (window, 1.0f));

            for (const auto& knob : knobs)
            {
                const float r = length (p - knob.centre);
                const float well = wellRadius (knob);
                if (r < well + 1.0f)
                {
                    const float depth = 1.0f - 0.35f * smoothstep (well * 0.3f, well, r);
                    c = mix (c, wellFloor * depth, coverage (r - well, 1.0f));
                }
            }

            c = c * shade;

            for (const auto& screw : screws)
            {
                const Vec2 d = p - screw;
                const float r = length (d);
                if (r > screwRadius + 2.5f)
                    continue;
                // A dark seat ring, then the domed head with its own highlight and slot.
                c = c * (1.0f - 0.5f * (1.0f - smoothstep (screwRadius, screwRadius + 2.5f, r)));
                const Vec3 halfway = normalise (keyLight + Vec3 { 0.0f, 0.0f, 1.0f });
                const float highlight = 0.6f * std::pow (std::max (dot (n, halfway), 0.0f), 40.0f);
                const float slot = 1.0f - 0.75f * (1.0f - smoothstep (1.4f, 2.4f, screwSlotDistance (d))) * (1.0f - smoothstep (7.5f, 9.0f, r));
                const Vec3 head = screwMetal * ((0.3f + 0.8f * std::max (dot (n, keyLight), 0.0f)) * slot) + Vec3 { highlight, highlight, highlight };
                c = mix (c, head, coverage (r - screwRadius, 1.0f));
            }

            c = mix (c, tickPaint, 0.88f * tickCoverage (p, 1.0f));

            std::uint8_t* px = out.pixel (x, y);
            px[0] = toByte (srgbFromLinear (c.x));
            px[1] = toByte (srgbFromLinear (c.y));
            px[2] = toByte (srgbFromLinear (c.z));
            px[3] = toByte (coverage (outlineDistance (p), 1.0f));
        }
    }
    return out;
}

Raster renderPanelNormalMap()
{
    Raster out (static_cast<int> (width), static_cast<int> (height), PixelLayout::rgb);
    for (int y = 0; y < out.height; ++y)
    {
        for (int x = 0; x < out.width; ++x)
        {
            const Vec3 n = surfaceNormal (pixelCentre (x, y));
            // Symmetric around 128 so that a flat face is exactly (128, 128, 255); y points down
            // the panel, as the lighting reads it.
            std::uint8_t* px = out.pixel (x, y);
            px[0] = static_cast<std::uint8_t> (128 + std::lround (127.0f * n.x));
            px[1] = static_cast<std::uint8_t> (128 + std::lround (127.0f * n.y));
            px[2] = static_cast<std::uint8_t> (128 + std::lround (127.0f * n.z));
        }
    }
    return out;
}

Raster renderLightResponse (LightSide side)
{
    Raster out (static_cast<int> (width), static_cast<int> (height), PixelLayout::rgba);
    const float windowBottom = windowY + windowH;

    for (int y = 0; y < out.height; ++y)
    {
        for (int x = 0; x < out.width; ++x)
        {
            const Vec2 p = pixelCentre (x, y);

            // Where along the window the light comes from.
            float across = 1.0f;
            if (side == LightSide::left)
                across = std::exp (-std::pow ((p.x - 420.0f) / 560.0f, 2.0f));
            else if (side == LightSide::right)
                across = std::exp (-std::pow ((p.x - 1380.0f) / 560.0f, 2.0f));
            else
                across = 0.8f + 0.2f * std::exp (-std::pow ((p.x - 900.0f) / 700.0f, 2.0f));

            // Light spilling out of the window onto the enamel below it.
            const float window = windowDistance (p);
            const float below = p.y - windowBottom;
            const float spill = std::exp (-std::max (below, 0.0f) / 150.0f) * smoothstep (-40.0f, 12.0f, below)
                * smoothstep (0.0f, 6.0f, window);

            // The chamfer and lip around the window face the light and catch it, the lower edge most.
            float rim = 0.0f;
            if (window > 0.0f && window < windowLipEnd + 2.0f)
            {
                const float onFrame = smoothstep (0.0f, 1.5f, window) * (1.0f - smoothstep (windowLipEnd - 1.0f, windowLipEnd + 2.0f, window));
                rim = onFrame * (0.3f + 0.7f * smoothstep (windowY, windowBottom, p.y));
            }

            // The upper half of every knob's bezel and well edge, turned towards the window.
            float bezel = 0.0f;
            for (const auto& knob : knobs)
            {
                const Vec2 d = p - knob.centre;
                const float r = length (d);
                const float ring = r / knob.radius * knobUnits;
                if (ring < 128.0f || ring > 168.0f)
                    continue;
                const float facing = std::max (0.0f, -d.y / std::max (r, 1e-3f));
                const float band = smoothstep (128.0f, 138.0f, ring) * (1.0f - smoothstep (150.0f, 168.0f, ring));
                bezel = std::max (bezel, band * facing * facing);
            }

            const float alpha = std::min (0.62f, across * (0.34f * spill + 0.55f * rim + 0.5f * bezel));

            std::uint8_t* px = out.pixel (x, y);
            px[0] = 255;
            px[1] = 214;
            px[2] = 158;
            px[3] = toByte (alpha * coverage (outlineDistance (p), 1.0f));
        }
    }
    return out;
}

} // namespace orvane::artwork
