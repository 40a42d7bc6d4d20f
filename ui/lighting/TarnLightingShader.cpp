/*
 * Builds the GLSL source of a fragment shader that relights the panel image in panel units, y
 * downwards, treating each pixel as knob cap, knob bezel or flat panel, with soft shadows cast by
 * the caps. The text is a raw string with @-placeholders that buildSource fills from the product's
 * panel table: one angle uniform per dial, the dial count, a generated knob() lookup and the panel
 * size. glslFloat formats the table's numbers, knobFunction writes the lookup and replace
 * substitutes each placeholder. tarnLightingShaderSource builds the text once and hands out a
 * pointer into it.
 */
#include "TarnLightingShader.h"

#include "TarnPanel.h"

#include <charconv>
#include <string>
#include <string_view>

namespace orvane::dsp::ui
{

namespace
{
namespace table = products::tarn::panel;

// A number as a GLSL float literal: the shortest decimal that reads back as the same double,
// with a fraction, so that the panel's numbers are written as they stand in the table.
std::string glslFloat (double value)
{
    // to_chars with no format writes the shortest decimal that reads back as the same double,
    // which fits well within 32 characters; only the range [digits, end) is used.
    char digits[32] {};
    const auto end = std::to_chars (digits, digits + sizeof (digits), value).ptr;
    std::string text (digits, end);
    // An integral value prints without a point, which GLSL would read as an int, so 143 becomes
    // 143.0; values such as 0.5 or 1e+20 are left as they are.
    if (text.find_first_of (".e") == std::string::npos)
        text += ".0";
    return text;
}

// The shader's knob table: centre, radius and the knob's angle uniform, main dial first.
std::string knobFunction()
{
    // Each dial except the last gets an if on its index, and the last gets an unconditional
    // return, so any index not matched earlier yields the last dial. With three dials the body
    // reads if (i == 0) ..., if (i == 1) ..., return vec4 (x, y, r, a2), where the fourth part
    // names the angle uniform rather than a number.
    std::string text = "vec4 knob (int i)\n{\n";
    for (size_t i = 0; i < table::dials.size(); ++i)
    {
        const auto& dial = table::dials[i];
        const auto last = i + 1 == table::dials.size();
        text += last ? "    return vec4 (" : "    if (i == " + std::to_string (i) + ") return vec4 (";
        text += glslFloat (dial.centreX) + ", " + glslFloat (dial.centreY) + ", " + glslFloat (dial.radius) + ", a" + std::to_string (i) + ");\n";
    }
    return text + "}";
}

void replace (std::string& text, std::string_view placeholder, const std::string& with)
{
    // The search resumes after the inserted text, so a replacement is never rescanned for its own
    // placeholder. Every occurrence is replaced, as @KNOB_COUNT@ appears in three loops.
    for (auto at = text.find (placeholder); at != std::string::npos; at = text.find (placeholder, at + with.size()))
        text.replace (at, placeholder.size(), with);
}

// Panel units, y downwards, with the knob table and the panel's size filled in from the
// product's table. Knobs are modelled at radius 143: cap to 133, bezel 136 ... 150, recess to
// 154. Only real uses of the words the framework rewrites for GLSL 3 may appear in this text.
std::string buildSource()
{
    // A pixel's distance to a knob centre is divided by that knob's radius and multiplied by 143,
    // so all knobs share one radius-143 model, and the knob with the smallest such rr is chosen.
    // Below 133 is the cap, textured and rotated by its angle uniform; within 7 of 143 is the
    // bezel; anything else is panel, darkened most at each knob's edge. Light indices 0 and 1 are
    // distant lights used only on knobs; 2 to 17 are lamps 0 to 15, where 8 to 15 reuse the eight
    // scene lights, reflected in y about 375.25 and at 0.55 of their power.
    std::string text = R"GLSL(
uniform vec4 bounds;
uniform vec4 l0;
uniform vec4 l1;
uniform vec4 l2;
uniform vec4 l3;
uniform vec4 l4;
uniform vec4 l5;
uniform vec4 l6;
uniform vec4 l7;
@KNOB_ANGLES@
uniform sampler2D panelTex;
uniform sampler2D albedoTex;
uniform sampler2D roughTex;
uniform sampler2D heightTex;
uniform sampler2D normalTex;

@KNOB_TABLE@

float knobTilt (vec4 k)
{
    if (k.z > 100.0) return 0.0;
    if (k.x < 200.0) return -0.0262;
    if (k.x < 450.0) return 0.0122;
    if (k.x < 700.0) return -0.0175;
    if (k.x < 1435.0) return 0.0209;
    return -0.0105;
}

float capHeight (vec2 q, vec4 k)
{
    float r = length (q - k.xy) / k.z * 143.0;
    float f = r / 133.0;
    return (47.0 + 2.5 * (1.0 - f * f) - 9.0 * smoothstep (119.0, 133.0, r)) * k.z / 143.0
           + (q.x - k.x) * tan (knobTilt (k));
}

vec2 materialUV (float slot, vec2 f)
{
    vec2 tile = vec2 (mod (slot, 4.0), floor (slot / 4.0));
    vec2 px = tile * 512.0 + 16.5 + clamp (f, 0.0, 1.0) * 479.0;
    return vec2 (px.x / 2048.0, 1.0 - px.y / 1024.0);
}

vec4 sceneLight (int i)
{
    if (i == 0) return l0;
    if (i == 1) return l1;
    if (i == 2) return l2;
    if (i == 3) return l3;
    if (i == 4) return l4;
    if (i == 5) return l5;
    if (i == 6) return l6;
    return l7;
}

// Lamps 8 ... 15 are the scene lights mirrored into the upper inset, dimmer.
vec4 lamp (int i)
{
    if (i < 8)
        return sceneLight (i);

    vec4 l = sceneLight (i - 8);
    l.y = 375.25 - (l.y - 375.25) * 0.445 / 0.345;
    l.z = l.z * 0.55;
    return l;
}

// Soft shadow of the knob caps between a point and a light; 1 is unshadowed.
float visibility (vec3 point, vec3 light)
{
    float penumbra = 2.0 + length (light.xy - point.xy) * 0.035;
    if (max (point.y, light.y) < 661.15 - penumbra)
        return 1.0;

    vec2 lo = min (point.xy, light.xy);
    vec2 hi = max (point.xy, light.xy);
    float result = 1.0;

    for (int i = 0; i < @KNOB_COUNT@; ++i)
    {
        vec4 k = knob (i);
        float reach = k.z * 133.0 / 143.0 + penumbra;
        if (k.x + reach < lo.x || k.x - reach > hi.x || k.y + reach < lo.y || k.y - reach > hi.y)
            continue;

        float slope = tan (knobTilt (k));
        float top = 48.0 * k.z / 143.0 + (point.x - k.x) * slope;
        if (point.z >= top)
            continue;

        float t = (top - point.z) / max (0.1, light.z - point.z - (light.x - point.x) * slope);
        if (t <= 0.0 || t >= 1.0)
            continue;

        vec2 q = point.xy + (light.xy - point.xy) * t;
        float edge = length (q - k.xy) - k.z * 133.0 / 143.0;
        float soft = 2.0 + length (q - point.xy) * 0.035;
        result *= smoothstep (-soft, soft, edge);
    }

    return result;
}

void main()
{
    vec2 uv = (pixelPos - bounds.xy) / bounds.zw;
    vec2 p = uv * vec2 (@PANEL_SIZE@);
    vec2 texuv = vec2 (uv.x, 1.0 - uv.y);

    // The panel texture holds premultiplied pixels: light the straight colour.
    vec4 panel = texture2D (panelTex, texuv);
    vec3 panelColour = panel.a > 0.0 ? clamp (panel.rgb / panel.a, 0.0, 1.0) : vec3 (0.0);

    vec3 normal = normalize (texture2D (normalTex, texuv).rgb * 2.0 - 1.0);
    vec3 albedo = pow (max (panelColour, vec3 (0.001)), vec3 (2.2));
    float relief = smoothstep (0.18, 0.55, length (normal.xy));
    vec3 rgb = albedo;
    float z = 0.0;
    float roughness = mix (0.52, 0.60, relief);
    bool onRotor = false;
    bool onBezel = false;

    int slot = 0;
    vec4 k = knob (0);
    float rr = length (p - k.xy) / k.z * 143.0;
    for (int i = 1; i < @KNOB_COUNT@; ++i)
    {
        vec4 candidate = knob (i);
        float r = length (p - candidate.xy) / candidate.z * 143.0;
        if (r < rr)
        {
            rr = r;
            slot = i;
            k = candidate;
        }
    }

    float aa = max (0.35, fwidth (rr) * 0.5);
    float coverage = 1.0;
    float recess = 1.0 - smoothstep (154.0 - aa, 154.0 + aa, rr);
    vec3 under = albedo * mix (1.0, 0.38, recess);
    float slotIndex = float (slot);

    if (rr < 133.0 + aa)
    {
        onRotor = true;
        coverage = 1.0 - smoothstep (133.0 - aa, 133.0 + aa, rr);
        z = capHeight (p, k);

        vec2 d = (p - k.xy) / (k.z / 143.0);
        float c = cos (k.w);
        float s = sin (k.w);
        vec2 local = vec2 (c * d.x + s * d.y, -s * d.x + c * d.y);
        vec2 face = local / 266.0 + 0.5;

        albedo = texture2D (albedoTex, materialUV (slotIndex, face)).rgb * vec3 (0.26, 0.30, 0.22);
        roughness = 0.27 + 0.16 * texture2D (roughTex, materialUV (slotIndex, face)).r;

        vec2 gradient = vec2 (capHeight (p + vec2 (0.3, 0.0), k) - capHeight (p - vec2 (0.3, 0.0), k),
                              capHeight (p + vec2 (0.0, 0.3), k) - capHeight (p - vec2 (0.0, 0.3), k)) / 0.6;
        float bumpScale = slot == 0 ? 0.50 : 0.30;
        vec2 bump = vec2 (texture2D (heightTex, materialUV (slotIndex, face + vec2 (0.002, 0.0))).r
                              - texture2D (heightTex, materialUV (slotIndex, face - vec2 (0.002, 0.0))).r,
                          texture2D (heightTex, materialUV (slotIndex, face + vec2 (0.0, 0.002))).r
                              - texture2D (heightTex, materialUV (slotIndex, face - vec2 (0.0, 0.002))).r) * bumpScale;
        gradient += vec2 (c * bump.x - s * bump.y, s * bump.x + c * bump.y);
        normal = normalize (vec3 (-gradient, 1.0));

        float mark = (1.0 - smoothstep (1.1, 2.1, abs (local.x))) * smoothstep (-111.0, -108.0, local.y)
                     * (1.0 - smoothstep (-82.0, -79.0, local.y));
        albedo = mix (albedo, vec3 (0.36, 0.36, 0.26), mark);
        rgb = albedo * 0.20;
    }
    else if (abs (rr - 143.0) < 7.0 + aa)
    {
        onBezel = true;
        coverage = 1.0 - smoothstep (7.0 - aa, 7.0 + aa, abs (rr - 143.0));
        float rim = clamp (rr - 143.0, -6.99, 6.99);
        float rise = sqrt (max (0.01, 49.0 - rim * rim));
        z = (10.0 + rise) * k.z / 143.0;
        vec2 outward = normalize (p - k.xy + 0.0001);
        normal = normalize (vec3 (outward * rim / rise, 1.0));
        albedo = vec3 (0.19, 0.18, 0.145);
        rgb = albedo * 0.20;
        roughness = 0.26;
    }
    else
    {
        rgb = under;
        for (int i = 0; i < @KNOB_COUNT@; ++i)
        {
            vec4 other = knob (i);
            float gap = (length (p - other.xy) - other.z) / 10.0;
            rgb *= 1.0 - 0.35 * exp (-gap * gap);
        }
    }

    bool onKnob = onRotor || onBezel;
    float room = slot >= 1 ? 1.0 - 0.20 * smoothstep (0.20, 0.94, abs (p.x - 900.0) / 900.0) : 1.0;
    if (onKnob)
        rgb *= room;

    // Surface frame: brushing runs around the knob. A tangent parallel to the normal has no
    // length left; any perpendicular then serves.
    vec2 radial = normalize (p - k.xy + 0.0001);
    vec3 tangent = vec3 (-radial.y, radial.x, 0.0);
    tangent = tangent - normal * dot (normal, tangent);
    float tangentLength = length (tangent);
    if (tangentLength > 0.00001)
        tangent = tangent / tangentLength;
    else
        tangent = normalize (abs (normal.x) < 0.9 ? cross (normal, vec3 (1.0, 0.0, 0.0)) : cross (normal, vec3 (0.0, 1.0, 0.0)));
    vec3 bitangent = cross (normal, tangent);
    float alphaT = onRotor ? 0.5 * roughness : roughness;
    float alphaB = onRotor ? 1.5 * roughness : roughness;
    float panelMean = (panelColour.r + panelColour.g + panelColour.b) / 3.0;
    vec3 point = vec3 (p, z + 0.7);

    for (int i = 0; i < 18; ++i)
    {
        if (i < 2 && ! onKnob)
            continue;

        vec3 position;
        vec3 colour;
        float power;
        float warmth = 0.0;
        bool isLamp = i >= 2;

        if (i == 0)
        {
            position = vec3 (-3500.0, -4817.0, 13400.0);
            power = 1.85 * room;
            colour = vec3 (1.0, 0.98, 0.91);
        }
        else if (i == 1)
        {
            position = vec3 (7300.0, -17.0, 11600.0);
            power = 0.60 * room;
            colour = vec3 (0.83, 0.92, 1.0);
        }
        else
        {
            vec4 l = lamp (i - 2);
            position = vec3 (l.xy, 150.0);
            power = l.z;
            warmth = l.w;
            colour = mix (vec3 (0.875, 0.812, 0.643), vec3 (1.0, 0.235, 0.075), warmth);
        }

        if (power < 0.00001)
            continue;

        vec3 v = position - point;
        float dist = length (v);
        vec3 L = v / dist;
        float nl = max (0.0, dot (normal, L));
        if (nl <= 0.0)
            continue;

        vec3 H = normalize (L + vec3 (0.0, 0.0, 1.0));
        float nh = max (0.0001, dot (normal, H));
        float ht = dot (H, tangent) / alphaT;
        float hb = dot (H, bitangent) / alphaB;
        float specular = exp (max (-50.0, -(ht * ht + hb * hb) / (nh * nh)))
                         / (12.56637 * alphaT * alphaB * sqrt (max (0.04, nl * normal.z)));

        float remote = dist / 20000.0;
        float attenuation = isLamp ? 36000.0 / (dist * dist + 400.0) : 1.0 / (1.0 + remote * remote);
        float shade = visibility (point, position);

        vec3 reflectance;
        float diffuse;
        float falloff = 1.0;
        float warmCatch = 1.0;
        if (isLamp)
        {
            reflectance = onRotor ? albedo * 16.0 + vec3 (0.30, 0.28, 0.23)
                        : (onBezel ? vec3 (2.5) : vec3 (0.008 + 1.15 * relief * clamp (panelMean / 0.25, 0.5, 1.5)));
            falloff = exp (-dot (v.xy, v.xy) / 90000.0);
            diffuse = onRotor ? 0.018 : (onBezel ? 0.035 : 0.065);
            if (onKnob)
                warmCatch = 1.0 + 0.22 * warmth;
        }
        else
        {
            reflectance = onRotor ? albedo * 3.0 : vec3 (onBezel ? 0.28 : 0.018);
            diffuse = onKnob ? 0.10 : 0.40;
        }

        rgb += power * attenuation * falloff * shade * nl * colour * (albedo * diffuse + specular * reflectance * warmCatch);
    }

    vec3 encoded;
    if (onKnob)
        encoded = mix (pow (max (under, 0.0), vec3 (1.0 / 2.2)),
                       pow ((1.15 * rgb) / (1.0 + 1.15 * rgb), vec3 (1.0 / 2.2)), coverage);
    else
        encoded = pow (max (rgb, 0.0), vec3 (1.0 / 2.2));

    gl_FragColor = vec4 (encoded * 0.97 * panel.a, panel.a) * pixelAlpha;
}
)GLSL";

    // One angle uniform per dial, a0, a1 and so on, matching the names knobFunction writes; the
    // final newline is dropped because the placeholder already ends its own line.
    std::string angles;
    for (size_t i = 0; i < table::dials.size(); ++i)
        angles += "uniform float a" + std::to_string (i) + ";\n";
    angles.pop_back();

    // No inserted text contains an @-placeholder, so the order of these four replacements does not
    // change the result.
    replace (text, "@KNOB_ANGLES@", angles);
    // It is substituted as a plain integer because it bounds int loops.
    replace (text, "@KNOB_COUNT@", std::to_string (table::dials.size()));
    replace (text, "@KNOB_TABLE@", knobFunction());
    // These become two float literals inside a vec2 constructor, which scales uv to panel units.
    replace (text, "@PANEL_SIZE@", glslFloat (table::width) + ", " + glslFloat (table::height));
    return text;
}
} // namespace

const char* tarnLightingShaderSource() noexcept
{
    // Built on the first call under C++'s thread-safe static initialisation; the string is not
    // changed afterwards, so the returned pointer stays valid for the rest of the program.
    static const std::string source = buildSource();
    return source.c_str();
}

} // namespace orvane::dsp::ui
