#pragma once

#include <string_view>

namespace orvane::dsp
{

// JUCE's JSON parser recurses once per nesting level and accumulates integer parts and
// exponents without overflow checks, so text from outside is checked before it is parsed:
// bounded nesting, and no number whose integer part or exponent would overflow.
bool jsonTextIsSafeToParse (std::string_view text) noexcept;

} // namespace orvane::dsp
