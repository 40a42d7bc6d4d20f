// The field view: the curves before and after the field, their glow, trails and particles.

#include "TarnSpectralDisplayDrawing.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp::ui
{

using namespace spectral;
using namespace displaydrawing;

namespace
{
const juce::Colour copperColour (0xffedb47f);
const juce::Colour tealColour (0xff78bcb3);
const juce::Colour axisGreyColour (0xff809d8e);
const juce::Colour captionColour (0xffb9baa5);

// Returns a reference to one thread_local stroke that every call overwrites, so the result is only
// good until the next call on the same thread.
const juce::PathStrokeType& thinStroke (float width)
{
    thread_local juce::PathStrokeType stroke (1.0f);
    stroke = juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    return stroke;
}

// A vertical segment of the given stroke width with flat ends is this rectangle; filling it
// draws the same pixels as stroking it, at a fraction of the cost.
void addVerticalSegment (juce::Path& path, float x, float y0, float y1, float width)
{
    path.addRectangle (x - width * 0.5f, std::min (y0, y1), width, std::abs (y1 - y0));
}

// A field curve's level at a reading position, on the view's logarithmic scale.
float fieldValue (const float* curve, const AxisReading& reading)
{
    // Maps 0 to 0 and 1 to 1 and lifts low levels: a reading of 0.1 becomes log(3.4)/log(25),
    // about 0.38.
    return std::log1p (24.0f * readSpectrum (curve, reading)) / std::log (25.0f);
}
} // namespace

// The field view's plot in logical pixels, and how strongly the input is shown.
struct TarnSpectralDisplay::FieldPlot
{
    float left, top, plotW, plotH, centreY, amplitude, activity;

    // Point 0 lands on the plot's left edge and point 255 on its right edge.
    float xAt (int i) const { return left + (float) i / 255.0f * plotW; }
};

// Draws the backdrop first, then everything else inside the window outline and the plot clip: the
// frequency grid, the glow, the trails, the curves, the particles, the centre lines and the
// captions. The ScopedSaveState undoes the clip when the function returns.
void TarnSpectralDisplay::renderFieldView (juce::Graphics& g, juce::Rectangle<float> area, bool panelBehind)
{
    const auto W = area.getWidth(), H = area.getHeight();
    // The layout is given for a 1584×395 view and scaled in x and y separately.
    const auto u = W / 1584.0f, v = H / 395.0f;
    const auto left = 22.0f * u, top = 12.0f * v, plotW = 1538.0f * u, plotH = 372.0f * v;
    const auto centreY = top + plotH * 0.5f;
    const auto amplitude = 0.42f * plotH;
    // Activity reaches its full value of 1 once the smoothed level is 1/12, about 0.083.
    const auto activity = std::clamp (levelSmoothed * 12.0f, 0.0f, 1.0f);

    drawBackdrop (g, panelBehind);

    g.setFont (juce::Font (std::clamp (H * 0.038f, 10.0f, 12.0f)));
    g.setColour (captionColour.withAlpha (0.8f));
    juce::Graphics::ScopedSaveState saved (g);
    // The window outline clips only when panel art is drawn here, not when the lighting pass
    // painted the panel behind.
    if (backdropImage.isValid() && ! panelBehind)
        g.reduceClipRegion (windowOutline(), windowOutlineTransform (panelArea, W, H));
    const auto clip = wholePixels (left, top, plotW, plotH);
    g.reduceClipRegion (clip);

    g.drawText ("INPUT", wholePixels (left, centreY - 24.0f, 90.0f, 13.0f), juce::Justification::centredLeft, true);

    const auto fmax = topFrequency (sampleRate);
    for (const auto f : { 50.0, 100.0, 250.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        // Grid lines above half the sample rate are skipped; at 44.1 kHz every listed frequency is
        // still shown.
        if (f > sampleRate * 0.5)
            continue;
        // The position between 20 Hz and fmax on a log axis. For example, if fmax were 20 kHz, 1
        // kHz would land at log(50)/log(1000), about 0.57 of the width.
        const auto q = (float) std::clamp (std::log (std::max (f, 20.0) / 20.0) / std::log (fmax / 20.0), 0.0, 1.0);
        const auto x = left + plotW * q;
        const auto major = f == 100.0 || f == 1000.0 || f == 10000.0;
        g.setColour (axisGreyColour.withAlpha (major ? 0.048f : 0.018f));
        // The top of the axis lies on the clip's outer edge: drawn on the last column inside.
        g.drawVerticalLine (std::clamp (roundHalfEven (x), clip.getX(), clip.getRight() - 1), top, top + plotH);
        if (major)
        {
            g.setColour (axisGreyColour.withAlpha (0.42f));
            g.drawText (f == 100.0 ? "100" : (f == 1000.0 ? "1k" : "10k"), wholePixels (x - 20.0f, top + 0.82f * plotH, 40.0f, 13.0f),
                        juce::Justification::centred, true);
        }
    }

    // Where display index i reads the field curves.
    AxisReadings readings;
    for (int i = 0; i < pointCount; ++i)
    {
        // Display index i stands for 20·(fmax/20)^(i/255) Hz. Its bin is f·1024/sampleRate, so 1
        // kHz at 48 kHz is bin 21.33.
        const auto f = 20.0 * std::pow (fmax / 20.0, (double) i / 255.0);
        const auto bin = (float) (f * 1024.0 / sampleRate);
        if (fineResolution)
        {
            // In the fine resolution the 256 curve points cover bins 0 to 512: bin 21.33 gives p ≈
            // 10.63, which reads points 10 and 11 at a fraction of 0.63.
            const auto p = std::clamp (bin * 255.0f / 512.0f, 0.0f, 255.0f);
            const auto k0 = (int) std::floor (p);
            readings[(size_t) i] = { k0, std::min (k0 + 1, 255), p - (float) k0 };
        }
        else
        {
            // In the coarse resolution band edges fall at floor((j/32)²·511). The first band c
            // whose upper edge is at or above the bin is chosen, and 31 is used past the last
            // edge. Bin 21.33 falls in band 6 (edges 17 to 24), giving the reading {5, 6, 0.62}.
            const auto edge = [] (int j) { return std::floor (std::pow ((float) j / 32.0f, 2.0f) * 511.0f); };
            int j = 31;
            for (int c = 1; c <= 31; ++c)
                if (bin <= edge (c + 1))
                {
                    j = c;
                    break;
                }
            const auto lo = edge (j), hi = edge (j + 1);
            // The divisor is kept at one bin or more, so the fraction stays finite however close
            // two edges are.
            readings[(size_t) i] = { j - 1, j, std::clamp ((bin - lo) / std::max (hi - lo, 1.0f), 0.0f, 1.0f) };
        }
    }

    float before[pointCount], after[pointCount];
    for (int i = 0; i < pointCount; ++i)
    {
        // Both curves are scaled by activity, so quiet input flattens them towards the centre
        // line.
        before[i] = fieldValue (fieldSmoothed[0], readings[(size_t) i]) * activity;
        after[i] = fieldValue (fieldSmoothed[1], readings[(size_t) i]) * activity;
    }

    const juce::Rectangle<float> plot { left, top, plotW, plotH };
    // An empty plot skips the glow, which would otherwise be scaled into a zero-sized rectangle.
    if (! plot.isEmpty())
        drawFieldGlow (g, plot, centreY, amplitude, before, after);

    const FieldPlot field { left, top, plotW, plotH, centreY, amplitude, activity };
    drawFieldTrails (g, field, readings);
    drawFieldCurves (g, field, before, after);
    drawFieldParticles (g, field, before, after);

    // The centre line shows at 0.25 alpha even in silence and brightens with activity.
    g.setColour (copperColour.withAlpha (0.2f * activity + 0.25f));
    g.drawHorizontalLine (roundHalfEven (centreY), left, left + plotW);
    g.setColour (copperColour.withAlpha (0.65f * activity));
    // The vertical line at the plot's middle spans ± amplitude and fades out completely at zero
    // activity.
    g.drawLine (left + plotW * 0.5f, centreY - amplitude, left + plotW * 0.5f, centreY + amplitude, 1.2f);

    g.setColour (axisGreyColour.withAlpha (0.75f));
    g.drawText ("TARN OUTPUT", wholePixels (left, top + 0.82f * plotH, 110.0f, 13.0f), juce::Justification::centredLeft, true);
    g.drawText ("COPPER + / TEAL -", wholePixels (left + plotW - 140.0f, centreY - 24.0f, 140.0f, 13.0f), juce::Justification::centredRight, true);
}

// The history frames, oldest first, as thin copper lines fading with age.
void TarnSpectralDisplay::drawFieldTrails (juce::Graphics& g, const FieldPlot& field, const AxisReadings& readings)
{
    const auto centreY = field.centreY, amplitude = field.amplitude;
    // How far the history has moved towards its next frame: it reaches 1 after 1/30 s of
    // historyClock.
    const auto phase = (float) std::clamp (historyClock * 30.0, 0.0, 1.0);
    for (int n = historyLength; n >= 1; --n)
    {
        const auto age = n - 1;
        // The newest frame sits just behind historyWriteIndex: with a write index of 5, age 0
        // reads slot (5 + 23) % 24 = 4.
        const auto& frame = history[((int) historyWriteIndex - age + historyLength - 1) % historyLength];
        const auto t = (float) age + phase;
        // The newest frame fades in and the oldest fades out as phase advances, so trails neither
        // pop in nor vanish at once.
        const auto fade = age == 0 ? smoothstep (phase) : (age == historyLength - 1 ? smoothstep (1.0f - phase) : 1.0f);
        // Alpha decays with age: at t = 10 it is e^-1.05 × 0.18, about 0.063. Depth shrinks the
        // trails linearly and would reach 0 at t = 29, beyond the oldest trail's t of at most 24.
        const auto alpha = std::exp (-0.105f * t) * fade * 0.18f;
        const auto depth = 1.0f - t / 29.0f;
        if (! isVisibleAlpha (alpha) || frame.activity * depth <= 0.0f)
            continue;

        trailPath.clear();
        // The left channel's trail is drawn above the centre and the right channel's below it,
        // each as its own subpath of one path.
        for (const auto sign : { -1.0f, 1.0f })
            for (int i = 0; i < pointCount; ++i)
            {
                const auto r = fieldValue (sign < 0.0f ? frame.left : frame.right, readings[(size_t) i]) * frame.activity * depth;
                const juce::Point<float> p { field.xAt (i), centreY + sign * r * amplitude };
                if (i == 0)
                    trailPath.startNewSubPath (p);
                else
                    trailPath.lineTo (p);
            }
        g.setColour (copperColour.withAlpha (alpha));
        g.strokePath (trailPath, thinStroke (0.65f));
    }
}

// The curves before (above) and after (below) the field, and the hatching down to the centre.
void TarnSpectralDisplay::drawFieldCurves (juce::Graphics& g, const FieldPlot& field, const float* before, const float* after)
{
    const auto centreY = field.centreY, amplitude = field.amplitude, activity = field.activity, plotW = field.plotW;
    // Skips the whole layer when even the strongest stroke, at 0.5·activity, would round to zero
    // alpha, that is when activity is below 1/255.
    if (isVisibleAlpha (0.016f * activity) || isVisibleAlpha (0.5f * activity))
    {
        // One pixel wider than the roughly plotW/256 spacing of the points, so neighbouring hatch
        // lines meet.
        const auto hatch = 1.0f + plotW / 256.0f;
        for (int i = 1; i < pointCount; ++i)
        {
            const auto x0 = field.xAt (i - 1), x1 = field.xAt (i);
            const auto d = after[i] - before[i];
            // Teal where the after curve is more than 0.012 below the before curve, copper
            // otherwise; m brightens the lower stroke with the difference and is full at a
            // difference of 0.2.
            const auto c = d < -0.012f ? tealColour : copperColour;
            const auto m = std::clamp (std::abs (d) * 5.0f, 0.0f, 1.0f);
            g.setColour (copperColour.withAlpha (0.5f * activity));
            g.drawLine (x0, centreY - amplitude * before[i - 1], x1, centreY - amplitude * before[i], 0.8f);
            g.setColour (c.withAlpha ((0.4f * m + 0.5f) * activity));
            g.drawLine (x0, centreY + amplitude * after[i - 1], x1, centreY + amplitude * after[i], 0.85f);
            g.setColour (c.withAlpha (0.02f * activity));
            g.drawLine (x1, centreY, x1, centreY + amplitude * after[i], hatch);
            g.setColour (copperColour.withAlpha (0.016f * activity));
            g.drawLine (x1, centreY, x1, centreY - amplitude * before[i], hatch);
        }
    }
}

// Short strokes along the curves whose alpha falls into 64 buckets, a path per bucket.
void TarnSpectralDisplay::drawFieldParticles (juce::Graphics& g, const FieldPlot& field, const float* before, const float* after)
{
    const auto left = field.left, plotW = field.plotW, centreY = field.centreY, amplitude = field.amplitude;
    for (auto& p : copperParticles)
        p.clear();
    for (auto& p : tealParticles)
        p.clear();
    for (const auto& particle : particles)
    {
        // A particle's position from 0 to 1 is read as a display index, between the two nearest
        // points.
        const auto p = std::clamp (particle.position * 255.0f, 0.0f, 255.0f);
        const auto k0 = (int) p;
        const AxisReading at { k0, std::min (k0 + 1, 255), p - (float) k0 };
        const auto b = readSpectrum (before, at), a = readSpectrum (after, at);
        const auto mx = std::max (a, b);
        // Particles are skipped where both curves are close to zero.
        if (mx < 0.006f)
            continue;
        const auto x = left + plotW * particle.position;
        const auto shimmer = std::sin (particle.rate * (float) animationTime + particle.phase) * 0.28f + 0.72f;
        // f ramps from 0 at 0.006 to 1 at 0.018, so particles fade in as the curves rise.
        const auto f = std::clamp ((mx - 0.006f) / 0.012f, 0.0f, 1.0f);
        const auto brightness = std::clamp (std::sqrt (mx) * (particle.height * 0.5f + 0.25f) * shimmer, 0.0f, 0.8f);
        // Brightness (capped at 0.8) is quantised to 64 buckets whose alpha is bucket·0.8/63. For
        // example, smoothstep(f) = 1 with brightness 0.4 gives 31.5, which rounds to bucket 32 at
        // alpha 0.406. Bucket 0 would draw at alpha 0 and is dropped.
        const auto bucket = std::clamp (roundHalfEven (smoothstep (f) * brightness / 0.8f * 63.0f), 0, particleBuckets - 1);
        if (bucket == 0)
            continue;
        const auto yTop = centreY - b * amplitude * particle.height;
        // The upper segment runs from the scaled curve height downward, towards the centre, for
        // 1.5 + size pixels.
        addVerticalSegment (copperParticles[(size_t) bucket], x, yTop, yTop + 1.5f + particle.size, 0.65f);
        const auto yBottom = centreY + a * amplitude * particle.height;
        // Uses the same teal rule as the curves; the lower segment runs upward, towards the
        // centre.
        auto& lower = a < b - 0.012f ? tealParticles[(size_t) bucket] : copperParticles[(size_t) bucket];
        addVerticalSegment (lower, x, yBottom, yBottom - 1.5f - particle.size, 0.65f);
    }
    // There is at most one fill per non-empty bucket and colour, however many particles there are.
    for (int n = 1; n < particleBuckets; ++n)
    {
        const auto alpha = (float) n * 0.8f / 63.0f;
        if (! copperParticles[(size_t) n].isEmpty())
        {
            g.setColour (copperColour.withAlpha (alpha));
            g.fillPath (copperParticles[(size_t) n]);
        }
        if (! tealParticles[(size_t) n].isEmpty())
        {
            g.setColour (tealColour.withAlpha (alpha));
            g.fillPath (tealParticles[(size_t) n]);
        }
    }
}

void TarnSpectralDisplay::drawFieldGlow (juce::Graphics& g, juce::Rectangle<float> plot, float centreY, float amplitude,
                                         const float* before, const float* after)
{
    const auto gw = (float) glowWidth, gh = (float) glowHeight;
    // The centre line and the amplitude are converted into rows of the 256×112 glow image.
    const auto row = (centreY - plot.getY()) / plot.getHeight() * gh;
    const auto s = amplitude / plot.getHeight() * gh;

    // The glow is only redrawn and blurred while layerDirty is set; otherwise the last blurred
    // image is drawn again.
    if (layerDirty)
    {
        glowImage.clear (glowImage.getBounds());
        {
            juce::Graphics glow (glowImage);
            for (int i = 0; i < pointCount; ++i)
            {
                const auto b = before[i], a = after[i];
                if (std::max (a, b) < 0.004f)
                    continue;
                const auto x = (float) i / 255.0f * gw;
                glow.setColour (juce::Colour (0xffeab387).withAlpha (0.25f * b));
                glow.drawLine (x, row - b * s, x, row, 2.0f);
                glow.setColour (juce::Colour (a < b - 0.012f ? 0xff70aca0 : 0xfff0ac7b).withAlpha (0.28f * a));
                glow.drawLine (x, row, x, row + a * s, 2.0f);
            }
            glow.setColour (juce::Colour (0xffffc29a).withAlpha (0.8f * overloadGlow));
            // A vertical line at the image's middle, 10 rows short of each edge, whose alpha
            // follows overloadGlow.
            glow.drawLine (gw * 0.5f, 10.0f, gw * 0.5f, gh - 10.0f, 1.5f);
        }
        blurGlowImage();
        layerDirty = false;
    }

    // The blurred glow is drawn once at 0.72 and again faintly, shifted up and to the right;
    // opacity goes back to 1 before the sheen.
    g.setOpacity (0.72f);
    g.drawImage (glowBlurred, plot, juce::RectanglePlacement::stretchToFit);
    g.setOpacity (0.055f);
    g.drawImage (glowBlurred, plot.translated (1.2f, -2.2f), juce::RectanglePlacement::stretchToFit);
    g.setOpacity (1.0f);

    // A slanted band over the left third of the plot, filled with a gradient that fades from top
    // to bottom.
    juce::Path sheen;
    sheen.startNewSubPath (plot.getX() + 0.05f * plot.getWidth(), plot.getY());
    sheen.lineTo (plot.getX() + 0.33f * plot.getWidth(), plot.getY());
    sheen.lineTo (plot.getX() + 0.17f * plot.getWidth(), plot.getBottom());
    sheen.lineTo (plot.getX() - 0.1f * plot.getWidth(), plot.getBottom());
    sheen.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb6c6b6).withAlpha (0.022f), plot.getX(), plot.getY(),
                                             juce::Colours::transparentBlack, plot.getX(), plot.getBottom(), false));
    g.fillPath (sheen);
}

} // namespace orvane::dsp::ui
