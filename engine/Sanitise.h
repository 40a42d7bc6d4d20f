#pragma once

#include <cmath>

namespace orvane::dsp
{

// Non-finite samples become silence; everything else is held within +-32.
inline float sanitiseSample (float x) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;

    return x > 32.0f ? 32.0f : (x < -32.0f ? -32.0f : x);
}

} // namespace orvane::dsp
