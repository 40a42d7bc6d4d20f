// The analyser's overload spill: four layers of glow along the curves while the output overloads.

#include "TarnSpectralDisplayDrawing.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::ui
{

using namespace spectral;
using namespace displaydrawing;

namespace
{
constexpr float spillWidths[] = { 4.8f, 2.8f, 1.45f, 0.62f };
constexpr float spillAlphas[] = { 0.085f, 0.24f, 0.72f, 0.76f };
} // namespace

// One channel's spill, into the four spill canvases.
void TarnSpectralDisplay::addSpill (const AnalyserFrame& picture, int ch)
{
    const auto& v = picture.v;
    const auto s = picture.s;
    const auto scale = picture.scale;
    const auto& xs = picture.xs;
    const auto* values = picture.bands[ch];

    // The spill's level per segment (0 where none is drawn: below 0.008, or bucket 0).
    float levels[pointCount] {};
    auto any = false;
    for (int i = 1; i < pointCount; ++i)
    {
        const auto a = values[i - 1], b = values[i];
        const auto e = std::min (std::pow (std::max (a, b) / scale, 4.0f) * overloadGlow * 2.4f, 1.0f);
        if (e < 0.008f)
            continue;
        const auto time = (float) animationTime;
        const auto wobble = std::sin (time * 4.1f + (float) i * 0.73f + 0.8f * (float) ch) * 0.055f + 0.92f
            + std::sin (time * 7.3f + (float) i * 0.31f) * 0.025f;
        const auto bucket = std::clamp (roundHalfEven (wobble * e * 47.0f), 0, spillBuckets - 1);
        levels[i] = (float) bucket / 47.0f;
        any = any || bucket > 0;
    }
    if (! any)
        return;

    // Its four layers, wide and faint to thin and bright, along the upper curve and, a
    // little weaker, the lower one: the two wide ones covering like strokes of their
    // width, the two thin ones as ink of their width.
    float upper[pointCount], lower[pointCount], opacities[pointCount];
    for (int i = 0; i < pointCount; ++i)
    {
        upper[i] = (v.baseY - values[i] * v.up) * s;
        lower[i] = (v.baseY + values[i] * v.down) * s;
    }
    for (size_t layer = 0; layer < 2; ++layer)
    {
        for (const auto& [heights, factor] : { std::pair { upper, 1.0f }, { lower, 0.84f } })
        {
            for (int i = 0; i < pointCount; ++i)
                opacities[i] = levels[i] * spillAlphas[layer] * factor;
            spillInk[layer].addCoveringCurve (xs[ch], heights, opacities, pointCount, spillWidths[layer] * s);
        }
    }
    for (size_t layer = 2; layer < spillInk.size(); ++layer)
    {
        const InkCanvas::Curve curves[] = { { upper, spillWidths[layer] * s, spillAlphas[layer], 0.0f, levels },
                                            { lower, spillWidths[layer] * s, spillAlphas[layer] * 0.84f, 0.0f, levels } };
        spillInk[layer].addCurves (curveColumns[(size_t) ch], xs[ch], curves, 2, pointCount);
    }
}

} // namespace orvane::dsp::ui
