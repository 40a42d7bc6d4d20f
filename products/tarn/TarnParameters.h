#pragma once

#include "ProductRecords.h"

#include <vector>

namespace orvane::dsp::products::tarn
{

// Tarn's parameters, in their fixed order. Part of the DSP (the engine is built from them), so
// the DSP builds and tests without the product module and its theme.
std::vector<ParameterDescriptor> describeTarnParameters();

} // namespace orvane::dsp::products::tarn
