#pragma once

#include "Raster.h"

namespace orvane::artwork
{

// The 1800 x 1080 panel images: the painted chassis (RGBA, alpha = coverage), its normal map
// (RGB, flat = 128,128,255) and the three light responses the software glow lays over it.
Raster renderPanelBackground();
Raster renderPanelNormalMap();

enum class LightSide
{
    even,
    left,
    right
};

Raster renderLightResponse (LightSide side);

} // namespace orvane::artwork
