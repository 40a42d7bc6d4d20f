#pragma once

#include "TarnSceneLight.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

// The pure arithmetic of the spectral display: frequency axis, smoothing, band levels, the
// window-contour scale, the centre join, scene lights, glow bands and low-cut edits. Kept apart
// from the component so it can be checked as tables.
namespace orvane::dsp::ui::spectral
{

constexpr int pointCount = 256;
constexpr float maxLowCutHz = 300.0f;

// Baseline of the spectra, full-scale rise and reflection depth, as fractions of the height.
constexpr float baselineFraction = 0.555f;
constexpr float riseFraction = 0.445f;
constexpr float reflectionFraction = 0.345f;

// One-pole step in time: x moves toward target by 1 - e^(-dt/tau), tau depending on direction.
float smoothTowards (float x, float target, float dt, float tauRising, float tauFalling) noexcept;

// (3 - 2c) c^2
float smoothstep (float c) noexcept;

// Highest frequency shown: min(sampleRate / 2, 20000).
double topFrequency (double sampleRate) noexcept;

// Position 0..1 of a frequency on the warped analyser axis, ln(1 + f/90) / ln(1 + fmax/90).
double axisPosition (double hz, double sampleRate) noexcept;

// Where display index i reads the 256-point spectrum once the low cut is stretched out.
struct AxisReading
{
    int k = 0;
    int k1 = 0;
    float t = 0.0f;
};

using AxisReadings = std::array<AxisReading, pointCount>;

// Display index i (0 at the centre) shows axis position c + i/255 (1 - c), c = lowCutPosition.
void buildAxisReadings (float lowCutPosition, AxisReadings& readings) noexcept;

float readSpectrum (const float* values, AxisReading reading) noexcept;

// A linear spectrum value 0..1 as a 66 dB level 0..1, shaped by ^1.85 and scaled by activity.
float bandLevel (float value, float activity) noexcept;

// The largest scale (0.35..1) at which every peak stays 12 design pixels below the window's
// upper edge, for a display of the given size in pixels.
float computeSpectrumScale (const float* bandLeft, const float* bandRight, float width, float height) noexcept;

// Lets the two halves meet at the centre without a step.
void joinCentre (float* a, float* b) noexcept;

// Eight lights, one per 64 values of the mirrored line left[255..0] + right[0..255].
TarnSceneLights computeSceneLights (const float* bandLeft, const float* bandRight, float overloadGlow, float spectrumScale) noexcept;

// Energy shares at five places across the width (360 panel units apart, 2 at the centre), from
// the smoothed spectra read through the axis. False when there is no energy at all.
bool measureGlowShares (const float* left, const float* right, const AxisReadings& readings, std::array<float, 5>& shares) noexcept;

// Clamped to 0..300 and taken to whole hertz, halves away from zero; non-finite gives 0.
float wholeLowCutHz (float hz) noexcept;

// The low cut after a drag of dx, dy whole pixels from dragStartHz (right and up raise it).
float lowCutAfterDrag (float dragStartHz, int dx, int dy, bool fine) noexcept;

// The raw value a key asks for (before clamping), or false when the key does not edit the low cut.
bool lowCutForKey (int keyCode, float currentHz, float& requestedHz) noexcept;

// The value an accessibility text asks for: "off" in any case gives 0, anything else its
// numeric value; false when that is not finite.
bool lowCutFromText (const juce::String& text, float& hz);

// "Off (0 Hz)" at 0, else the whole hertz (halves to even) and " Hz".
juce::String lowCutValueText (float hz);

// Round to nearest, halves to even (as the framework's roundToInt).
int roundHalfEven (double value) noexcept;

} // namespace orvane::dsp::ui::spectral
