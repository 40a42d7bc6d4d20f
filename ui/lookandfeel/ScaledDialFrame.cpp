/*
 * Produces a dial frame scaled to size x size pixels, either plain from one strip or blended from
 * four or six strips with integer weights summing to 4096. Each strip's frame is resampled once
 * into its own PrescaledImage slot in frames. lit blends those scaled frames byte by byte and
 * keeps the result along with the frame index, weights and source images it came from, so an
 * unchanged request returns the last blend.
 */
#include "ScaledDialFrame.h"

#include "LitFrame.h"
#include "VectorLoops.h"

#include <algorithm>
#include <vector>

namespace orvane::dsp::ui
{

namespace
{
// The blend's loops, built for AVX2 too and chosen when the library loads.
TARN_VECTOR_LOOP void accumulateBytes (uint32_t* __restrict sums, const uint8_t* __restrict bytes,
                                       uint32_t weight, size_t count)
{
    // Same arithmetic as composeLitFrame: each sum gains weight x byte, and storeBytes divides by
    // 4096 with a shift.
    for (size_t b = 0; b < count; ++b)
        sums[b] += weight * bytes[b];
}

TARN_VECTOR_LOOP void storeBytes (uint8_t* __restrict bytes, const uint32_t* __restrict sums, size_t count)
{
    for (size_t b = 0; b < count; ++b)
        bytes[b] = (uint8_t) (sums[b] >> 12);
}

// Compares pixel data, so two handles to the same pixels count as the same source.
bool sameSources (const std::array<juce::Image, 6>& a, const std::array<juce::Image, 6>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].getPixelData() != b[i].getPixelData())
            return false;
    return true;
}
} // namespace

const juce::Image& ScaledDialFrame::plain (const juce::Image& strip, int frameIndex, int frameWidth, int frameHeight, int size, int slot)
{
    // Only slots 0 and 1 serve plain frames; any other slot is clamped to them.
    return frames[(size_t) std::clamp (slot, 0, 1)].get (strip, { frameIndex * frameWidth, 0, frameWidth, frameHeight }, size, size);
}

void ScaledDialFrame::prepareLit (const juce::Image* strips, int count, int frameIndex, int frameWidth, int frameHeight, int size)
{
    // Scales each strip that holds the frame ahead of time, so a later lit call finds its inputs
    // ready.
    for (int i = 0; i < std::min (count, (int) frames.size()); ++i)
        if (strips[i].isValid() && strips[i].getWidth() / std::max (frameWidth, 1) > frameIndex)
            frames[(size_t) i].get (strips[i], { frameIndex * frameWidth, 0, frameWidth, frameHeight }, size, size);
}

const juce::Image& ScaledDialFrame::lit (const juce::Image* strips, const int* weights, int count, int frameIndex,
                                         int frameWidth, int frameHeight, int size)
{
    // On any invalid input, the last blend, possibly a null image, is returned unchanged.
    if ((count != 4 && count != 6) || frameIndex < 0 || frameWidth < 1 || frameHeight < 1 || size < 1)
        return blended;

    int sum = 0;
    std::array<int, 6> key {};
    std::array<juce::Image, 6> sources;
    for (int i = 0; i < count; ++i)
    {
        const auto& strip = strips[i];
        if (! strip.isValid() || strip.getFormat() != juce::Image::ARGB || strip.getHeight() != frameHeight
            || strip.getWidth() / frameWidth <= frameIndex || weights[i] < 0 || weights[i] > fullLightWeight)
            return blended;
        sum += weights[i];
        key[(size_t) i] = weights[i];
        // Holding the images keeps their pixel data alive, so the pointer comparison in
        // sameSources cannot match freed memory reused by another image.
        sources[(size_t) i] = strip;
    }
    if (sum != fullLightWeight)
        return blended;

    // Frames are square, so the width check covers the height.
    if (blended.isValid() && blended.getWidth() == size && blendedIndex == frameIndex && blendedWeights == key && sameSources (blendedSources, sources))
        return blended;

    // Reallocated only when the size changes; otherwise its pixels are overwritten in place.
    if (! blended.isValid() || blended.getWidth() != size || blended.getHeight() != size)
        blended = juce::Image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());

    {
        juce::Image::BitmapData target (blended, juce::Image::BitmapData::writeOnly);
        std::array<std::unique_ptr<const juce::Image::BitmapData>, 6> reads;
        // Zero-weight strips are neither scaled nor read, and their null reads are skipped below.
        for (int i = 0; i < count; ++i)
            if (weights[i] != 0)
                reads[(size_t) i] = std::make_unique<const juce::Image::BitmapData> (
                    frames[(size_t) i].get (strips[i], { frameIndex * frameWidth, 0, frameWidth, frameHeight }, size, size),
                    juce::Image::BitmapData::readOnly);

        // Every byte of the premultiplied pixels: (sum of weight x source + 2048) >> 12.
        const auto bytesPerRow = (size_t) size * 4;
        accumulator.resize (bytesPerRow);
        for (int y = 0; y < size; ++y)
        {
            std::fill (accumulator.begin(), accumulator.end(), 2048u);
            for (int i = 0; i < count; ++i)
                if (reads[(size_t) i] != nullptr)
                    accumulateBytes (accumulator.data(), reads[(size_t) i]->getLinePointer (y), (uint32_t) weights[i], bytesPerRow);
            storeBytes (target.getLinePointer (y), accumulator.data(), bytesPerRow);
        }
    }

    blendedIndex = frameIndex;
    blendedWeights = key;
    // Recorded only after the blend is written.
    blendedSources = sources;
    return blended;
}

} // namespace orvane::dsp::ui
