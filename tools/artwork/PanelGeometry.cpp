/*
 * Gives signed distances to the display window and the panel outline. It also builds a height
 * field by summing the edge roll-off, the window's chamfer and lip, each knob well and each screw
 * head. surfaceNormal takes the height's slope by central differences and builds the normal from
 * it, so every feature's shading follows from surfaceHeight alone.
 */
#include "PanelGeometry.h"

namespace orvane::artwork::panel
{

float windowDistance (Vec2 p)
{
    return roundedRectDistance (p, windowX, windowY, windowW, windowH, windowCorner);
}

float outlineDistance (Vec2 p)
{
    return roundedRectDistance (p, 0.0f, 0.0f, width, height, cornerRadius);
}

float surfaceHeight (Vec2 p)
{
    // The outer edge rolls off over its last few units.
    const float inset = -outlineDistance (p);
    // The outline drops 2 units at the edge and is flat from 7 units inward.
    float h = -2.0f * (1.0f - smoothstep (0.0f, 7.0f, inset));

    // The window glass sits 6 deep behind a chamfer, ringed by a low raised lip.
    const float w = windowDistance (p);
    if (w < windowLipEnd)
    {
        h += -6.0f * (1.0f - smoothstep (0.0f, windowChamfer, w));
        if (w > windowChamfer)
        {
            // The lip is a sin² bump 1.2 high between the chamfer's end at 8 and 14, peaking at
            // 11.
            const float s = std::sin (pi * (w - windowChamfer) / (windowLipEnd - windowChamfer));
            h += 1.2f * s * s;
        }
    }

    for (const auto& knob : knobs)
    {
        const float r = length (p - knob.centre);
        const float well = wellRadius (knob);
        if (r < well + wellChamfer (knob))
            h += -5.0f * (1.0f - smoothstep (well, well + wellChamfer (knob), r));
    }

    for (const auto& screw : screws)
    {
        const Vec2 d = p - screw;
        const float r = length (d);
        if (r < screwRadius + 1.0f)
        {
            const float dome = 1.0f - (r / screwRadius) * (r / screwRadius);
            h += 2.5f * std::sqrt (std::max (dome, 0.0f)) * smoothstep (screwRadius + 1.0f, screwRadius - 0.5f, r);
            // The slot is cut 1.6 deep along its line and only within 9 units of the centre.
            h -= 1.6f * (1.0f - smoothstep (1.4f, 2.4f, screwSlotDistance (d))) * (1.0f - smoothstep (7.5f, 9.0f, r));
        }
    }
    return h;
}

Vec3 surfaceNormal (Vec2 p)
{
    // A half-unit step each way makes each difference span one pixel.
    constexpr float step = 0.5f;
    const float hx = (surfaceHeight ({ p.x + step, p.y }) - surfaceHeight ({ p.x - step, p.y })) / (2.0f * step);
    const float hy = (surfaceHeight ({ p.x, p.y + step }) - surfaceHeight ({ p.x, p.y - step })) / (2.0f * step);
    return normalise ({ -hx, -hy, 1.0f });
}

} // namespace orvane::artwork::panel
