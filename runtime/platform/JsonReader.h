#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

namespace orvane::dsp
{

// Parses JSON text from outside (preset files, privacy and hub files, session logs) into the
// same juce::var values that JUCE's own parser gives for the files this system writes: ints
// that fit 32 bits stay int, larger integers int64, numbers with a fraction or exponent double,
// objects keep their key order and a repeated key replaces the earlier value in place.
//
// Unlike JUCE's parser it never recurses on the input, stops at a fixed nesting depth and
// member count, decodes surrogate-pair escapes to one character and refuses lone surrogates
// and invalid UTF-8.
struct JsonReader
{
    static constexpr int maximumDepth = 32;
    static constexpr int maximumMembersPerContainer = 4096;

    // False (and result untouched) for anything but one complete, valid JSON value.
    static bool parse (std::string_view utf8, juce::var& result);
};

} // namespace orvane::dsp
