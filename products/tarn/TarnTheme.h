#pragma once

#include "EditorTheme.h"

namespace orvane::dsp::products::tarn
{

// The hardware-panel theme of Tarn, with copies of its embedded images.
EditorTheme buildTarnTheme();

} // namespace orvane::dsp::products::tarn
