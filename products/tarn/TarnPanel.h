#pragma once

#include <array>
#include <string_view>

// The hardware panel, written once: its size, the display window, the dials with the parameters
// they show, the flavour selector and the spectrum the display draws, in panel units (1800 x 1080,
// y downwards). The artwork generator paints from it, the workspace lays its children out on it,
// the spectral display draws its window from it and the lighting shader's knob table is made
// from it. Standard C++ only.
namespace orvane::dsp::products::tarn::panel
{

inline constexpr float width = 1800.0f;
inline constexpr float height = 1080.0f;

struct Area
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;

    constexpr float right() const noexcept { return x + w; }
    constexpr float bottom() const noexcept { return y + h; }
};

// The display's window: the opening in the panel the spectral display fills.
inline constexpr Area displayWindow { 76.0f, 70.0f, 1648.0f, 550.0f };

struct Dial
{
    std::string_view parameterId;
    float centreX = 0.0f, centreY = 0.0f;
    float radius = 0.0f; // the knob's nominal radius, the centre line of its bezel
    float sweepDegrees = 0.0f; // the pointer's travel from the minimum to the maximum
};

inline constexpr Dial mainDial { "tarn", 900.0f, 783.0f, 131.0f, 240.0f };

// The five small dials, left to right as they sit on the panel.
inline constexpr std::array<Dial, 5> smallDials { {
    { "body", 216.0f, 847.8f, 78.3f, 270.0f },
    { "bodyFrequency", 399.96f, 847.8f, 78.3f, 270.0f },
    { "bodyDecay", 583.02f, 847.8f, 78.3f, 270.0f },
    { "outputTrim", 1326.84f, 847.8f, 78.3f, 270.0f },
    { "flavourAmount", 1545.0f, 847.8f, 78.3f, 270.0f },
} };

// Every dial, the main one first.
inline constexpr std::array<Dial, 6> dials { { mainDial, smallDials[0], smallDials[1], smallDials[2], smallDials[3],
                                               smallDials[4] } };

} // namespace orvane::dsp::products::tarn::panel
