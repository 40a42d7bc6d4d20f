#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane::dsp
{

// Selects the window engine named "GDI" for the component's window when its peer offers one
// and it is not already current. Without a peer, or without such an engine (Linux offers only
// "Software Renderer"), the window keeps its engine.
void preferGdiRenderer (juce::Component& component);

} // namespace orvane::dsp
