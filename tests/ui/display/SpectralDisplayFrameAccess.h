#pragma once

#include "TarnSpectralDisplay.h"

namespace orvane::dsp::ui
{

// Runs one animation frame of the display at a given time, as its vertical-blank callback
// would, with data just arrived, so programs outside the display's tests can drive it without
// waiting for real time to pass.
struct TarnSpectralDisplayTestAccess
{
    static void frame (TarnSpectralDisplay& d, double now, double dt)
    {
        d.lastDataTime = now;
        d.advanceFrame (now, dt);
    }
};

} // namespace orvane::dsp::ui
