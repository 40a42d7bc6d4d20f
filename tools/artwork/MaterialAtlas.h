#pragma once

#include "Raster.h"

namespace orvane::artwork
{

// The knob-cap material atlases, 2048 x 1024: a 4 x 2 grid of 512-pixel tiles, one per knob
// (main dial first), each holding the turned cap face in its inner 479 pixels.
Raster renderAlbedoAtlas(); // RGB
Raster renderRoughnessAtlas(); // grey
Raster renderHeightAtlas(); // grey, 128 = the face's mean level

} // namespace orvane::artwork
