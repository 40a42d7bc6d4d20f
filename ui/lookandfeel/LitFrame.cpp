/*
 * Computes the integer weights that light a dial's filmstrip frame, and blends the frame from four
 * or six strips. lightAmount turns glow, time and gain into a light strength out of 4096.
 * fourLightWeights and sixLightWeights split that strength among the light strips and give the
 * rest to the base. composeLitFrame checks strips and weights, then blends frame k into a
 * LitFrameCache, skipping the work when frame, weights and pixel data match its last blend.
 * loadKnobStrips decodes and size-checks a knob's strips once, ahead of drawing.
 */
#include "LitFrame.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvane::dsp::ui
{

namespace
{
// Nearest integer, halves to even (the default rounding mode).
long long roundHalfEven (double value) noexcept
{
    return std::llrint (value);
}

// NaN, infinities and non-positive values all count as 0.
float positiveOrZero (float value) noexcept
{
    return std::isfinite (value) && value > 0.0f ? value : 0.0f;
}
} // namespace

void LitFrameCache::reset (int frameWidth, int frameHeight)
{
    // Sizes below 1 become 1; frameIndex -1 matches no frame, so the next compose always blends.
    frame = juce::Image (juce::Image::ARGB, std::max (frameWidth, 1), std::max (frameHeight, 1), true, juce::SoftwareImageType());
    frameIndex = -1;
    weights = {};
    sources = {};
}

int frameIndexForPosition (float sliderPosition, int frames) noexcept
{
    if (frames < 1)
        return 0;

    // Example: 10 frames at position 0.5 gives 4.5, which rounds half to even to frame 4; position
    // 0.55 gives 4.95 and frame 5.
    const float scaled = (float) (frames - 1) * sliderPosition;
    // Also catches NaN, for which every comparison is false.
    if (! (scaled > 0.0f))
        return 0;
    if (scaled >= (float) (frames - 1))
        return frames - 1;

    return (int) std::nearbyint (scaled);
}

int lightAmount (float glow, double seconds, float phase, float gain) noexcept
{
    if (! std::isfinite (glow) || glow <= 0.0f)
        return 0;

    const double g = std::min (glow, 1.0f);
    const double s = std::isfinite (seconds) ? seconds : 0.0;
    const double p = std::isfinite (phase) ? (double) phase : 0.0;
    // Gain is clamped to 0 ... 1, and a NaN or negative gain means no light.
    const double k = ! std::isfinite (gain) || gain < 0.0f ? 0.0 : std::min ((double) gain, 1.0);

    // The flicker lies within 0.96 plus or minus 0.04, so between 0.92 and 1.0 of full light.
    const double flicker = 0.96 + 0.025 * std::sin ((double) 0.71f * s + p)
        + 0.015 * std::sin (1.7027432182456679 * s + 1.7 * p + 0.8);

    // Example: glow 0.5, gain 1 and flicker 0.96 give 0.5 x 4096 x 0.96 = 1966.08, so 1966.
    return (int) std::clamp (roundHalfEven (g * fullLightWeight * k * flicker), 0LL, (long long) fullLightWeight);
}

std::array<int, 4> fourLightWeights (float glow, const std::array<float, 3>& glowWeights,
                                     double seconds, float phase, float gain) noexcept
{
    const int e = lightAmount (glow, seconds, phase, gain);
    const double left = positiveOrZero (glowWeights[0]);
    const double centre = positiveOrZero (glowWeights[1]);
    const double right = positiveOrZero (glowWeights[2]);

    const double sum = left + centre + right;
    // With no balance at all, the whole light goes to the centre.
    const int centreShare = sum > 0.0 ? (int) roundHalfEven (e * centre / sum) : e;
    const double sides = right + left;
    const int leftShare = sides > 0.0 ? (int) roundHalfEven ((e - centreShare) * left / sides) : 0;
    // Right takes what remains, so the four weights always sum to 4096. Example: e 2048 with
    // balance {1, 2, 1} gives centre 1024, left round(1024 x 1 / 2) = 512, right 512 and base
    // 2048.
    const int rightShare = e - centreShare - leftShare;

    return { fullLightWeight - e, centreShare, leftShare, rightShare };
}

std::array<int, 6> sixLightWeights (float glow, const std::array<float, 5>& glowBands,
                                    double seconds, float phase, float gain) noexcept
{
    const int e = lightAmount (glow, seconds, phase, gain);
    // The base gets whatever the light does not; band i goes to weights[i + 1].
    std::array<int, 6> weights { fullLightWeight - e, 0, 0, 0, 0, 0 };
    if (e == 0)
        return weights;

    std::array<double, 5> bands {};
    for (size_t i = 0; i < bands.size(); ++i)
        bands[i] = positiveOrZero (glowBands[i]);

    const double total = std::accumulate (bands.begin(), bands.end(), 0.0);
    // With no band energy, the light goes to weights[3], the centre.
    if (! (total > 0.0))
    {
        weights[3] = e;
        return weights;
    }

    std::array<double, 5> remainders {};
    int handedOut = 0;
    for (size_t i = 0; i < bands.size(); ++i)
    {
        // Flooring first keeps handedOut at most e, and since each remainder is below 1, between 0
        // and 4 units are left over.
        const double exact = e * bands[i] / total;
        const double whole = std::floor (exact);
        weights[i + 1] = (int) whole;
        remainders[i] = exact - whole;
        handedOut += (int) whole;
    }

    // The units still missing go one each to the largest remainders, lower index first on ties.
    std::array<size_t, 5> order { 0, 1, 2, 3, 4 };
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return remainders[a] > remainders[b]; });
    // Example: e 1000 over bands {1, 1, 1, 0, 0} floors to 333 three times and leaves one unit;
    // the tie goes to index 0, giving {3096, 334, 333, 333, 0, 0}.
    for (size_t n = 0; n < order.size() && handedOut < e; ++n, ++handedOut)
        ++weights[order[n] + 1];

    return weights;
}

bool composeLitFrame (LitFrameCache& cache, const juce::Image* sources, const int* weights, int sourceCount, int k)
{
    // Every check runs before the cache is touched, so a false return leaves the cache as it was.
    if (sourceCount != 4 && sourceCount != 6)
        return false;

    const int fw = cache.frame.getWidth();
    const int fh = cache.frame.getHeight();
    if (! cache.frame.isValid() || fw < 1 || fh < 1 || k < 0)
        return false;

    int sum = 0;
    for (int i = 0; i < sourceCount; ++i)
    {
        const auto& source = sources[i];
        // A width / fw of k or less means the strip has fewer than k + 1 whole frames.
        if (! source.isValid() || source.getFormat() != juce::Image::ARGB || source.getHeight() != fh
            || source.getWidth() / fw <= k)
            return false;
        if (weights[i] < 0 || weights[i] > fullLightWeight)
            return false;
        sum += weights[i];
    }
    // Each weight lies in 0 ... 4096 and the total must be exactly 4096, which keeps every blended
    // byte within 0 ... 255.
    if (sum != fullLightWeight)
        return false;

    // Slots past sourceCount stay 0 and null, so the key also tells a four-source call from a
    // six-source one.
    std::array<int, 6> key {};
    std::array<const juce::ImagePixelData*, 6> identities {};
    for (int i = 0; i < sourceCount; ++i)
    {
        key[(size_t) i] = weights[i];
        identities[(size_t) i] = sources[i].getPixelData();
    }

    // Cache hit: the same frame, weights and pixel data, so cache.frame already holds this blend.
    if (cache.frameIndex == k && cache.weights == key && cache.sources == identities)
        return true;

    {
        // The block closes every BitmapData before the cache records its new inputs.
        juce::Image::BitmapData target (cache.frame, juce::Image::BitmapData::writeOnly);
        std::array<std::unique_ptr<const juce::Image::BitmapData>, 6> reads;
        for (int i = 0; i < sourceCount; ++i)
            reads[(size_t) i] = std::make_unique<const juce::Image::BitmapData> (sources[i], k * fw, 0, fw, fh);

        // Four bytes per pixel, as every source was checked to be ARGB.
        const int bytesPerRow = fw * 4;
        std::vector<uint32_t> accumulator ((size_t) bytesPerRow);

        for (int y = 0; y < fh; ++y)
        {
            // Starting at 2048, half of 4096, makes the shift by 12 round to nearest. Example:
            // weights 2048 and 2048 on bytes 100 and 201 give 2048 x 301 + 2048 = 618496, and
            // 618496 >> 12 = 151. The largest total, 4096 x 255 + 2048, fits easily in 32 bits.
            std::fill (accumulator.begin(), accumulator.end(), 2048u);

            for (int i = 0; i < sourceCount; ++i)
            {
                const auto weight = (uint32_t) weights[i];
                // Zero-weight sources add nothing and are skipped here, though they were still
                // validated above.
                if (weight == 0)
                    continue;

                const uint8_t* row = reads[(size_t) i]->getLinePointer (y);
                for (int b = 0; b < bytesPerRow; ++b)
                    accumulator[(size_t) b] += weight * row[b];
            }

            uint8_t* out = target.getLinePointer (y);
            for (int b = 0; b < bytesPerRow; ++b)
                out[b] = (uint8_t) (accumulator[(size_t) b] >> 12);
        }
    }

    // Recorded only after a full blend, so the key always describes the frame's pixels.
    cache.frameIndex = k;
    cache.weights = key;
    cache.sources = identities;
    return true;
}

bool composeLitFrame (LitFrameCache& cache, const std::array<juce::Image, 4>& sources, int frameIndex, const std::array<int, 4>& weights)
{
    return composeLitFrame (cache, sources.data(), weights.data(), 4, frameIndex);
}

bool composeLitFrame (LitFrameCache& cache, const std::array<juce::Image, 6>& sources, int frameIndex, const std::array<int, 6>& weights)
{
    return composeLitFrame (cache, sources.data(), weights.data(), 6, frameIndex);
}

std::array<int, 4> glowFrameWeights (float glow) noexcept
{
    const float level = std::isfinite (glow) ? std::clamp (glow, 0.0f, 1.0f) : 0.0f;
    // c lies in 0 ... 256 and both weights are multiplied by 16, so they sum to 4096. Example:
    // glow 0.25 gives c 64 and {3072, 1024, 0, 0}.
    const int c = (int) roundHalfEven (level * 256.0);
    return { (256 - c) * 16, c * 16, 0, 0 };
}

bool composeGlowFrame (LitFrameCache& cache, const juce::Image& base, const juce::Image& light, int frameIndex, float glow)
{
    // The light image fills all three light slots; two of them carry weight 0 but must still be
    // valid ARGB strips for the blend to run.
    return composeLitFrame (cache, std::array<juce::Image, 4> { base, light, light, light }, frameIndex, glowFrameWeights (glow));
}

namespace
{
// The decoded strip when its header and its pixels have exactly the reference size (and, when
// asked, are ARGB), else a null image. The header rules a wrong size out before any decoding.
juce::Image decodeStripOfSize (const ImageBytes& bytes, int referenceWidth, int referenceHeight, bool argbOnly)
{
    const auto header = readPngHeaderInfo (bytes);
    if (! header.valid || header.width != referenceWidth || header.height != referenceHeight || (argbOnly && ! header.decodesToArgb))
        return {};

    auto image = SharedImageCache::decode (bytes);
    if (! image.isValid() || image.getWidth() != referenceWidth || image.getHeight() != referenceHeight
        || (argbOnly && image.getFormat() != juce::Image::ARGB))
        return {};
    return image;
}
} // namespace

std::optional<KnobStrips> loadKnobStrips (const ControlVisual& visual, int frameCount)
{
    // Requires the expected frame count and square frames of 1 ... 1024 pixels.
    if (visual.frameCount != frameCount || visual.frameWidth < 1 || visual.frameWidth > 1024 || visual.frameWidth != visual.frameHeight)
        return std::nullopt;

    // The header rules out a wrong size before anything is decoded.
    const auto expectedWidth = (int64_t) frameCount * visual.frameWidth;
    // expectedWidth is a 64-bit product, so a large frame count cannot wrap before the comparison.
    const auto header = readPngHeaderInfo (visual.baseStrip);
    if (! header.valid || header.width != expectedWidth || header.height != visual.frameHeight)
        return std::nullopt;

    KnobStrips strips;
    strips.base = SharedImageCache::decode (visual.baseStrip);
    const int width = strips.base.getWidth();
    const int height = strips.base.getHeight();
    if (! strips.base.isValid() || width != expectedWidth || height != visual.frameHeight)
        return std::nullopt;

    strips.litLayersEnabled = visual.enabled;
    const auto needsArgb = strips.litLayersEnabled;
    // With lit layers, the light strip must be ARGB like the base; a non-ARGB base leaves light
    // null, which also turns hasLitLayers off.
    if (! (needsArgb && strips.base.getFormat() != juce::Image::ARGB))
        strips.light = decodeStripOfSize (visual.lightStrip, width, height, needsArgb);

    if (strips.hasLitLayers())
    {
        // Each directional strip is null when absent or mismatched, and that does not affect the
        // others.
        strips.lightLeft = decodeMatchingStrip (visual.lightLeftStrip, width, height);
        strips.lightRight = decodeMatchingStrip (visual.lightRightStrip, width, height);
        strips.innerLightLeft = decodeMatchingStrip (visual.innerLightLeftStrip, width, height);
        strips.innerLightRight = decodeMatchingStrip (visual.innerLightRightStrip, width, height);
    }

    return strips;
}

juce::Image decodeMatchingStrip (const ImageBytes& bytes, int referenceWidth, int referenceHeight)
{
    // Empty bytes give a null image without reading a header.
    if (bytes.empty())
        return {};

    return decodeStripOfSize (bytes, referenceWidth, referenceHeight, true);
}

} // namespace orvane::dsp::ui
