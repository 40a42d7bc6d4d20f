#pragma once

#include "TarnPanel.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace orvane::dsp::panel
{

// The product's table of the panel: its size, the display window, the dials.
namespace table = products::tarn::panel;

// The hardware panel is designed in a space of panel units (table::width x table::height) and
// shown in the largest 5:3 rectangle of the workspace.
constexpr float designWidth = static_cast<float> (table::width);
constexpr float designHeight = static_cast<float> (table::height);

// The display window as proportions of the panel (x, y, width, height); the display's backdrop
// is cropped from the panel art at the same proportions.
constexpr std::array<float, 4> displayProportions { table::ofWidth (table::displayWindow.x), table::ofHeight (table::displayWindow.y),
                                                    table::ofWidth (table::displayWindow.w), table::ofHeight (table::displayWindow.h) };

// The same proportions of a rectangle of any size (a panel, or the panel art's pixels).
juce::Rectangle<float> displayWindowIn (float width, float height) noexcept;

// The largest 5:3 rectangle centred in bounds (empty for empty bounds).
juce::Rectangle<float> panelRectangle (juce::Rectangle<float> bounds) noexcept;

// A rectangle in panel units mapped onto the panel rectangle.
juce::Rectangle<float> toScreen (juce::Rectangle<float> panel, juce::Rectangle<float> panelUnits) noexcept;
juce::Point<float> pointToScreen (juce::Point<float> panelUnits, juce::Rectangle<float> panel) noexcept;

// Each of x, y, width and height taken to the nearest whole pixel, halves to even.
juce::Rectangle<int> wholePixels (juce::Rectangle<float>) noexcept;

// Where the workspace's children go on a panel rectangle.
struct PanelLayout
{
    juce::Rectangle<int> display;
    std::array<juce::Rectangle<int>, table::smallDials.size()> smallDials; // in the order of table::smallDials
    juce::Rectangle<int> selector;
    juce::Rectangle<int> mainDial;
    float dialSize = 0.0f; // side of a small dial's knob frame, unrounded
};

// Every dial, the main one first, as the table lists them.
using Dials = decltype (table::dials);

// The children placed from the table; the second places the dials' controls from the dials
// given instead of the table's.
PanelLayout layOutPanel (juce::Rectangle<float> panel) noexcept;
PanelLayout layOutPanel (juce::Rectangle<float> panel, const Dials& dials) noexcept;

// The spectrum inside the display's window, where a press sets the stereo-field control.
juce::Rectangle<float> spectrumArea (juce::Rectangle<float> panel) noexcept;

// The main dial's readout for the raw value of "tarn" (0 ... 1): "+90°", "0°", "-180°".
juce::String mainDialReadout (float rawValue);

} // namespace orvane::dsp::panel
