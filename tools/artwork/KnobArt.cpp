/*
 * Renders knob filmstrips. Each pixel's centre is mapped to knob units and shaded by one
 * KnobShader per strip. The shader composites from back to front: the cast shadow and optional
 * glow halo, the dark mounting floor, the lit bezel ring, then the domed, knurled cap with its
 * turning pointer line. It works in premultiplied linear colour. The strip loop then
 * unpremultiplies, tone maps and writes sRGB bytes. The shader takes a style, the lighting and the
 * width of one pixel in knob units, which sets edge antialiasing and how deep the knurl may be
 * drawn.
 */
#include "KnobArt.h"

#include "TarnPanel.h"

namespace orvane::artwork
{
namespace
{
// Knob geometry in knob units: the nominal radius 143 sits at the panel table's share of the
// frame size, the share the editor sizes its dials' frames by.
constexpr float knobUnits = 143.0f;
constexpr float frameShare = static_cast<float> (dsp::products::tarn::panel::knobRadiusInFrame);
constexpr float capEdge = 133.0f;
constexpr float bezelInner = 136.0f;
constexpr float bezelOuter = 150.0f;
constexpr float pointerInner = 58.0f;
constexpr float pointerOuter = 113.0f;
constexpr float reach = 168.0f; // nothing of a knob's shadow or glow lies further out (the frame edge is at 172)

struct Light
{
    Vec3 direction;
    Vec3 colour;
};

const Light keyLight { normalise ({ -0.5f, -0.62f, 0.6f }), { 1.0f, 0.96f, 0.88f } };
const Light fillLight { normalise ({ 0.75f, -0.15f, 0.64f }), { 0.24f, 0.27f, 0.30f } };
const Vec3 glowColour { 1.0f, 0.74f, 0.46f };

// Derivative of smoothstep over x, 6t(1 - t) / (edge1 - edge0), and 0 outside the open interval.
// At the middle of 119..133, t = 0.5 and the slope is 6 * 0.25 / 14 ≈ 0.107.
float smoothstepSlope (float edge0, float edge1, float x)
{
    const float t = (x - edge0) / (edge1 - edge0);
    if (t <= 0.0f || t >= 1.0f)
        return 0.0f;
    return 6.0f * t * (1.0f - t) / (edge1 - edge0);
}

// Ward's anisotropic highlight for one light; tangent and bitangent span the surface.
float wardHighlight (Vec3 n, Vec3 t, Vec3 b, Vec3 l, float alphaT, float alphaB)
{
    const float nl = dot (n, l);
    if (nl <= 0.0f)
        return 0.0f;
    // The half vector assumes the viewer looks straight down +z.
    const Vec3 h = normalise (l + Vec3 { 0.0f, 0.0f, 1.0f });
    const float nh = std::max (dot (n, h), 1e-4f);
    const float ht = dot (h, t) / alphaT, hb = dot (h, b) / alphaB;
    // The exponent is floored at -50 and the denominator at 0.04 below, so grazing normals give no
    // huge or vanishing terms.
    const float e = std::max (-50.0f, -(ht * ht + hb * hb) / (nh * nh));
    return nl * std::exp (e) / (4.0f * pi * alphaT * alphaB * std::sqrt (std::max (nl * n.z, 0.04f)));
}

float blinnHighlight (Vec3 n, Vec3 l, float exponent)
{
    const float nl = dot (n, l);
    if (nl <= 0.0f)
        return 0.0f;
    const Vec3 h = normalise (l + Vec3 { 0.0f, 0.0f, 1.0f });
    // (exponent + 8) / (8 pi) normalises the lobe's energy; for exponent 48 it is 56 / (8 pi) ≈
    // 2.23.
    return nl * std::pow (std::max (dot (n, h), 0.0f), exponent) * (exponent + 8.0f) / (8.0f * pi);
}

Vec3 cross (Vec3 a, Vec3 b) { return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x }; }

struct Lights
{
    Light list[3];
    int count;
};

Lights lightsFor (KnobLighting lighting)
{
    // Key and fill are always present; the third slot is filled only when glowing.
    Lights lights { { keyLight, fillLight, {} }, 2 };
    if (lighting.glowing)
    {
        const float a = lighting.azimuthDegrees * pi / 180.0f;
        // Azimuth 0 puts the glow straight up the image (negative y), and 90 to the right. The
        // 0.82 / 0.57 split raises it about 35 degrees above the panel.
        lights.list[2] = { normalise ({ 0.82f * std::sin (a), -0.82f * std::cos (a), 0.57f }), glowColour * 1.2f };
        lights.count = 3;
    }
    return lights;
}

class KnobShader
{
public:
    KnobShader (const KnobStyle& s, KnobLighting l, float pixel)
        : style (s), lighting (l), lights (lightsFor (l)), pixelWidth (pixel),
          pointerPaint (linearFromSrgb (s.pointerColour))
    {
        const float a = l.azimuthDegrees * pi / 180.0f;
        // A 2D unit vector towards the glow in image coordinates (y down), used by the halo.
        glowDirection = { std::sin (a), -std::cos (a) };
        // Fine ridges would alias into moire where a pixel spans most of one.
        const float ridgePixels = 2.0f * pi * 126.0f / static_cast<float> (s.knurlRidges) / pixel;
        // Ridge spacing in pixels at radius 126, e.g. 72 ridges at one unit per pixel gives 2 pi
        // 126 / 72 ≈ 11 pixels and full depth 0.55. Below 2.5 pixels the depth is 0, and cap skips
        // the knurl entirely.
        knurlDepth = 0.55f * smoothstep (2.5f, 5.0f, ridgePixels);
    }

    // Premultiplied linear colour of the knob at d (knob units from the centre) turned by angle.
    Rgba shade (Vec2 d, float angle, float sinA, float cosA) const
    {
        const float r = length (d);
        // Outside reach the pixel is left unshaded, so the loop's per-pixel cost is spent only
        // near the knob.
        if (r > reach)
            return {};

        // At the exact centre the direction is undefined, so it falls back to straight up rather
        // than dividing by zero.
        const Vec2 radial = r > 1e-4f ? d * (1.0f / r) : Vec2 { 0.0f, -1.0f };
        Rgba result = surround (d, r, radial);

        // The dark floor of the mounting shows in the gap between cap and bezel.
        const float body = coverage (r - bezelOuter, pixelWidth);
        // Past the bezel's outer edge nothing but the surround is drawn.
        if (body <= 0.0f)
            return result;
        result = over (solid (Vec3 { 0.010f, 0.012f, 0.010f }, body), result);

        // The bezel ring is the smaller of the coverages of its two edges, 136 and 150, so both
        // edges are antialiased.
        const float bezelCover = std::min (coverage (r - bezelOuter, pixelWidth), coverage (bezelInner - r, pixelWidth));
        if (bezelCover > 0.0f)
            result = over (solid (bezel (r, radial), bezelCover), result);

        // The cap goes on last so it covers the floor and bezel wherever they overlap.
        const float capCover = coverage (r - capEdge, pixelWidth);
        if (capCover > 0.0f)
            result = over (solid (cap (d, r, radial, angle, sinA, cosA), capCover), result);
        return result;
    }

private:
    // The shadow the knob throws on the panel and, when glowing, the light around it.
    Rgba surround (Vec2 d, float r, Vec2 radial) const
    {
        // The shadow's centre is shifted 3 right and 6 down, away from the upper-left key light.
        // It reaches at most 0.55 opacity and fades out between 136 and 160 from that centre.
        const float shadowDistance = length (d - Vec2 { 3.0f, 6.0f });
        Rgba result = solid (Vec3 { 0.004f, 0.006f, 0.005f }, 0.55f * (1.0f - smoothstep (136.0f, 160.0f, shadowDistance)));
        if (lighting.glowing)
        {
            const float facing = 0.3f + 0.7f * std::max (0.0f, dot (radial, glowDirection));
            // The halo is a ring rising over 146..151 and falling over 151..164. Its facing term
            // runs from 0.3 on the far side to 1 on the side towards the glow and is squared.
            const float halo = 0.42f * facing * facing * smoothstep (146.0f, 151.0f, r) * (1.0f - smoothstep (151.0f, 164.0f, r));
            result = over (solid (glowColour, halo), result);
        }
        return result;
    }

    Vec3 lit (Vec3 albedo, Vec3 n, float gloss, const auto& highlight) const
    {
        // The ambient term is 0.05, plus up to 0.05 more for normals tilted up the image (negative
        // y).
        Vec3 c = albedo * (0.05f + 0.05f * std::max (0.0f, -n.y));
        for (int i = 0; i < lights.count; ++i)
        {
            const Light& light = lights.list[i];
            const float diffuse = std::max (0.0f, dot (n, light.direction));
            c = c + (albedo * diffuse + Vec3 { 1.0f, 1.0f, 1.0f } * (gloss * highlight (light.direction))) * light.colour;
        }
        return c;
    }

    Vec3 bezel (float r, Vec2 radial) const
    {
        // The bezel profile is a half circle of radius 7 about r = 143; the clamp keeps rise above
        // zero. At r = 146, rim is 3, rise is √40 ≈ 6.3 and slope ≈ 0.47, so the normal leans
        // outwards.
        const float rim = std::clamp (r - 143.0f, -6.99f, 6.99f);
        const float rise = std::sqrt (std::max (0.01f, 49.0f - rim * rim));
        const float slope = rim / rise;
        const Vec3 n = normalise ({ radial.x * slope, radial.y * slope, 1.0f });
        return lit (Vec3 { 0.085f, 0.082f, 0.068f }, n, 0.16f, [&] (Vec3 l) { return blinnHighlight (n, l, 48.0f); });
    }

    Vec3 cap (Vec2 d, float r, Vec2 radial, float angle, float sinA, float cosA) const
    {
        // Domed top falling into a bevel at the edge, knurled on the bevel.
        float radialSlope = -5.0f * r / (capEdge * capEdge) - 9.0f * smoothstepSlope (119.0f, capEdge, r);
        float tangentialSlope = 0.0f;
        if (r > 115.0f && knurlDepth > 0.0f)
        {
            // The angle is measured clockwise from up and less the knob's turn, so the ridges
            // rotate with the cap.
            const float around = std::atan2 (d.x, -d.y) - angle;
            const float band = smoothstep (117.0f, 121.0f, r) * (1.0f - smoothstep (131.0f, capEdge, r));
            const float ridges = static_cast<float> (style.knurlRidges);
            // The knurl height is depth * band * cos(ridges * around); differentiating along the
            // arc divides by r and gives this -ridges * sin / r term.
            tangentialSlope = -knurlDepth * band * ridges * std::sin (ridges * around) / r;
        }
        const Vec2 tangent2 { -radial.y, radial.x };
        const Vec2 gradient = radial * radialSlope + tangent2 * tangentialSlope;
        const Vec3 n = normalise ({ -gradient.x, -gradient.y, 1.0f });

        // The screen tangent is projected into the surface plane, and b completes the frame, so
        // the brushed highlight follows the tilted face.
        Vec3 t = normalise (Vec3 { tangent2.x, tangent2.y, 0.0f } - n * (tangent2.x * n.x + tangent2.y * n.y));
        Vec3 b = cross (n, t);
        // Circular brushing: tight across the grooves, long along the radius.
        Vec3 c = lit (style.capColour, n, 0.11f, [&] (Vec3 l) { return wardHighlight (n, t, b, l, 0.09f, 0.38f); });

        // The pointer line, painted into the face and turning with it.
        const Vec2 local { cosA * d.x + sinA * d.y, -sinA * d.x + cosA * d.y };
        // local rotates d back by the knob's angle, so the pointer is always tested as a capsule
        // from 58 to 113 units straight up the unturned face.
        const float pointerDistance = capsuleDistance (local, { 0.0f, -pointerInner }, { 0.0f, -pointerOuter }, style.pointerHalfWidth);
        const float paint = coverage (pointerDistance, pixelWidth);
        if (paint > 0.0f)
        {
            Vec3 p = lit (pointerPaint, n, 0.05f, [&] (Vec3 l) { return blinnHighlight (n, l, 24.0f); });
            if (lighting.glowing)
                p = p + glowColour * 0.5f;
            c = mix (c, p, paint);
        }
        if (lighting.glowing)
        {
            // The lit pointer blooms softly into the face around it.
            const float spread = std::max (pointerDistance, 0.0f) / 10.0f;
            // The bloom is 0.10 over the pointer itself and falls off as a Gaussian of distance in
            // steps of 10 units.
            c = c + glowColour * (0.10f * std::exp (-spread * spread));
        }
        return c;
    }

    const KnobStyle& style;
    KnobLighting lighting;
    Lights lights;
    float pixelWidth;
    Vec3 pointerPaint;
    Vec2 glowDirection;
    float knurlDepth = 0.0f;
};

float toneMap (float x)
{
    // Extended Reinhard: keeps the darks, rolls highlights off to white at 1.6.
    x = std::max (x, 0.0f);
    // 1.6 maps exactly to 1; small values pass almost unchanged, e.g. 0.1 gives ≈ 0.095.
    return x * (1.0f + x / (1.6f * 1.6f)) / (1.0f + x);
}
} // namespace

KnobStyle mainKnobStyle()
{
    // Fields are cap albedo, pointer sRGB paint, ridge count and pointer half-width. The main knob
    // has 72 ridges and a narrower pointer than the small ones.
    return { { 0.050f, 0.052f, 0.046f }, { 0.93f, 0.89f, 0.77f }, 72, 4.5f };
}

KnobStyle smallKnobStyle()
{
    return { { 0.046f, 0.050f, 0.043f }, { 0.93f, 0.89f, 0.77f }, 48, 6.0f };
}

KnobStyle smallAccentKnobStyle()
{
    // Identical to the small style except for its warmer pointer paint.
    return { { 0.046f, 0.050f, 0.043f }, { 0.96f, 0.62f, 0.54f }, 48, 6.0f };
}

Raster renderKnobStrip (const KnobStyle& style, KnobLighting lighting, int frames, int frameSize, float sweepDegrees)
{
    Raster out (frames * frameSize, frameSize, PixelLayout::rgba);
    // frameShare × frameSize pixels span the 143-unit nominal radius, which gives the width of one
    // pixel in knob units.
    const float unitsPerPixel = knobUnits / (frameShare * static_cast<float> (frameSize));
    const KnobShader shader (style, lighting, unitsPerPixel);
    const float half = static_cast<float> (frameSize) * 0.5f;

    for (int frame = 0; frame < frames; ++frame)
    {
        // A single frame is drawn at the middle of the sweep (angle 0), which also avoids dividing
        // by zero.
        const float position = frames > 1 ? static_cast<float> (frame) / static_cast<float> (frames - 1) : 0.5f;
        // Position 0..1 maps to -sweep/2..+sweep/2; with sweep 270 and three frames the angles are
        // -135, 0 and 135 degrees.
        const float angle = (position - 0.5f) * sweepDegrees * pi / 180.0f;
        const float sinA = std::sin (angle), cosA = std::cos (angle);

        for (int y = 0; y < frameSize; ++y)
        {
            for (int x = 0; x < frameSize; ++x)
            {
                // Samples at pixel centres, so the knob's centre falls exactly at the frame's
                // middle.
                const Vec2 d { (static_cast<float> (x) + 0.5f - half) * unitsPerPixel,
                               (static_cast<float> (y) + 0.5f - half) * unitsPerPixel };
                const Rgba c = shader.shade (d, angle, sinA, cosA);
                std::uint8_t* px = out.pixel (frame * frameSize + x, y);
                const std::uint8_t alpha = toByte (c.alpha);
                // Zero-alpha pixels are written as all zeros, which also keeps the division below
                // away from alpha 0.
                if (alpha == 0)
                {
                    px[0] = px[1] = px[2] = px[3] = 0;
                    continue;
                }
                // The colour is unpremultiplied before tone mapping; the alpha byte is stored
                // straight.
                const Vec3 straight = c.colour * (1.0f / c.alpha);
                px[0] = toByte (srgbFromLinear (toneMap (straight.x)));
                px[1] = toByte (srgbFromLinear (toneMap (straight.y)));
                px[2] = toByte (srgbFromLinear (toneMap (straight.z)));
                px[3] = alpha;
            }
        }
    }
    return out;
}

} // namespace orvane::artwork
