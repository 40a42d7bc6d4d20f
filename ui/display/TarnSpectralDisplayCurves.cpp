// The analyser's curves: the fill between the upper and lower curve and the two strokes.

#include "TarnSpectralDisplayDrawing.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::ui
{

using namespace spectral;
using namespace displaydrawing;

// One channel's fill, per column, and its two strokes, with their alphas falling from the
// centre to the edge.
void TarnSpectralDisplay::addCurves (const AnalyserFrame& picture, int ch)
{
    const auto& v = picture.v;
    const auto s = picture.s;
    const auto activity = picture.activity;
    const auto width = picture.width;
    const auto& xs = picture.xs;
    const auto* values = picture.bands[ch];
    const auto sign = ch == 0 ? -1.0f : 1.0f;
    // 0 at the centre and 1 at this channel's outer edge of the inner rectangle; the sign mirrors
    // the left channel onto the same range.
    const auto towardsEdge = [&] (float x) { return std::clamp ((x - v.centreX) * sign / v.halfW, 0.0f, 1.0f); };
    float ys[pointCount];

    // This channel's half of the inner width, in frame pixels: for the left channel it runs from
    // centreX - halfW to centreX.
    const auto from = (ch == 0 ? v.centreX - v.halfW : v.centreX) * s, to = (ch == 0 ? v.centreX : v.centreX + v.halfW) * s;
    for (auto column = std::max (0, (int) std::floor (from)); column < std::min (width, (int) std::ceil (to)); ++column)
    {
        // The part of the column inside [from, to], so edge columns that are only partly covered
        // get a weaker fill. For example, from = 10.3 gives column 10 a coverage of 0.7.
        const auto coverage = std::clamp (std::min ((float) column + 1.0f, to) - std::max ((float) column, from), 0.0f, 1.0f);
        const auto x = ((float) column + 0.5f) / s;
        const auto u = std::clamp (towardsEdge (x) * 255.0f, 0.0f, 255.0f);
        // i0 is capped at 254 so that i0 + 1 stays in range; at u = 255 this reads values[254]
        // with a fraction of 1, which is exactly values[255].
        const auto i0 = std::min ((int) u, 254);
        const auto value = values[i0] + (values[i0 + 1] - values[i0]) * (u - (float) i0);
        curveFill.top[(size_t) ch][(size_t) column] = (v.baseY - value * v.up) * s;
        curveFill.bottom[(size_t) ch][(size_t) column] = (v.baseY + value * v.down) * s;
        // The fill alpha falls linearly from 0.032 at the centre to 0.006 at the edge, then is
        // scaled by coverage and activity.
        curveFill.alpha[(size_t) ch][(size_t) column] = coverage * (0.032f + (0.006f - 0.032f) * towardsEdge (x)) * activity;
    }

    for (int i = 0; i < pointCount; ++i)
        ys[i] = (v.baseY - values[i] * v.up) * s;
    // The upper stroke is 1.05 frame pixels per logical pixel wide; the lower one, the reflection,
    // is 0.7.
    upperInk.addCurve (curveColumns[(size_t) ch], xs[ch], ys, pointCount, 1.05f * s, 0.76f * activity, 0.67f * activity);
    for (int i = 0; i < pointCount; ++i)
        ys[i] = (v.baseY + values[i] * v.down) * s;
    lowerInk.addCurve (curveColumns[(size_t) ch], xs[ch], ys, pointCount, 0.7f * s, 0.76f * activity, 0.67f * activity);
}

} // namespace orvane::dsp::ui
