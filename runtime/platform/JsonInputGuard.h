#pragma once

#include <string>
#include <string_view>

namespace orvane::dsp
{

// JUCE's JSON parser recurses once per nesting level and accumulates integer parts and
// exponents without overflow checks, so text from outside is checked before it is parsed:
// bounded nesting, and no number whose integer part or exponent would overflow.
bool jsonTextIsSafeToParse (std::string_view text) noexcept;

} // namespace orvane::dsp

namespace orvane::dsp
{

// JUCE's parser decodes each half of a "\uD83E\uDD41" escape pair on its own and so produces
// invalid UTF-8 for characters outside the Basic Multilingual Plane (JUCE's writer emits such
// pairs). This replaces every well-formed high/low pair by the character's UTF-8 bytes and
// leaves all other text, lone halves included, as it is.
std::string joinEscapedSurrogatePairs (std::string_view json);

} // namespace orvane::dsp
