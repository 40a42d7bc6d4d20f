#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvane::dsp
{

// One preset's content. Strings are UTF-8; parameter values are in natural units.
struct PresetDocument
{
    int32_t schemaVersion = 1;
    std::string documentType = "preset";
    std::string productId;
    std::string productVersion;
    std::string presetName;
    std::string author = "Orvane DSP";
    std::vector<std::string> tags;
    std::map<std::string, float> parameters;
    std::map<std::string, std::string> payload;

    bool operator== (const PresetDocument&) const = default;
};

// The outcome of reading a preset file or preset JSON. status is 1 when document was loaded.
struct PresetLoadResult
{
    int status = 0;
    juce::String error;
    juce::String signatureStatus;
    PresetDocument document;
};

} // namespace orvane::dsp
