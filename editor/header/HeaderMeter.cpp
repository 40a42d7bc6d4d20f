#include "HeaderMeter.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp
{

float HeaderMeter::segmentFill (float level, int segment) noexcept
{
    // Upper bound first, so a NaN level reads as full rather than passing through.
    const auto lit = std::max (std::min (1.0f, level), 0.0f) * static_cast<float> (segmentCount);
    return std::clamp (lit - static_cast<float> (segment), 0.0f, 1.0f);
}

juce::String HeaderMeter::trimText (double decibels)
{
    const auto value = std::abs (decibels) < 0.005 ? 0.0 : decibels;
    return juce::String (value, std::abs (value) < 10.0 ? 2 : 1) + " dB";
}

} // namespace orvane::dsp
