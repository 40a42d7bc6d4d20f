#pragma once

#include "Raster.h"

#include <string>

namespace orvane::artwork
{

// The 940 x 180 RGBA wordmark: the product name set in the given TrueType font, widely
// tracked, in a bone-to-brass gradient on a transparent ground. Fills error and returns an
// empty raster when the font cannot be used.
Raster renderWordmark (const std::string& fontPath, std::string& error);

} // namespace orvane::artwork
