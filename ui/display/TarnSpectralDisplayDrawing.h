#pragma once

// What the units drawing the display's picture share: colours, the glow images' size, rounding
// to whole pixels, and the geometry of the analyser view.

#include "TarnSpectralDisplay.h"

#include <algorithm>

namespace orvane::dsp::ui
{
namespace displaydrawing
{
inline const juce::Colour inkColour (0xffdfcfa4);
inline const juce::Colour backgroundColour (0xff08100d);

inline constexpr int glowWidth = 256;
inline constexpr int glowHeight = 112;

inline juce::Rectangle<int> wholePixels (float x, float y, float w, float h)
{
    return { spectral::roundHalfEven (x), spectral::roundHalfEven (y), spectral::roundHalfEven (w), spectral::roundHalfEven (h) };
}

// A colour whose alpha would round to zero draws nothing; such strokes and fills are skipped.
inline bool isVisibleAlpha (float alpha)
{
    return alpha * 255.0f >= 0.5f;
}

// The inner rectangle of the analyser view and the lengths everything is measured in, in
// logical pixels of a view w x h.
struct ViewGeometry
{
    ViewGeometry (float width, float height)
        : w (width), h (height)
    {
    }

    float w, h;
    float k = w / (float) products::tarn::panel::displayWindow.w;
    float innerX = 20.0f * k, innerY = 9.0f * k;
    float innerW = std::max (w - 40.0f * k, 0.0f), innerH = std::max (h - 18.0f * k, 0.0f);
    float halfW = innerW * 0.5f, centreX = innerX + halfW;
    float baseY = spectral::baselineFraction * h, up = spectral::riseFraction * h, down = spectral::reflectionFraction * h;

    juce::Rectangle<int> clip() const { return wholePixels (innerX, innerY, innerW, innerH); }
    bool hasInner() const { return innerW > 0.0f && innerH > 0.0f; }
};
} // namespace displaydrawing

// One analyser frame as its layers draw into it: the view's geometry, frame pixels per logical
// pixel, the frame's width in pixels, the level's activity, the bands (already at the spectrum
// scale, which is given too) and each channel's x positions in frame pixels.
struct TarnSpectralDisplay::AnalyserFrame
{
    displaydrawing::ViewGeometry v;
    float s;
    int width;
    float activity;
    float scale;
    const float (&bands)[2][spectral::pointCount];
    const float (&xs)[2][spectral::pointCount];
};

} // namespace orvane::dsp::ui
