#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours of the editor's flat, plain style that the window, the header, the controls and the
// workspace's plain views share.
namespace orvane::dsp::editorPalette
{

constexpr juce::uint32 background = 0xff111316; // the editor without the hardware panel
constexpr juce::uint32 surface = 0xff242931; // buttons, boxes and plain view backgrounds
constexpr juce::uint32 text = 0xfff0f0f2;
constexpr juce::uint32 neutral = 0xff888890; // captions, status and secondary text
constexpr juce::uint32 violet = 0xff9b76c7; // a pressed button; the focus section's colour

} // namespace orvane::dsp::editorPalette
