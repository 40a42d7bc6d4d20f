// The analyser's bloom: dots of the spectra into a small image, blurred.

#include "TarnSpectralDisplayDrawing.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::ui
{

using namespace spectral;
using namespace displaydrawing;

void TarnSpectralDisplay::rebuildBloom (const float (&bands)[2][pointCount], float scale, float baseRow, float riseRows, float reflectionRows)
{
    bloomAlpha.clear (bloomAlpha.getBounds());
    {
        juce::Image::BitmapData pixels (bloomAlpha, juce::Image::BitmapData::readWrite);
        for (int j = 0; j < pointCount; ++j)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto v = bands[ch][j];
                if (v < 0.003f)
                    continue;
                // Mirrors the channels around the image's centre: point 255 gets an offset of 128,
                // so gx is 0 for the left channel and 256 for the right.
                const auto offset = (float) j / 255.0f * (float) glowWidth * 0.5f;
                const auto gx = (float) glowWidth * 0.5f + (ch == 0 ? -offset : offset);
                const auto top = baseRow - v * riseRows;
                const auto bottom = baseRow + v * reflectionRows;
                const auto a = std::pow (v / scale, 4.0f) * 0.035f + 0.012f;
                const auto wide = inkColour.withAlpha (std::clamp (a * 0.5f, 0.0f, 0.85f));
                const auto core = inkColour.withAlpha (std::clamp (a, 0.0f, 0.85f));
                drawDotSprite (pixels, gx, top, 1, wide);
                drawDotSprite (pixels, gx, bottom, 1, wide);
                drawDotSprite (pixels, gx, top, 0, core);
                drawDotSprite (pixels, gx, bottom, 0, core);
            }
        }
    }
    blurImage (bloomAlpha, bloomAlphaScratch, bloomAlphaBlurred);
    // drawFieldGlow also tests and clears this flag after it rebuilds glowImage.
    layerDirty = false;
}

} // namespace orvane::dsp::ui
