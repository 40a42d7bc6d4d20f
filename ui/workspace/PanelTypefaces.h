#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvane::dsp::panel
{

// The panel's lettering is designed in Georgia and its readout in Menlo, which Linux does not
// have; a face that is not installed would silently become the default sans. Each design face is
// used where it is installed, else the nearest installed one stands in. Chosen here, once.

// The wordmarks: "Georgia", else "DejaVu Serif" (Debian's fonts-dejavu-core), else the system's
// default serif.
juce::String serifTypefaceName();

// The main dial's readout: "Menlo", else the system's default monospaced face.
juce::String monospacedTypefaceName();

} // namespace orvane::dsp::panel
