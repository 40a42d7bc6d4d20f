#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours of the hardware panel that more than one part of the editor draws with.
namespace orvane::dsp::panelPalette
{

// The ivory of the panel's engraved lettering and of the flavour selector's menu text.
constexpr juce::uint32 engraving = 0xffded6bd;

// The accent of each finish (0, 1, 2), which tints the dials and the panel's highlights.
constexpr juce::uint32 finishAccentColours[] = { 0xffe87868, 0xffd3a35d, 0xff83a9a0 };

} // namespace orvane::dsp::panelPalette
