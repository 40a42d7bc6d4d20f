#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::dsp
{
class OrvanePluginProcessor;
} // namespace orvane::dsp

namespace tarn::test
{

// The fuzz targets' entry points, also replayed over the committed corpus by the normal tests.
// Each returns an empty string, or a description of the broken property.

// The bytes as a preset file (envelope, signature, preset JSON) and as bare preset JSON.
std::string fuzzPresetFile (const uint8_t* data, std::size_t size);

// The bytes as a host state blob, restored into the processor after a known baseline.
std::string fuzzPluginState (orvane::dsp::OrvanePluginProcessor& processor, const uint8_t* data, std::size_t size);

} // namespace tarn::test
