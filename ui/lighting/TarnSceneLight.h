#pragma once

#include <array>

namespace orvane::dsp::ui
{

// One moving light over the panel, in panel units (1800 x 1080, y downwards). The spectral
// display derives eight of them per frame; the lighting pass and the workspace read them.
struct TarnSceneLight
{
    float x = 0.0f;
    float y = 0.0f;
    float power = 0.0f; // 0 switches the light off
    float warmth = 0.0f; // 0 warm neutral ... 1 orange
};

using TarnSceneLights = std::array<TarnSceneLight, 8>;

} // namespace orvane::dsp::ui
