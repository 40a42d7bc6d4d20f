#pragma once

#include "ArtMath.h"
#include "Raster.h"

namespace orvane::artwork
{

// How one family of knobs looks.
struct KnobStyle
{
    Vec3 capColour; // linear albedo of the cap
    Vec3 pointerColour; // sRGB paint of the pointer line
    int knurlRidges;
    float pointerHalfWidth; // knob units (143 = nominal radius)
};

KnobStyle mainKnobStyle();
KnobStyle smallKnobStyle();
KnobStyle smallAccentKnobStyle();

// The light a strip is rendered under: the room alone (the base strip) or the room plus the
// display's glow arriving from a direction, measured in degrees clockwise from straight up.
struct KnobLighting
{
    bool glowing = false;
    float azimuthDegrees = 0.0f;
};

// A horizontal filmstrip of square frames; frame k shows the knob turned to
// (k / (frames - 1) - 0.5) * sweep degrees, clockwise from straight up.
Raster renderKnobStrip (const KnobStyle& style, KnobLighting lighting, int frames, int frameSize, float sweepDegrees);

} // namespace orvane::artwork
