/*
 * Paints an independent floating-point reference of the spectral display from a DisplayState. A
 * Canvas keeps linear RGB floats. Each operation first draws white coverage into a stencil image
 * with JUCE, clipped by the window path and the inner rectangle. It then blends a shader's colour
 * at every covered pixel, and records each layer's largest coverage in picture.coverage.
 * drawReferencePicture paints in a fixed order: background, grid, bloom, trails, fills and curves,
 * spill, particles, sheen, then the baseline, labels and handle. finish turns the floats into the
 * picture's image. Because every blend is source-over, this order decides what ends up on top.
 */
#include "ReferencePicture.h"

#include "TarnSpectralDisplay.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace orvane::dsp::ui::displaytests
{

using namespace spectral;

namespace
{
const juce::Colour inkColour (0xffdfcfa4);
const juce::Colour gridColour (0xffa5ad97);

// Each value is rounded half to even on its own, so the box's right edge is round(x) + round(w)
// rather than round(x + w). For example, x = 0.5 and w = 0.5 give an empty box at 0.
juce::Rectangle<int> wholePixels (float x, float y, float w, float h)
{
    return { roundHalfEven (x), roundHalfEven (y), roundHalfEven (w), roundHalfEven (h) };
}

juce::PathStrokeType plainStroke (float width)
{
    // Mitered joins and butt ends, so only the given width reaches past the path.
    return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

// Separable 7-tap binomial (1 6 15 20 15 6 1) / 64 on each byte of every ARGB pixel, sums
// truncated, edges repeated: horizontally into scratch, then vertically into out.
void blur (const juce::Image& in, juce::Image& scratch, juce::Image& out)
{
    // The weights sum to 64, so the shift by 6 divides by 64 with truncation. A flat run of 255
    // stays 255, while a lone 255 pixel becomes 20 x 255 / 64 = 79 at its centre.
    constexpr int weights[] = { 1, 6, 15, 20, 15, 6, 1 };
    const auto pass = [&] (const juce::Image& from, juce::Image& to, bool horizontal) {
        const juce::Image::BitmapData src (from, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData dst (to, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < src.height; ++y)
            for (int x = 0; x < src.width; ++x)
                for (int b = 0; b < 4; ++b)
                {
                    int sum = 0;
                    for (int t = 0; t < 7; ++t)
                    {
                        // Clamping the tap position repeats the edge pixel, so the borders neither
                        // darken nor read outside the image.
                        const auto sx = horizontal ? std::clamp (x + t - 3, 0, src.width - 1) : x;
                        const auto sy = horizontal ? y : std::clamp (y + t - 3, 0, src.height - 1);
                        sum += weights[t] * src.getPixelPointer (sx, sy)[b];
                    }
                    // All four bytes, alpha included, are blurred alike. Because JUCE keeps ARGB
                    // pixels premultiplied, the blurred colours stay consistent with the blurred
                    // alpha.
                    dst.getPixelPointer (x, y)[b] = (juce::uint8) (sum >> 6);
                }
    };
    // The horizontal pass writes into scratch and the vertical pass reads from it, so in and out
    // are never read and written in the same pass.
    pass (in, scratch, true);
    pass (scratch, out, false);
}

// A colour with alpha 0 ... 1 at a pixel centre.
struct Paint
{
    // r, g and b are not premultiplied and run from 0 to 255. a runs from 0 to 1.
    float r, g, b, a;
};
using Shader = std::function<Paint (float x, float y)>;

Paint plain (juce::Colour colour, float alpha)
{
    return { (float) colour.getRed(), (float) colour.getGreen(), (float) colour.getBlue(), alpha };
}

Shader solid (juce::Colour colour, float alpha)
{
    const auto paint = plain (colour, alpha);
    // The paint is captured by value, and the position is ignored.
    return [paint] (float, float) { return paint; };
}

// A linear gradient between two colours, each with its alpha, from one point to another.
Shader gradient (juce::Colour c1, float a1, juce::Point<float> p1, juce::Colour c2, float a2, juce::Point<float> p2)
{
    return [=] (float x, float y) {
        const auto d = p2 - p1;
        // t is the point's projection onto p1 to p2, as a fraction of the distance between them,
        // clamped to 0 ... 1. With p1 = (0, 0), p2 = (10, 0) and x = 2.5, t = 0.25, and points
        // before p1 or beyond p2 take the end colours.
        const auto t = std::clamp (((x - p1.x) * d.x + (y - p1.y) * d.y) / (d.x * d.x + d.y * d.y), 0.0f, 1.0f);
        const auto mix = [t] (float u, float v) { return u + (v - u) * t; };
        return Paint { mix ((float) c1.getRed(), (float) c2.getRed()), mix ((float) c1.getGreen(), (float) c2.getGreen()),
                       mix ((float) c1.getBlue(), (float) c2.getBlue()), mix (a1, a2) };
    };
}

// A floating-point RGB frame that operations are blended onto, each through the window's clip.
class Canvas
{
public:
    // clip is cut to the canvas's bounds, so no operation can reach outside the buffers. The
    // stencil is at least 1 x 1, so a zero-sized state still makes a valid image. Building a
    // Canvas zeroes every coverage layer of the picture it writes into.
    Canvas (int w, int h, const juce::Path& clipPath, juce::Rectangle<int> clipRect, ReferencePicture& pictureIn)
        : width (w), height (h), windowClip (clipPath), clip (clipRect.getIntersection ({ w, h })), picture (pictureIn),
          stencil (juce::Image::ARGB, std::max (w, 1), std::max (h, 1), true, juce::SoftwareImageType())
    {
        // Three floats per pixel, row by row.
        rgb.assign ((size_t) (w * h) * 3, 0.0f);
        for (auto& layer : picture.coverage)
            layer.assign ((size_t) (w * h), 0.0f);
    }

    // Overwrites every pixel with an opaque colour instead of blending, and leaves coverage
    // untouched.
    void fillAll (juce::Colour colour)
    {
        for (size_t i = 0; i < rgb.size(); i += 3)
        {
            rgb[i] = colour.getRed();
            rgb[i + 1] = colour.getGreen();
            rgb[i + 2] = colour.getBlue();
        }
    }

    // Draws with draw (in white, through the window's clip) within bounds, then blends shader
    // there by the coverage drawn.
    void operation (PictureLayer layer, juce::Rectangle<float> bounds, const std::function<void (juce::Graphics&)>& draw, const Shader& shader)
    {
        // Bounds are widened by 2 pixels to catch antialiased edges, then cut to clip, so nothing
        // is drawn outside the inner rectangle.
        const auto area = bounds.getSmallestIntegerContainer().expanded (2).getIntersection (clip);
        if (area.isEmpty())
            return;
        // Only the area is cleared. Stale stencil pixels outside it are never read, because the
        // loop below visits the area alone.
        stencil.clear (area);
        {
            juce::Graphics g (stencil);
            // The Graphics lives in its own scope, so its drawing is finished before BitmapData
            // reads the stencil.
            g.reduceClipRegion (windowClip);
            g.reduceClipRegion (area);
            g.setColour (juce::Colours::white);
            draw (g);
        }
        const juce::Image::BitmapData cover (stencil, juce::Image::BitmapData::readOnly);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                // The stencil's alpha byte is the coverage. Uncovered pixels are skipped without
                // calling the shader.
                const auto c = cover.getPixelPointer (x, y)[juce::PixelARGB::indexA];
                if (c == 0)
                    continue;
                const auto paint = shader ((float) x + 0.5f, (float) y + 0.5f);
                // The effective alpha is coverage times the paint's alpha. For example, half
                // coverage of paint at 0.4 gives 0.2.
                blend (layer, x, y, paint, (float) c / 255.0f * paint.a);
            }
    }

    void fillPath (PictureLayer layer, const juce::Path& path, const Shader& shader)
    {
        operation (
            layer, path.getBounds(), [&] (juce::Graphics& g) { g.fillPath (path); }, shader);
    }

    void strokePath (PictureLayer layer, const juce::Path& path, const juce::PathStrokeType& stroke, const Shader& shader)
    {
        // An empty path returns before any stencil work.
        if (path.isEmpty())
            return;
        operation (
            layer, path.getBounds().expanded (stroke.getStrokeThickness() + 1.0f), [&] (juce::Graphics& g) { g.strokePath (path, stroke); }, shader);
    }

    void text (const juce::String& text, juce::Rectangle<int> box, juce::Justification justification, const juce::Font& font, juce::Colour colour,
               float alpha)
    {
        operation (
            staticLayer, box.toFloat(), [&] (juce::Graphics& g) {
                g.setFont (font);
                g.drawText (text, box, justification, true);
            },
            solid (colour, alpha));
    }

    // Where the window's clip lets ink through, 0 ... 1.
    std::vector<float> clipCoverage()
    {
        // Clears and refills the whole stencil, so it must not run between an operation's drawing
        // and its read-back. Both clips are applied as in operation, and the result is row-major
        // coverage from 0 to 1.
        std::vector<float> coverage ((size_t) (width * height), 0.0f);
        stencil.clear ({ width, height });
        {
            juce::Graphics g (stencil);
            g.reduceClipRegion (windowClip);
            g.reduceClipRegion (clip);
            g.fillAll (juce::Colours::white);
        }
        const juce::Image::BitmapData cover (stencil, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                coverage[(size_t) (y * width + x)] = (float) cover.getPixelPointer (x, y)[juce::PixelARGB::indexA] / 255.0f;
        return coverage;
    }

    // Blends premultiplied colour (0 ... 255) at alpha a over a pixel.
    void blendPremultiplied (int x, int y, float r, float g, float b, float a)
    {
        // Premultiplied source-over: dst = src + dst x (1 - a). For example, r = 127.5 at a = 0.5
        // over 100 gives 177.5.
        auto* p = rgb.data() + (size_t) (y * width + x) * 3;
        p[0] = r + p[0] * (1.0f - a);
        p[1] = g + p[1] * (1.0f - a);
        p[2] = b + p[2] * (1.0f - a);
    }

    void blend (PictureLayer layer, int x, int y, Paint paint, float a)
    {
        blendPremultiplied (x, y, paint.r * a, paint.g * a, paint.b * a, a);
        // Each layer keeps the largest alpha any of its operations left at the pixel, not a sum,
        // so overlapping strokes do not add up past their strongest.
        auto& most = picture.coverage[(size_t) layer][(size_t) (y * width + x)];
        most = std::max (most, a);
    }

    void finish()
    {
        // A fresh opaque image replaces any earlier one. Each channel is rounded and clamped to a
        // byte, so a float of 255.4 becomes 255 and a negative float becomes 0.
        picture.image = juce::Image (juce::Image::ARGB, std::max (width, 1), std::max (height, 1), true, juce::SoftwareImageType());
        juce::Image::BitmapData out (picture.image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = rgb.data() + (size_t) (y * width + x) * 3;
                const auto byte = [] (float v) { return (juce::uint8) std::clamp ((int) std::lround (v), 0, 255); };
                out.setPixelColour (x, y, juce::Colour (byte (p[0]), byte (p[1]), byte (p[2])));
            }
    }

    const int width, height;

private:
    // Held by reference, so the path passed in must outlive the Canvas, as state.windowClip does
    // here.
    const juce::Path& windowClip;
    const juce::Rectangle<int> clip;
    // The canvas writes coverage layers and the final image straight into the caller's picture.
    ReferencePicture& picture;
    juce::Image stencil;
    std::vector<float> rgb;
};
} // namespace

ReferencePicture drawReferencePicture (const DisplayState& state)
{
    ReferencePicture picture;
    const auto w = (float) state.width, h = (float) state.height;
    // Lengths are scaled by the width over 1648. For example, w = 824 gives k = 0.5, margins of 10
    // and 4.5, and a 804-wide inner area.
    const auto k = w / 1648.0f;
    const auto innerX = 20.0f * k, innerY = 9.0f * k;
    const auto innerW = std::max (w - 40.0f * k, 0.0f), innerH = std::max (h - 18.0f * k, 0.0f);
    const auto halfW = innerW / 2.0f, centreX = innerX + halfW;
    // The baseline sits at 0.555 h. A band at 1 reaches 0.445 h above it, to 0.11 h, and 0.345 h
    // below it, to 0.9 h.
    const auto baseY = 0.555f * h, up = 0.445f * h, down = 0.345f * h;
    // The smoothed level is scaled by ten and clamped, so a level of 0.05 gives 0.5 and anything
    // from 0.1 up gives full activity.
    const auto activity = std::clamp (state.levelSmoothed * 10.0f, 0.0f, 1.0f);
    const auto clip = wholePixels (innerX, innerY, innerW, innerH);

    Canvas canvas (state.width, state.height, state.windowClip, clip, picture);
    canvas.fillAll (juce::Colour (0xff08100d));

    // Bands.
    AxisReadings readings;
    // The readings start at the low cut's axis position. Each channel's spectrum is read at every
    // reading and shaped by bandLevel with the current activity.
    buildAxisReadings ((float) axisPosition (state.lowCutHz, state.sampleRate), readings);
    float bands[2][pointCount];
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < pointCount; ++i)
            bands[ch][i] = bandLevel (readSpectrum (state.spectrum[(size_t) ch].data(), readings[(size_t) i]), activity);
    // The scale is the smaller of the computed one and the state's own. It is computed before
    // joinCentre alters the bands, and then applied to both channels.
    const auto scale = std::min (computeSpectrumScale (bands[0], bands[1], w, h), state.spectrumScale);
    joinCentre (bands[0], bands[1]);
    for (auto& channel : bands)
        for (auto& v : channel)
            v *= scale;

    const auto fmax = topFrequency (state.sampleRate);
    // The frequency axis is log1p(f / 90), normalised between the low cut and the top frequency.
    // With a low cut of 20 Hz and a top of 20 kHz, 1 kHz maps to (2.494 - 0.201) / (5.408 -
    // 0.201), about 0.44.
    const auto lowLog = std::log1p ((double) state.lowCutHz / 90.0);
    const auto axisAt = [&] (double f) {
        return (float) std::clamp ((std::log1p (f / 90.0) - lowLog) / (std::log1p (fmax / 90.0) - lowLog), 0.0, 1.0);
    };

    // Grid.
    for (const auto f : { 100.0, 250.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
    {
        // Grid lines above Nyquist, or at or below the low cut, are skipped.
        if (f > state.sampleRate / 2.0 || f <= (double) state.lowCutHz)
            continue;
        for (const auto s : { -1.0f, 1.0f })
        {
            // Each line is mirrored about the centre, rounded to a column and clamped inside the
            // clip.
            const auto column = std::clamp (roundHalfEven (centreX + s * axisAt (f) * halfW), clip.getX(), clip.getRight() - 1);
            canvas.operation (
                staticLayer, { (float) column, innerY, 1.0f, innerH },
                [&] (juce::Graphics& g) { g.drawVerticalLine (column, innerY, innerY + innerH); },
                solid (gridColour, f == 1000.0 ? 0.07f : 0.027f));
        }
    }

    // Index i lies i / 255 of the half width from the centre, leftwards for channel 0 and
    // rightwards otherwise.
    const auto xAt = [&] (int ch, int i) { return ch == 0 ? centreX - (float) i / 255.0f * halfW : centreX + (float) i / 255.0f * halfW; };

    // Everything that divides by innerW or innerH is skipped when the inner rectangle has no area.
    if (innerW > 0.0f && innerH > 0.0f)
    {
        // Bloom: dots into a 256 x 112 image, blurred, drawn stretched over the inner rectangle
        // at 0.24 and 1.2 lower at 0.015 (bilinear, as a stretched image is sampled).
        {
            // The glow images are 256 x 112 whatever the display's size, and are created cleared.
            juce::Image glow (juce::Image::ARGB, 256, 112, true, juce::SoftwareImageType());
            juce::Image scratch (juce::Image::ARGB, 256, 112, true, juce::SoftwareImageType());
            juce::Image blurred (juce::Image::ARGB, 256, 112, true, juce::SoftwareImageType());
            const auto gw = 256.0f, gh = 112.0f;
            // The baseline is mapped from screen rows into glow rows.
            const auto baseRow = (baseY - innerY) / innerH * gh;
            {
                juce::Image::BitmapData pixels (glow, juce::Image::BitmapData::readWrite);
                for (int j = 0; j < pointCount; ++j)
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const auto v = bands[ch][j];
                        // Bands below 0.003 leave no dot.
                        if (v < 0.003f)
                            continue;
                        const auto gx = gw / 2.0f + (ch == 0 ? -1.0f : 1.0f) * (float) j / 255.0f * gw / 2.0f;
                        const auto top = baseRow - v * up / innerH * gh;
                        const auto bottom = baseRow + v * down / innerH * gh;
                        // Dot alpha grows with the fourth power of the band over the scale: 0.012
                        // at zero and 0.047 at full scale, capped later at 0.85.
                        const auto a = std::pow (v / scale, 4.0f) * 0.035f + 0.012f;
                        // For each point, the top and bottom dots are drawn first with argument 1
                        // at half alpha, then with argument 0 at full alpha.
                        for (const auto y : { top, bottom })
                            TarnSpectralDisplay::drawDotSprite (pixels, gx, y, 1, inkColour.withAlpha (std::clamp (a / 2.0f, 0.0f, 0.85f)));
                        for (const auto y : { top, bottom })
                            TarnSpectralDisplay::drawDotSprite (pixels, gx, y, 0, inkColour.withAlpha (std::clamp (a, 0.0f, 0.85f)));
                    }
            }
            blur (glow, scratch, blurred);

            // Clip coverage is taken once and shared by both bloom passes.
            const auto clipCoverage = canvas.clipCoverage();
            const juce::Image::BitmapData source (blurred, juce::Image::BitmapData::readOnly);
            // A bilinear read of one byte, with u and v clamped into the image and the second
            // texel capped at index 255 or 111, so edges repeat.
            const auto sample = [&] (float u, float v, int byte) {
                u = std::clamp (u, 0.0f, gw - 1.0f);
                v = std::clamp (v, 0.0f, gh - 1.0f);
                const auto u0 = (int) u, v0 = (int) v;
                const auto u1 = std::min (u0 + 1, 255), v1 = std::min (v0 + 1, 111);
                const auto fu = u - (float) u0, fv = v - (float) v0;
                const auto at = [&] (int px, int py) { return (float) source.getPixelPointer (px, py)[byte]; };
                return (at (u0, v0) * (1.0f - fu) + at (u1, v0) * fu) * (1.0f - fv) + (at (u0, v1) * (1.0f - fu) + at (u1, v1) * fu) * fv;
            };
            // Two passes: the bloom in place at 0.24, then a copy shifted 1.2 pixels down at
            // 0.015.
            for (const auto& [shift, opacity] : { std::pair { 0.0f, 0.24f }, std::pair { 1.2f, 0.015f } })
            {
                for (int y = clip.getY(); y < clip.getBottom(); ++y)
                    for (int x = clip.getX(); x < clip.getRight(); ++x)
                    {
                        const auto px = (float) x + 0.5f, py = (float) y + 0.5f;
                        const auto cc = clipCoverage[(size_t) (y * state.width + x)];
                        // A pixel is drawn only if its centre is inside the shifted inner
                        // rectangle and the window clip lets some ink through.
                        if (cc <= 0.0f || px < innerX || px >= innerX + innerW || py < innerY + shift || py >= innerY + shift + innerH)
                            continue;
                        // The -0.5 maps pixel centres onto texel centres, so the first texel's
                        // centre lands at u = 0.
                        const auto u = (px - innerX) / innerW * gw - 0.5f, v = (py - innerY - shift) / innerH * gh - 0.5f;
                        const auto alpha = sample (u, v, juce::PixelARGB::indexA) / 255.0f;
                        if (alpha <= 0.0f)
                            continue;
                        const auto f = opacity * cc;
                        // The blurred bytes are already premultiplied, so the sampled r, g and b
                        // times f go straight into blendPremultiplied alongside alpha times f.
                        canvas.blendPremultiplied (x, y, sample (u, v, juce::PixelARGB::indexR) * f, sample (u, v, juce::PixelARGB::indexG) * f,
                                                   sample (u, v, juce::PixelARGB::indexB) * f, alpha * f);
                        auto& reach = picture.coverage[bloomLayer][(size_t) (y * state.width + x)];
                        // The bloom layer records alpha times clip coverage, without either pass's
                        // opacity.
                        reach = std::max (reach, alpha * cc);
                    }
            }
        }

        // Trails, oldest first.
        {
            // The phase is historyClock x 30, clamped to 0 ... 1. For example, 0.01 gives 0.3.
            const auto phase = (float) std::clamp (state.historyClock * 30.0, 0.0, 1.0);
            const auto frames = (int) state.history.size();
            // n counts down, so age runs from frames - 1 to 0 and the oldest frame is painted
            // first, under the newer ones.
            for (int n = frames; n >= 1; --n)
            {
                const auto age = n - 1;
                // With 10 frames and a write index of 3, age 0 reads slot 2 and age 9 reads slot
                // 3. The sum never goes negative, because age is at most frames - 1.
                const auto& frame = state.history[(size_t) (((int) state.historyWriteIndex - age + frames - 1) % frames)];
                const auto t = (float) age + phase;
                // The newest frame fades in as the phase grows and the oldest fades out, while the
                // frames between them stay at full strength.
                const auto fade = age == 0 ? smoothstep (phase) : (age == frames - 1 ? smoothstep (1.0f - phase) : 1.0f);
                // Alpha falls by exp(-0.095) per unit of t from 0.055 times activity. depth
                // shrinks each older frame's curve by 2.5 % per unit of t.
                const auto alpha = std::exp (-0.095f * t) * 0.055f * activity * fade;
                const auto depth = 1.0f - 0.025f * t;
                float curves[2][pointCount];
                for (int i = 0; i < pointCount; ++i)
                {
                    curves[0][i] = bandLevel (readSpectrum (frame.left.data(), readings[(size_t) i]), frame.activity * depth) * scale;
                    curves[1][i] = bandLevel (readSpectrum (frame.right.data(), readings[(size_t) i]), frame.activity * depth) * scale;
                }
                joinCentre (curves[0], curves[1]);
                // One path holds four subpaths: upper and lower for each channel.
                juce::Path path;
                for (int ch = 0; ch < 2; ++ch)
                    for (const auto sign : { -1.0f, 1.0f })
                        for (int i = 0; i < pointCount; ++i)
                        {
                            const juce::Point<float> p { xAt (ch, i), baseY + sign * curves[ch][i] * (sign < 0.0f ? up : down) };
                            if (i == 0)
                                path.startNewSubPath (p);
                            else
                                path.lineTo (p);
                        }
                // A zero alpha, for example with no activity, draws nothing.
                if (alpha > 0.0f)
                    canvas.strokePath (trailLayer, path, plainStroke (0.52f), solid (inkColour, alpha));
            }
        }

        // Curves, their fills and the spill's segments by bucket.
        std::array<juce::Path, 48> spillUpper, spillLower;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* v = bands[ch];
            const juce::Point<float> centre { centreX, baseY }, edge { ch == 0 ? centreX - halfW : centreX + halfW, baseY };
            juce::Path upper, lower, area;
            for (int i = 0; i < pointCount; ++i)
            {
                const juce::Point<float> p { xAt (ch, i), baseY - v[i] * up }, q { xAt (ch, i), baseY + v[i] * down };
                if (i == 0)
                {
                    upper.startNewSubPath (p);
                    area.startNewSubPath (p);
                    lower.startNewSubPath (q);
                }
                else
                {
                    upper.lineTo (p);
                    area.lineTo (p);
                    lower.lineTo (q);
                }
            }
            // Going back along the lower curve, from the outer edge inward, closes the area
            // between the two curves into one polygon.
            for (int i = pointCount - 1; i >= 0; --i)
                area.lineTo (xAt (ch, i), baseY + v[i] * down);
            area.closeSubPath();

            // The fill and the strokes fade from the centre to this channel's outer edge.
            canvas.fillPath (fillLayer, area, gradient (inkColour, 0.032f * activity, centre, inkColour, 0.006f * activity, edge));
            const auto strokeShader = gradient (inkColour, 0.76f * activity, centre, inkColour, 0.67f * activity, edge);
            canvas.strokePath (curveLayer, upper, plainStroke (1.05f), strokeShader);
            canvas.strokePath (curveLayer, lower, plainStroke (0.7f), strokeShader);

            for (int i = 1; i < pointCount; ++i)
            {
                const auto a = v[i - 1], b = v[i];
                // Strength is the segment's higher end over the scale, to the fourth power, times
                // overloadGlow x 2.4, capped at 1. For example, an end at full scale with a glow
                // of 0.5 gives 1.2, capped to 1.
                const auto e = std::min (std::pow (std::max (a, b) / scale, 4.0f) * state.overloadGlow * 2.4f, 1.0f);
                if (e < 0.008f)
                    continue;
                const auto time = (float) state.animationTime;
                // The wobble moves between about 0.84 and 1.0, varying with time, index and
                // channel.
                const auto wobble = std::sin (time * 4.1f + (float) i * 0.73f + 0.8f * (float) ch) * 0.055f + 0.92f
                    + std::sin (time * 7.3f + (float) i * 0.31f) * 0.025f;
                // Bucket 0 is never stroked, because the loop below starts at 1. Segments whose
                // wobble times strength rounds below 1/47 therefore leave no spill.
                const auto bucket = (size_t) std::clamp (roundHalfEven (wobble * e * 47.0f), 0, 47);
                spillUpper[bucket].startNewSubPath (xAt (ch, i - 1), baseY - a * up);
                spillUpper[bucket].lineTo (xAt (ch, i), baseY - b * up);
                spillLower[bucket].startNewSubPath (xAt (ch, i - 1), baseY + a * down);
                spillLower[bucket].lineTo (xAt (ch, i), baseY + b * down);
            }
        }

        // Spill: four round-capped strokes of each bucket's path.
        for (size_t n = 1; n < 48; ++n)
            for (const auto& [path, factor] : { std::pair<const juce::Path*, float> { &spillUpper[n], 1.0f }, { &spillLower[n], 0.84f } })
            {
                constexpr juce::uint32 colours[] = { 0xffcf4318, 0xffff6627, 0xffff8a3b, 0xffffd28b };
                constexpr float alphas[] = { 0.085f, 0.24f, 0.72f, 0.76f };
                constexpr float widths[] = { 4.8f, 2.8f, 1.45f, 0.62f };
                const auto level = (float) n / 47.0f;
                // Four round-capped strokes, from the widest and faintest to the narrowest, each
                // at the bucket's level n / 47 times its own alpha.
                for (int layer = 0; layer < 4; ++layer)
                    canvas.strokePath (spillLayer, *path, juce::PathStrokeType (widths[layer], juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                                       solid (juce::Colour (colours[layer]), level * alphas[layer] * factor));
            }

        // Particles: short vertical strokes, in 64 alpha buckets per set.
        std::array<juce::Path, 64> near, far;
        for (const auto& particle : state.particles)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto p = std::clamp (particle.position * 255.0f, 0.0f, 255.0f);
                const auto k0 = (int) std::floor (p);
                // The band value is interpolated between the two points around the particle's
                // fractional index, for example a position of 0.5 reads between points 127 and
                // 128.
                const auto v = readSpectrum (bands[ch], { k0, std::min (k0 + 1, 255), p - (float) k0 });
                if (v < 0.009f)
                    continue;
                const auto shimmer = std::sin (particle.rate * (float) state.animationTime + particle.phase) * 0.22f + 0.78f;
                const auto brightness = std::sqrt (v) * (particle.height * 0.45f + 0.15f) * shimmer;
                // level is capped at 0.67. f fades a particle in as its band goes from 0.009 to
                // 0.025. The bucket combines both, and bucket 0 is never drawn.
                const auto level = std::clamp ((brightness * 13.0f + 0.5f) * 0.05583333f, 0.0f, 0.67f);
                const auto f = std::clamp ((v - 0.009f) / 0.016f, 0.0f, 1.0f);
                const auto bucket = (size_t) std::clamp (roundHalfEven (smoothstep (f) * level / 0.67f * 63.0f), 0, 63);
                const auto x = ch == 0 ? centreX - particle.position * halfW : centreX + particle.position * halfW;
                const auto yTop = baseY - v * up * particle.height, yBottom = baseY + v * down * particle.height;
                auto& path = (particle.position < 0.35f ? near : far)[bucket];
                path.startNewSubPath (x, yTop);
                // The upper tick runs down from yTop by 0.7 + size, toward the baseline. The lower
                // tick runs up from yBottom.
                path.lineTo (x, yTop + 0.7f + particle.size);
                path.startNewSubPath (x, yBottom);
                path.lineTo (x, yBottom - 0.6f - 0.65f * particle.size);
            }
        for (size_t n = 1; n < 64; ++n)
        {
            // Bucket n is stroked at n x 0.67 / 63, with far particles at 0.8 of that and a
            // thinner stroke.
            canvas.strokePath (particleLayer, near[n], plainStroke (0.65f), solid (inkColour, (float) n * 0.67f / 63.0f));
            canvas.strokePath (particleLayer, far[n], plainStroke (0.55f), solid (inkColour, (float) n * 0.67f / 63.0f * 0.8f));
        }
    }

    // Sheen; baseline and centre line; labels, captions, handle, CLIP.
    canvas.operation (
        sheenLayer, { innerX, innerY, innerW, innerH }, [&] (juce::Graphics& g) { g.fillRect (juce::Rectangle<float> (innerX, innerY, innerW, innerH)); },
        gradient (juce::Colour (0xffd0dcce), 0.023f, { innerX, innerY }, juce::Colours::black, 0.0f,
                  { 0.7f * (innerX + innerW), innerY + innerH }));

    const auto line = [&] (juce::Line<float> l, float width, juce::Colour colour, float alpha) {
        juce::Path path;
        path.addLineSegment (l, width);
        canvas.fillPath (staticLayer, path, solid (colour, alpha));
    };
    // The baseline's alpha rises with activity, from 0.22 to 0.42.
    line ({ innerX, baseY, innerX + innerW, baseY }, 0.7f, inkColour, activity * 0.2f + 0.22f);
    line ({ centreX, innerY, centreX, innerY + innerH }, 0.85f, gridColour, 0.055f);

    // The font scales with k and is held between 11 and 14 points.
    const juce::Font font (std::clamp (k * 16.0f, 11.0f, 14.0f));
    const std::pair<double, const char*> labels[] = { { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } };
    for (const auto& [f, label] : labels)
    {
        // Labels at or below the low cut are skipped.
        if (f <= (double) state.lowCutHz)
            continue;
        for (const auto s : { -1.0f, 1.0f })
            canvas.text (label, wholePixels (centreX + s * axisAt (f) * halfW - 18.0f, 0.82f * h, 36.0f, 14.0f), juce::Justification::centred, font,
                         gridColour, 0.69f);
    }
    canvas.text ("L", wholePixels (innerX + 5.0f, baseY - 20.0f, 24.0f, 14.0f), juce::Justification::centredLeft, font, inkColour, 0.78f);
    canvas.text ("R", wholePixels (innerX + innerW - 29.0f, baseY - 20.0f, 24.0f, 14.0f), juce::Justification::centredRight, font, inkColour, 0.78f);
    juce::Path disc, ring;
    disc.addEllipse (centreX - 4.0f, baseY - 4.0f, 8.0f, 8.0f);
    // The handle is a dark disc filled first, then outlined in ink on top.
    canvas.fillPath (staticLayer, disc, solid (juce::Colour (0xff07100a), 1.0f));
    canvas.strokePath (staticLayer, disc, juce::PathStrokeType (1.0f), solid (inkColour, 0.88f));
    // The low cut is printed rounded half to even.
    canvas.text (juce::String (roundHalfEven (state.lowCutHz)) + " Hz", wholePixels (centreX - 29.0f, baseY + 8.0f, 58.0f, 14.0f),
                 juce::Justification::centred, font, inkColour, 0.88f);
    // CLIP is drawn only while flash time remains.
    if (state.clipFlashSeconds > 0.0f)
        canvas.text ("CLIP", wholePixels (centreX - 28.0f, innerY + 17.0f, 56.0f, 14.0f), juce::Justification::centred, font, juce::Colour (0xffff9652), 1.0f);

    // finish must come last, since it turns the accumulated floats into the picture's image.
    canvas.finish();
    return picture;
}

} // namespace orvane::dsp::ui::displaytests
