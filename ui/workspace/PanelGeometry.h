#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace orvane::dsp::panel
{

// The hardware panel is designed in a space of 1800 x 1080 panel units and shown in the largest
// 5:3 rectangle of the workspace.
constexpr float designWidth = 1800.0f;
constexpr float designHeight = 1080.0f;

// The five small dials, left to right as they sit on the panel, and their centres as fractions
// of the panel's width.
constexpr std::array<const char*, 5> smallDialIds { "body", "bodyFrequency", "bodyDecay", "outputTrim", "flavourAmount" };
constexpr std::array<float, 5> smallDialCentres { 0.12f, 0.2222f, 0.3239f, 0.7371333f, 0.85833335f };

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
    std::array<juce::Rectangle<int>, 5> smallDials; // in the order of smallDialIds
    juce::Rectangle<int> selector;
    juce::Rectangle<int> mainDial;
    float dialSize = 0.0f; // diameter of a small dial's knob, unrounded
};

PanelLayout layOutPanel (juce::Rectangle<float> panel) noexcept;

// The spectrum inside the display's window, where a press sets the stereo-field control.
juce::Rectangle<float> spectrumArea (juce::Rectangle<float> panel) noexcept;

// The main dial's readout for the raw value of "tarn" (0 ... 1): "+90°", "0°", "-180°".
juce::String mainDialReadout (float rawValue);

} // namespace orvane::dsp::panel
