#pragma once

#include "SpectralDisplayMath.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace orvane::dsp::ui::displaytests
{

// What one analyser frame of the display is drawn from: a copy of the display's state.
struct DisplayState
{
    struct Particle
    {
        float position, height, phase, rate, size;
    };
    struct HistoryFrame
    {
        std::array<float, spectral::pointCount> left {}, right {};
        float activity = 0.0f;
    };

    int width = 0, height = 0;
    std::array<std::array<float, spectral::pointCount>, 2> spectrum {};
    std::vector<HistoryFrame> history; // 24 frames
    std::uint64_t historyWriteIndex = 0;
    double historyClock = 0.0;
    float levelSmoothed = 0.0f, spectrumScale = 1.0f, lowCutHz = 0.0f, overloadGlow = 0.0f, clipFlashSeconds = 0.0f;
    double animationTime = 0.0, sampleRate = 48000.0;
    std::vector<Particle> particles;
    juce::Path windowClip; // the window's outline, in the frame's pixels
};

// The layers of the analyser view.
enum PictureLayer : int
{
    staticLayer, // grid, baseline, centre line, labels, captions, handle, CLIP
    bloomLayer,
    trailLayer,
    fillLayer,
    curveLayer,
    spillLayer,
    particleLayer,
    sheenLayer,
    layerCount
};

// The analyser view drawn the plain way, one frame at one pixel per unit, without panel art:
// the framework's path fills and strokes, gradients and text, and the bloom's dots blurred and
// drawn stretched. Each operation's coverage comes from the framework's rasteriser (drawn alone
// in white through the window's clip) and is blended in floating point at the operation's alpha,
// so faint ink is not lost to eight-bit rounding, one blend at a time, as it is when drawn
// directly.
struct ReferencePicture
{
    juce::Image image; // ARGB, opaque
    // Per layer and pixel (row by row): the most any one operation of the layer covered it
    // (coverage x alpha); for the bloom, its blurred alpha at full opacity (where it reaches).
    std::array<std::vector<float>, layerCount> coverage;

    float coverageAt (PictureLayer layer, int x, int y) const { return coverage[(size_t) layer][(size_t) (y * image.getWidth() + x)]; }
};

ReferencePicture drawReferencePicture (const DisplayState&);

} // namespace orvane::dsp::ui::displaytests
