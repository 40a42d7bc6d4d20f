#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace orvane::dsp
{

// The runtime's std::strings hold UTF-8; this is how they become juce::Strings.
inline juce::String fromUtf8 (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

} // namespace orvane::dsp
