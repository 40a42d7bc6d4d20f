#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace orvane::dsp::ui
{

// An area of an image resampled once to the size it is shown at, as the framework's drawImage
// would resample it there, so that showing it is a plain copy at whole pixels rather than a
// transformed fill every frame. Made again when the source image, its area, the size or the
// caller's version of the source's pixels changes.
class PrescaledImage
{
public:
    const juce::Image& get (const juce::Image& source, juce::Rectangle<int> sourceArea, int width, int height,
                            std::uint64_t sourceVersion = 0);

    // Draws the area of source into target (whole pixels) as g.drawImage would: prescaled and
    // copied when g maps logical pixels one to one onto the device, else through the framework.
    void draw (juce::Graphics& g, const juce::Image& source, juce::Rectangle<int> sourceArea, juce::Rectangle<int> target,
               std::uint64_t sourceVersion = 0);

    // Whether get() would return the image made last, without resampling.
    bool isReady (const juce::Image& source, juce::Rectangle<int> sourceArea, int width, int height,
                  std::uint64_t sourceVersion = 0) const noexcept;

    void reset();

private:
    juce::Image scaled;
    juce::Image source; // held, so that its pixel data cannot be freed and another's take its place
    juce::Rectangle<int> area;
    std::uint64_t version = 0;
};

} // namespace orvane::dsp::ui
