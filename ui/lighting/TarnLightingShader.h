#pragma once

namespace orvane::dsp::ui
{

// Fragment program of the live lighting pass, in GLSL 1.10 style without a version line (the
// framework rewrites it for newer contexts). The framework supplies pixelPos and pixelAlpha.
const char* tarnLightingShaderSource() noexcept;

} // namespace orvane::dsp::ui
