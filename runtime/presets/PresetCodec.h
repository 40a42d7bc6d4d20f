#pragma once

#include "OvnEnvelope.h"
#include "PresetDocument.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::dsp
{

// The preset JSON on one line, keys in a fixed order; empty when a parameter is not finite.
juce::String presetToJson (const PresetDocument& document);

// Parses and validates preset JSON. On failure status is 0, error says why and document keeps
// what was read until then.
PresetLoadResult presetFromJson (const juce::String& json, const std::string& expectedProductId);

// Writes an unsigned preset file; an existing file is replaced only once the new one is complete.
bool savePresetFile (const juce::File& file, const PresetDocument& document, juce::String& error);

// Reads, verifies and parses a preset file.
PresetLoadResult loadPresetFile (const juce::File& file, const std::string& expectedProductId);

// The same as loadPresetFile for the bytes of a whole file already in memory.
PresetLoadResult loadPresetData (const uint8_t* data, std::size_t size, const std::string& expectedProductId);

// Verifies an envelope the reader accepted and parses its payload.
PresetLoadResult decodePresetEnvelope (const OvnEnvelope& envelope, const std::string& expectedProductId);

juce::String envelopeErrorText (int code);
juce::String signatureStatusText (int status);

// Payload keys become attribute names of the plug-in state, so they must be names that the
// state's XML can hold and read back: an ASCII letter or '_', then letters, digits, '_', '-'
// or '.', at most maximumPayloadKeyLength characters.
constexpr int maximumPayloadKeyLength = 128;
bool isValidPayloadKey (const juce::String& key);

// A number read from text the way the framework reads one (its leading number, 0 when there is
// none), without the framework's integer overflow on absurdly long exponents.
double parseLeadingDouble (const juce::String& text);
// The same, but nothing when the text does not start with a number (after white space).
std::optional<double> parseLeadingNumber (const juce::String& text);

} // namespace orvane::dsp
