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
//
// It also refuses any key or string holding U+0000 (escaped as \u0000): a juce::String ends
// there, so the text after it would be lost without a word, and keys differing only after it
// would collide or come out empty. Nothing this system writes contains one.
struct JsonReader
{
    static constexpr int maximumDepth = 32;
    static constexpr int maximumMembersPerContainer = 4096;

    enum class Refusal
    {
        none,
        invalid, // not one complete, valid JSON value within the bounds above
        nulCharacter // a key or string holds U+0000 (met before any other fault)
    };

    // False (and result untouched) for anything but one complete, valid JSON value without
    // U+0000 in its text; refusal, when given, says why (none on success).
    static bool parse (std::string_view utf8, juce::var& result, Refusal* refusal = nullptr);
};

} // namespace orvane::dsp
