// The analyser's trails: the 24 history frames drawn behind the curves.

#include "TarnSpectralDisplayDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orvane::dsp::ui
{

using namespace spectral;
using namespace displaydrawing;

void TarnSpectralDisplay::updateTrailShapes (const AxisReadings& readings)
{
    // A trail is its frame's curve at unit level, scaled each frame by the frame's activity, its
    // depth and the spectrum scale: only the level of that curve needs the logarithm and power.
    const auto axis = lowCutPosition();
    const auto axisMoved = axis != trailShapeAxis;
    trailShapeAxis = axis;
    for (int n = 0; n < historyLength; ++n)
    {
        if (! axisMoved && trailShapeVersion[n] == historyVersion[n])
            continue;
        trailShapeVersion[n] = historyVersion[n];
        for (int i = 0; i < pointCount; ++i)
        {
            trailShapes[n][0][i] = bandLevel (readSpectrum (history[n].left, readings[(size_t) i]), 1.0f);
            trailShapes[n][1][i] = bandLevel (readSpectrum (history[n].right, readings[(size_t) i]), 1.0f);
        }
    }
}

// The 24 history frames, oldest first, into the trails' ink.
void TarnSpectralDisplay::addTrails (const AnalyserFrame& picture, const AxisReadings& readings)
{
    const auto& v = picture.v;
    const auto s = picture.s;
    const auto activity = picture.activity, scale = picture.scale;
    const auto& xs = picture.xs;
    updateTrailShapes (readings);
    const auto phase = (float) std::clamp (historyClock * 30.0, 0.0, 1.0);
    std::array<int, 2> trailCount {};
    for (int n = historyLength; n >= 1; --n)
    {
        const auto age = n - 1;
        const auto slot = ((int) historyWriteIndex - age + historyLength - 1) % historyLength;
        const auto& frame = history[slot];
        const auto t = (float) age + phase;
        const auto fade = age == 0 ? smoothstep (phase) : (age == historyLength - 1 ? smoothstep (1.0f - phase) : 1.0f);
        const auto alpha = std::exp (-0.095f * t) * 0.055f * activity * fade;
        if (! isVisibleAlpha (alpha))
            continue;

        const auto depth = 1.0f - 0.025f * t;
        const auto gain = frame.activity * depth;
        float trail[2][pointCount];
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < pointCount; ++i)
                trail[ch][i] = trailShapes[slot][ch][i] * gain * scale;
        joinCentre (trail[0], trail[1]);

        // Above and below the baseline, per channel; laid down together further on.
        for (int ch = 0; ch < 2; ++ch)
        {
            for (const auto sign : { -1.0f, 1.0f })
            {
                const auto reach = sign < 0.0f ? v.up : v.down;
                const auto index = (size_t) trailCount[(size_t) ch]++;
                auto* heights = trailHeights[(size_t) ch][index].data();
                for (int i = 0; i < pointCount; ++i)
                    heights[i] = (v.baseY + sign * trail[ch][i] * reach) * s;
                trailCurves[(size_t) ch][index] = { heights, 0.52f * s, alpha, alpha };
            }
        }
    }
    for (size_t ch = 0; ch < 2; ++ch)
        trailInk.addCurves (curveColumns[ch], xs[ch], trailCurves[ch].data(), trailCount[ch], pointCount);
}

} // namespace orvane::dsp::ui
