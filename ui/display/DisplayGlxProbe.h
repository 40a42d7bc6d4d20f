#pragma once

namespace orvane::dsp::ui
{

// True when the X display this process talks to offers the GLX extension. Without it the
// framework's OpenGL render thread crashes, so no OpenGL context may be attached. Asked once per
// process; false without an X display.
bool displayServerOffersGlx();

} // namespace orvane::dsp::ui
