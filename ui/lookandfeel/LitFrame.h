#pragma once

#include "SharedImageCache.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <optional>

namespace orvane::dsp::ui
{

// Weights of a lit frame are parts of 4096: base frame plus light strips.
constexpr int fullLightWeight = 4096;

// One composed frame of a dial and the inputs it was composed from.
struct LitFrameCache
{
    juce::Image frame;
    int frameIndex = -1;
    std::array<int, 6> weights {};
    std::array<const juce::ImagePixelData*, 6> sources {};

    // A cleared software ARGB frame of the given size, and no composition yet.
    void reset (int frameWidth, int frameHeight);
};

// The filmstrip frame for a slider position: (frames - 1) x position, rounded half to even and
// clamped to the strip; a NaN position gives frame 0.
int frameIndexForPosition (float sliderPosition, int frames) noexcept;

// Light strength 0 ... 4096 for a glow level, with a slow flicker moving between about 0.92
// and 1.0 of full; phase staggers the flicker between dials, gain scales a dial's light.
int lightAmount (float glow, double seconds, float phase, float gain) noexcept;

// {base, centre, left, right} weights from the glow and its left/centre/right balance.
std::array<int, 4> fourLightWeights (float glow, const std::array<float, 3>& glowWeights,
                                     double seconds, float phase, float gain) noexcept;

// {base, left, inner left, centre, inner right, right} weights from the glow and five bands
// across the display, left edge to right edge.
std::array<int, 6> sixLightWeights (float glow, const std::array<float, 5>& glowBands,
                                    double seconds, float phase, float gain) noexcept;

// Blends frame k of four or six strips into cache.frame with integer weights summing to 4096.
// Returns false and leaves the cache as it was when the inputs do not fit (invalid or non-ARGB
// sources, a source too short for frame k, negative weights or a wrong sum).
bool composeLitFrame (LitFrameCache& cache, const juce::Image* sources, const int* weights, int sourceCount, int frameIndex);
bool composeLitFrame (LitFrameCache& cache, const std::array<juce::Image, 4>& sources, int frameIndex, const std::array<int, 4>& weights);
bool composeLitFrame (LitFrameCache& cache, const std::array<juce::Image, 6>& sources, int frameIndex, const std::array<int, 6>& weights);

// Base frame blended with the centre light strip by the glow alone: these weights for the sources
// {base, light, light, light}.
std::array<int, 4> glowFrameWeights (float glow) noexcept;
bool composeGlowFrame (LitFrameCache& cache, const juce::Image& base, const juce::Image& light, int frameIndex, float glow);

// The strips of one knob entry that passed its checks: square frames of 1 ... 1024 pixels, the
// expected frame count, a base strip exactly that many frames wide. The light strip is kept
// when it matches the base's size (and, with lit layers, both are ARGB); the directional ones
// only with lit layers and a light strip. All are decoded here, once, so that the first frame
// that lights a dial never waits for a decoder.
struct KnobStrips
{
    juce::Image base, light, lightLeft, lightRight, innerLightLeft, innerLightRight;
    bool litLayersEnabled = false;

    bool hasLitLayers() const noexcept { return litLayersEnabled && light.isValid(); }
};

std::optional<KnobStrips> loadKnobStrips (const ControlVisual& visual, int frameCount);

// A directional light strip: the decoded image when it is ARGB and exactly the reference size
// (checked from the header before decoding), else a null image.
juce::Image decodeMatchingStrip (const ImageBytes& bytes, int referenceWidth, int referenceHeight);

} // namespace orvane::dsp::ui
