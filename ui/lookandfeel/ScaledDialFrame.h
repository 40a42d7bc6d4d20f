#pragma once

#include "PrescaledImage.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <vector>

namespace orvane::dsp::ui
{

// One dial's frame at the size it is shown: the frame of each of its strips resampled once per
// frame index and size (as the framework's drawImage would stretch it), and, for a lit dial,
// their blend at that size, so that showing the dial is a copy at whole pixels. Blending after
// resampling gives what resampling the blend gave, to within a step of rounding.
class ScaledDialFrame
{
public:
    // Frame k (frames frameWidth x frameHeight, side by side) of a strip at size x size; a plain
    // frame and the light drawn over it keep one slot each (0 and 1).
    const juce::Image& plain (const juce::Image& strip, int frameIndex, int frameWidth, int frameHeight, int size, int slot = 0);

    // Frame k of four or six strips blended with integer weights summing to 4096, as
    // composeLitFrame blends them, at size x size. When the inputs do not fit (see
    // composeLitFrame) the last blend stays.
    const juce::Image& lit (const juce::Image* strips, const int* weights, int count, int frameIndex, int frameWidth,
                            int frameHeight, int size);

    // Resamples frame k of the strips that lit() would blend, so that the first lit frame does
    // not wait for it.
    void prepareLit (const juce::Image* strips, int count, int frameIndex, int frameWidth, int frameHeight, int size);

private:
    std::array<PrescaledImage, 6> frames;
    juce::Image blended;
    int blendedIndex = -1;
    std::array<int, 6> blendedWeights {};
    std::array<juce::Image, 6> blendedSources; // held, so that no other strip can take their pixels' place
    std::vector<uint32_t> accumulator;
};

} // namespace orvane::dsp::ui
