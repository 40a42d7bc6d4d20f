#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace orvane::dsp
{

// Reads XML text from outside (a host's project) into a juce::ValueTree, as
// juce::ValueTree::fromXml would from JUCE's parser: elements become trees, attributes string
// properties in document order, text is dropped. "base64:" attributes are left out, since a
// state has none and JUCE would allocate whatever size one declares.
//
// The parser is expat, never recursing on the input: a document type declaration (and with
// it every entity declaration) is refused, only the predefined entities and well-formed
// character references are read, and nesting, element and attribute counts are bounded.
// JUCE's writer puts control characters that XML 1.0 forbids even as references ("&#1;") into
// attribute values; such references read as U+FFFD, so a state holding one still loads.
struct XmlTreeReader
{
    static constexpr int maximumDepth = 16;
    static constexpr int maximumElements = 4096;
    static constexpr int maximumAttributesPerElement = 4096; // as many payload keys as a preset may carry

    // False (tree untouched) for text that is not well-formed, has a DTD or breaks a bound.
    static bool read (const char* text, std::size_t length, juce::ValueTree& tree);
};

} // namespace orvane::dsp
