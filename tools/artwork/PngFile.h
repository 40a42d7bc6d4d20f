#pragma once

#include "Raster.h"

#include <string>

namespace orvane::artwork
{

// Writes the raster as an 8-bit PNG of its layout's colour type. Returns an empty string on
// success, else what went wrong.
std::string writePng (const std::string& path, const Raster& raster);

} // namespace orvane::artwork
