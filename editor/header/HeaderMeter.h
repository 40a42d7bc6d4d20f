#pragma once

#include <juce_core/juce_core.h>

namespace orvane::dsp
{

// What the header's trim and meter block shows, for themes without the hardware panel.
struct HeaderMeter
{
    static constexpr int segmentCount = 20;

    // How much of one segment (0..segmentCount-1) is lit at a level: 0 dark, 1 fully lit, in
    // between when the level falls inside the segment. Levels outside 0..1 are clamped.
    static float segmentFill (float level, int segment) noexcept;

    // The trim value as "0.00 dB": two decimals below 10 dB in magnitude, one from there on; a
    // value that would read as a signed zero reads 0.00 dB.
    static juce::String trimText (double decibels);
};

} // namespace orvane::dsp
