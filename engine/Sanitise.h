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

// Upper bound first, then the lower: NaN and +inf become the maximum, -inf the minimum, and
// a range whose minimum exceeds its maximum yields the minimum.
inline float clampToRange (float value, float minimum, float maximum) noexcept
{
    const float belowMaximum = value < maximum ? value : maximum;
    return belowMaximum > minimum ? belowMaximum : minimum;
}

} // namespace orvane::dsp
