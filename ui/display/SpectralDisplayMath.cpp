/*
 * Free functions with no shared state that turn spectra and input into display values.
 * buildAxisReadings converts a low-cut position into the readings that readSpectrum and
 * measureGlowShares interpolate through. bandLevel, computeSpectrumScale, joinCentre and
 * computeSceneLights shape the two mirrored halves and the lights drawn around them. The low-cut
 * helpers map drags, keys and text to hertz and format the value back as text.
 */
#include "SpectralDisplayMath.h"

#include "TarnPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

namespace orvane::dsp::ui::spectral
{

float smoothTowards (float x, float target, float dt, float tauRising, float tauFalling) noexcept
{
    const auto tau = target > x ? tauRising : tauFalling;
    // With dt equal to tau the step covers 1 - e^-1, about 63% of the gap. The rising or falling
    // tau is picked by which side of x the target lies.
    return x + (1.0f - std::exp (-dt / tau)) * (target - x);
}

float smoothstep (float c) noexcept
{
    // Examples: c = 0 gives 0, c = 0.5 gives 0.5 and c = 1 gives 1, with zero slope at both ends.
    return (3.0f - 2.0f * c) * c * c;
}

double topFrequency (double sampleRate) noexcept
{
    // At 44100 Hz the Nyquist frequency of 22050 is capped to 20000; at 32000 Hz the result is
    // 16000.
    return std::min (sampleRate * 0.5, 20000.0);
}

double axisPosition (double hz, double sampleRate) noexcept
{
    // At a 20000 Hz top, 90 Hz lands at ln 2 / ln 223.2, about 0.128, and the top frequency lands
    // at 1.
    return std::log1p (hz / 90.0) / std::log1p (topFrequency (sampleRate) / 90.0);
}

void buildAxisReadings (float lowCutPosition, AxisReadings& readings) noexcept
{
    const auto c = lowCutPosition;
    for (int i = 0; i < pointCount; ++i)
    {
        // The display index is stretched over [c, 1] and scaled back to a spectrum index. Example:
        // with c = 0.2, i = 0 reads index 51 and i = 255 reads 255. The clamp keeps p inside the
        // spectrum if c leaves 0..1.
        const auto p = std::clamp (((float) i / 255.0f * (1.0f - c) + c) * 255.0f, 0.0f, 255.0f);
        const auto k = (int) std::floor (p);
        // k1 stops at 255, so the last reading takes index 255 at both ends.
        readings[(size_t) i] = { k, std::min (k + 1, 255), p - (float) k };
    }
}

float readSpectrum (const float* values, AxisReading reading) noexcept
{
    const auto a = values[reading.k];
    return a + (values[reading.k1] - a) * reading.t;
}

float bandLevel (float value, float activity) noexcept
{
    // Values are floored at 1e-6 before the logarithm. Anything at or below -66 dB maps to 0 and
    // full scale maps to 1. Example: 0.1 is -20 dB, giving 46/66, about 0.70, which becomes about
    // 0.51 after ^1.85 and is then scaled by activity.
    const auto d = std::clamp ((20.0f * std::log10 (std::max (value, 0.000001f)) + 66.0f) / 66.0f, 0.0f, 1.0f);
    return std::pow (d, 1.85f) * activity;
}

float computeSpectrumScale (const float* bandLeft, const float* bandRight, float width, float height) noexcept
{
    // The display's window in panel units; an empty size stands for the window's own.
    constexpr auto windowY = (float) products::tarn::panel::displayWindow.y;
    constexpr auto windowW = (float) products::tarn::panel::displayWindow.w;
    constexpr auto windowH = (float) products::tarn::panel::displayWindow.h;
    const auto h = height < 1.0f ? windowH : height;
    const auto w = width < 1.0f ? windowW : width;
    // Twelve design units scaled to this display's width, then expressed as a fraction of its
    // height.
    const auto margin = (w / windowW) * 12.0f / h;

    auto s = 1.0f;
    for (int i = 0; i < pointCount; ++i)
    {
        // Index i becomes a design x over 0..804. top is the contour's y there: it rises from 70
        // to 183 at x = 460, holds at 195 beyond that, and from x = 746 bends down by up to 60
        // more at x = 804.
        const auto x = (float) i / 255.0f * 804.0f;
        auto top = x > 460.0f ? 195.0f : 70.0f + 113.0f * std::min (x / 460.0f, 1.0f);
        if (x > 746.0f)
            top += 60.0f * std::pow ((x - 746.0f) / 58.0f, 2.0f);

        const auto v = std::max (bandLeft[i], bandRight[i]);
        if (v > 0.001f)
        {
            // The scale is limited so that baseline - scale x v x rise stays at or below the
            // contour's height fraction plus the margin. 1080/1060 and windowY carry the contour
            // into the window's fractions. Bins at or below 0.001 set no limit.
            const auto limit = (0.555f - ((top * 1080.0f / 1060.0f - windowY) / windowH + margin)) / (v * 0.445f);
            s = std::min (s, limit);
        }
    }
    // A negative limit, where the contour lies below the baseline, ends at the 0.35 floor.
    return std::clamp (s, 0.35f, 1.0f);
}

void joinCentre (float* a, float* b) noexcept
{
    // Both halves' first points meet at their mean, and the next three move by 27/32, 1/2 and 5/32
    // of the same shift. Each half needs at least four values.
    const auto m = (a[0] + b[0]) * 0.5f;
    const auto da = m - a[0];
    const auto db = m - b[0];
    a[0] = b[0] = m;

    constexpr float weights[] = { 0.84375f, 0.5f, 0.15625f };
    // A moved point may reach m but never pass it. Example: a0 = 0.2 and b0 = 0.6 give m = 0.4; a1
    // = 0.3 moves to 0.46875 and is clamped back to 0.4.
    const auto towardCentre = [m] (float old, float moved) {
        return std::clamp (moved, std::min (old, m), std::max (old, m));
    };

    for (int k = 1; k <= 3; ++k)
    {
        a[k] = towardCentre (a[k], a[k] + da * weights[k - 1]);
        b[k] = towardCentre (b[k], b[k] + db * weights[k - 1]);
    }
}

TarnSceneLights computeSceneLights (const float* bandLeft, const float* bandRight, float overloadGlow, float spectrumScale) noexcept
{
    std::array<float, 512> line {};
    for (int j = 0; j < pointCount; ++j)
    {
        // Left is reversed and placed first, so indices 255 and 256 are the two centre points.
        line[(size_t) j] = bandLeft[255 - j];
        line[(size_t) (256 + j)] = bandRight[j];
    }

    TarnSceneLights lights {};
    for (int n = 0; n < 8; ++n)
    {
        double weightSum = 0.0, centreSum = 0.0, peakSum = 0.0;
        for (int j = 64 * n; j < 64 * n + 64; ++j)
        {
            const auto v = (double) line[(size_t) j];
            // The fifth-power weights let the loudest bins dominate. The centre is the weighted
            // mean index, and the peak is the weighted mean of v, which is sum v^6 / sum v^5.
            const auto w = v * v * v * v * v;
            weightSum += w;
            centreSum += (double) j * w;
            peakSum += w * v;
        }

        // A silent block keeps its middle index as the centre and a peak of 0.
        auto centre = (float) (64 * n) + 31.5f;
        auto peak = 0.0f;
        if (weightSum > 1e-9)
        {
            centre = (float) (centreSum / weightSum);
            peak = (float) (peakSum / weightSum);
        }

        const auto warmth = std::clamp (std::pow (peak, 4.0f) * overloadGlow * 2.4f, 0.0f, 1.0f);
        auto& light = lights[(size_t) n];
        // The centre is mapped from 0..511 to x 96..1704. The worked case peak 1 with warmth 0
        // gives power (1.32 + 0.22) x 1 = 1.54.
        light.x = centre / 511.0f * 1608.0f + 96.0f;
        light.y = 375.25f + peak * 189.75f * spectrumScale;
        light.power = (peak * 1.32f + 0.22f) * peak * (warmth * 0.65f + 1.0f);
        light.warmth = warmth;
    }
    return lights;
}

bool measureGlowShares (const float* left, const float* right, const AxisReadings& readings, std::array<float, 5>& shares) noexcept
{
    std::array<double, 5> z {};
    double total = 0.0;

    const auto add = [&] (float value, float q) {
        // Each value's fourth power is split linearly between the two nearest of five places.
        const auto e = (double) value * value * value * value;
        const auto o = (int) std::floor (q);
        const auto frac = (double) (q - (float) o);
        z[(size_t) o] += e * (1.0 - frac);
        // When q is 4, frac is 0 and the min keeps the index at 4.
        z[(size_t) std::min (o + 1, 4)] += e * frac;
        total += e;
    };

    for (int i = 0; i < pointCount; ++i)
    {
        const auto d = (float) i / 255.0f;
        // reach runs 0..804/360, about 2.23. At i = 255 the left side clamps to place 0 and the
        // right side to place 4.
        const auto reach = d * 804.0f / 360.0f;
        add (readSpectrum (left, readings[(size_t) i]), std::clamp (2.0f - reach, 0.0f, 4.0f));
        add (readSpectrum (right, readings[(size_t) i]), std::clamp (2.0f + reach, 0.0f, 4.0f));
    }

    // The negated test also returns false for a NaN total; shares are left untouched then.
    if (! (total > 1e-12))
        return false;

    for (size_t n = 0; n < 5; ++n)
        shares[n] = (float) (z[n] / total);
    return true;
}

float wholeLowCutHz (float hz) noexcept
{
    if (! std::isfinite (hz))
        return 0.0f;
    // std::round sends halves away from zero: 150.5 gives 151, and -5 gives 0 after the clamp.
    return std::round (std::clamp (hz, 0.0f, maxLowCutHz));
}

float lowCutAfterDrag (float dragStartHz, int dx, int dy, bool fine) noexcept
{
    // Right and up both raise the value. Example: 10 px right and 5 px up give 15, which is 12 Hz
    // at 0.8 or 1.8 Hz fine.
    const auto distance = (float) (dx - dy);
    return wholeLowCutHz (dragStartHz + distance * (fine ? 0.12f : 0.8f));
}

bool lowCutForKey (int keyCode, float currentHz, float& requestedHz) noexcept
{
    using juce::KeyPress;
    // Page keys step by 10, arrow keys by 1, and Home and End jump to the ends. No clamping
    // happens here.
    if (keyCode == KeyPress::pageUpKey)
        requestedHz = currentHz + 10.0f;
    else if (keyCode == KeyPress::pageDownKey)
        requestedHz = currentHz - 10.0f;
    else if (keyCode == KeyPress::endKey)
        requestedHz = maxLowCutHz;
    else if (keyCode == KeyPress::homeKey)
        requestedHz = 0.0f;
    else if (keyCode == KeyPress::leftKey || keyCode == KeyPress::downKey)
        requestedHz = currentHz - 1.0f;
    else if (keyCode == KeyPress::upKey || keyCode == KeyPress::rightKey)
        requestedHz = currentHz + 1.0f;
    else
        return false;
    return true;
}

bool lowCutFromText (const juce::String& text, float& hz)
{
    const auto trimmed = text.trim();
    // Any text beginning with "off", in any case, reads as 0. Otherwise the number is clamped to
    // 0..300 but not rounded.
    const auto value = trimmed.startsWithIgnoreCase ("off") ? 0.0 : trimmed.getDoubleValue();
    if (! std::isfinite (value))
        return false;
    hz = (float) std::clamp (value, 0.0, (double) maxLowCutHz);
    return true;
}

juce::String lowCutValueText (float hz)
{
    if (hz <= 0.0f)
        return "Off (0 Hz)";
    // Only values at or below 0 read "Off". 0.4 rounds to 0 and reads "0 Hz".
    return juce::String (roundHalfEven (hz)) + " Hz";
}

int roundHalfEven (double value) noexcept
{
    return juce::roundToInt (value);
}

} // namespace orvane::dsp::ui::spectral
