// The analyser's particles: short vertical strokes along the spectra that shimmer.

#include "TarnSpectralDisplayDrawing.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::ui
{

using namespace spectral;
using namespace displaydrawing;

// Short vertical strokes whose alpha falls into 64 buckets.
void TarnSpectralDisplay::addParticles (const AnalyserFrame& picture)
{
    // Each particle is a mirrored pair of short strokes at its position on either channel.
    const auto& v = picture.v;
    const auto s = picture.s;
    const auto& bands = picture.bands;

    for (const auto& particle : particles)
    {
        // Position 0..1 maps onto the 256 display indices: 0.5 gives p = 127.5, reading indices
        // 127 and 128 at weight 0.5. std::min keeps 255 from reading past the end.
        const auto p = std::clamp (particle.position * 255.0f, 0.0f, 255.0f);
        const auto k0 = (int) p;
        const AxisReading at { k0, std::min (k0 + 1, 255), p - (float) k0 };
        // Particles in the inner 35% of each half are wider and drawn at full alpha; the rest get
        // 0.8.
        const auto near = particle.position < 0.35f;
        const auto strokeWidth = (near ? 0.65f : 0.55f) * s;
        // −1 means not yet computed. shimmer is worked out once per particle, and only if a
        // channel passes the threshold; its value is never below 0.56.
        auto shimmer = -1.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto value = readSpectrum (bands[ch], at);
            if (value < 0.009f)
                continue;
            if (shimmer < 0.0f)
                shimmer = std::sin (particle.rate * (float) animationTime + particle.phase) * 0.22f + 0.78f;
            const auto brightness = std::sqrt (value) * (particle.height * 0.45f + 0.15f) * shimmer;
            const auto level = std::clamp ((brightness * 13.0f + 0.5f) * 0.05583333f, 0.0f, 0.67f);
            const auto f = std::clamp ((value - 0.009f) / 0.016f, 0.0f, 1.0f);
            // The bucket fades in over values 0.009 to 0.025 and is normalised by the 0.67 ceiling
            // to 0..63. A value of 0.025 at level 0.67 gives bucket 63.
            const auto bucket = std::clamp (roundHalfEven (smoothstep (f) * level / 0.67f * 63.0f), 0, particleBuckets - 1);
            if (bucket == 0)
                continue; // drawn at alpha 0

            const auto alpha = (float) bucket * 0.67f / 63.0f * (near ? 1.0f : 0.8f);
            const auto px = (ch == 0 ? v.centreX - particle.position * v.halfW : v.centreX + particle.position * v.halfW) * s;
            // The upper stroke hangs down from its tip, and the lower stroke rises from the
            // reflection's tip towards the baseline.
            const auto yTop = (v.baseY - value * v.up * particle.height) * s;
            const auto yBottom = (v.baseY + value * v.down * particle.height) * s;
            particleInk.addVerticalLine (px, yTop, yTop + (0.7f + particle.size) * s, strokeWidth, alpha);
            particleInk.addVerticalLine (px, yBottom, yBottom - (0.6f + 0.65f * particle.size) * s, strokeWidth, alpha);
        }
    }
}

} // namespace orvane::dsp::ui
