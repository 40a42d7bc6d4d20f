#pragma once

#include "ArtMath.h"
#include "TarnPanel.h"

#include <array>

// Where things sit on the 1800 x 1080 panel, in panel units. The knob centres and radii are the
// ones the editor lays its dials out at and the lighting shader draws its caps at, so the wells
// painted here line up with both.
namespace orvane::artwork::panel
{

namespace product = dsp::products::tarn::panel;

constexpr float width = static_cast<float> (product::width);
constexpr float height = static_cast<float> (product::height);
constexpr float cornerRadius = 22.0f;

// The display window (x, y, w, h) and the chamfered frame around it.
constexpr float windowX = static_cast<float> (product::displayWindow.x), windowY = static_cast<float> (product::displayWindow.y);
constexpr float windowW = static_cast<float> (product::displayWindow.w), windowH = static_cast<float> (product::displayWindow.h);
constexpr float windowCorner = 12.0f;
constexpr float windowChamfer = 8.0f;
constexpr float windowLipEnd = 14.0f;

struct Knob
{
    Vec2 centre;
    float radius; // bezel centre line, the knob's nominal radius
    float sweepDegrees;
};

// The product's dials, the main one first.
constexpr std::array<Knob, product::dials.size()> knobs = [] {
    std::array<Knob, product::dials.size()> all {};

    for (std::size_t i = 0; i < all.size(); ++i)
    {
        const auto& dial = product::dials[i];
        all[i] = { { static_cast<float> (dial.centreX), static_cast<float> (dial.centreY) }, static_cast<float> (dial.radius), static_cast<float> (dial.sweepDegrees) };
    }

    return all;
}();

// A knob is modelled in units where its nominal radius is 143: cap to 133, bezel 136..150,
// well in the panel to 154.
constexpr float knobUnits = 143.0f;
inline float wellRadius (const Knob& k) { return k.radius * 154.0f / knobUnits; }
inline float wellChamfer (const Knob& k) { return k.radius > 100.0f ? 7.0f : 3.5f; }

constexpr std::array<Vec2, 4> screws { { { 38.0f, 36.0f }, { 1762.0f, 36.0f }, { 38.0f, 1044.0f }, { 1762.0f, 1044.0f } } };
constexpr float screwRadius = 11.0f;

// Distance from a point (relative to a screw's centre) to the middle line of its slot, which
// sits at a jaunty angle, as screws are never driven square.
inline float screwSlotDistance (Vec2 d) { return std::abs (d.x * 0.5f - d.y * 0.866f); }

// Height of the panel surface (arbitrary units, 0 = the enamel face): the raised outer edge, the
// window sunk behind a chamfer and a lip, the knob wells and the screw heads.
float surfaceHeight (Vec2 p);

// Unit surface normal from the height field, x right, y down, z towards the viewer.
Vec3 surfaceNormal (Vec2 p);

// Signed distance to the display window's opening (negative inside).
float windowDistance (Vec2 p);

// Signed distance to the panel's outline (negative inside).
float outlineDistance (Vec2 p);

} // namespace orvane::artwork::panel
