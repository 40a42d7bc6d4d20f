#pragma once

#include <array>

// The hardware panel, written once: its size, the display window, the spectrum inside it, the
// flavour selector and the dials with the parameters they show, in panel units (1800 x 1080,
// y downwards). The artwork generator paints from it, the workspace lays its children out on it,
// the spectral display draws its window from it and the lighting shader's knob table is made
// from it. Standard C++ only.
//
// The values are doubles holding the decimal numbers as written, so that a proportion of the
// panel taken in double and rounded once to float is the float nearest the exact proportion
// (399.96 / 1800 is 0.2222f; with 399.96f it would be a step below).
namespace orvane::dsp::products::tarn::panel
{

inline constexpr double width = 1800.0;
inline constexpr double height = 1080.0;

struct Area
{
    double x = 0.0, y = 0.0, w = 0.0, h = 0.0;

    constexpr double right() const noexcept { return x + w; }
    constexpr double bottom() const noexcept { return y + h; }
};

// The display's window: the opening in the panel the spectral display fills.
inline constexpr Area displayWindow { 76.0, 70.0, 1648.0, 550.0 };

// The spectrum inside the display's window, where a press sets the stereo-field control. Its left
// edge is a hair inside 130 so that its proportion rounds to the float below 130 / 1800: at 1440
// pixels wide the press area then takes in pixel 104.
inline constexpr Area spectrum { 129.99999, 212.0, 1538.0, 326.0 };

// The flavour selector.
inline constexpr Area selector { 1134.0, 664.2, 549.0, 62.64 };

struct Dial
{
    const char* parameterId = "";
    double centreX = 0.0, centreY = 0.0;
    double radius = 0.0; // the knob's nominal radius, the centre line of its bezel
    double sweepDegrees = 0.0; // the pointer's travel from the minimum to the maximum
};

inline constexpr Dial mainDial { "tarn", 900.0, 783.0, 131.0, 240.0 };

// The five small dials, left to right as they sit on the panel.
inline constexpr std::array<Dial, 5> smallDials { {
    { "body", 216.0, 847.8, 78.3, 270.0 },
    { "bodyFrequency", 399.96, 847.8, 78.3, 270.0 },
    { "bodyDecay", 583.02, 847.8, 78.3, 270.0 },
    { "outputTrim", 1326.84, 847.8, 78.3, 270.0 },
    { "flavourAmount", 1545.0, 847.8, 78.3, 270.0 },
} };

// A knob's nominal radius as a share of the side of the filmstrip frame it is drawn in: the
// artwork renders the knob strips at it and the editor sizes the dials' frames by it.
inline constexpr double knobRadiusInFrame = 0.4140625;

// The editor's controls over the dials: boxes around the knobs that take presses and drags.
// Each is placed from its dial, so moving a dial here moves its control with it.

// The main dial's box: a square with sides of `side` (scaled with the panel's width), no taller
// than `maxSide` (scaled with its height), centred `rise` above the dial's centre.
struct MainDialBox
{
    double side = 0.0, maxSide = 0.0, rise = 0.0;
};

inline constexpr MainDialBox mainDialBox { 317.343384, 367.2, 0.108 };

// A small dial's box: w x h, centred across the dial, its top `topPixels` screen pixels above
// the knob's frame and at least `minHeightPixels` tall, leaving room for the value under the knob.
struct SmallDialBox
{
    double w = 0.0, h = 0.0;
    double topPixels = 0.0, minHeightPixels = 0.0;
};

inline constexpr SmallDialBox smallDialBox { 234.0, 313.2, 4.0, 86.0 };

// The flavour selector's box is at least this many screen pixels tall.
inline constexpr double selectorMinHeightPixels = 28.0;

// Every dial, the main one first.
inline constexpr std::array<Dial, 6> dials { { mainDial, smallDials[0], smallDials[1], smallDials[2], smallDials[3],
                                               smallDials[4] } };

// A length in panel units as a proportion of the panel's width or height, rounded once to float.
constexpr float ofWidth (double units) noexcept
{
    return static_cast<float> (units / width);
}

constexpr float ofHeight (double units) noexcept
{
    return static_cast<float> (units / height);
}

} // namespace orvane::dsp::products::tarn::panel
