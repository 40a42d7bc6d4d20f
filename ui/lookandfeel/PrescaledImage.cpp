/*
 * Caches one resampled area of an image. get rebuilds it only when the source's pixel data, the
 * area, the clamped size or the caller's version differs from the last build. draw uses the cached
 * image only at a one-to-one device scale.
 */
#include "PrescaledImage.h"

namespace orvane::dsp::ui
{

bool PrescaledImage::isReady (const juce::Image& newSource, juce::Rectangle<int> sourceArea, int width, int height,
                              std::uint64_t sourceVersion) const noexcept
{
    // Sizes are clamped to at least 1, as get does, so a zero size still matches the last image.
    return scaled.isValid() && scaled.getWidth() == std::max (width, 1) && scaled.getHeight() == std::max (height, 1)
        && newSource.getPixelData() == source.getPixelData() && sourceArea == area && sourceVersion == version;
}

const juce::Image& PrescaledImage::get (const juce::Image& newSource, juce::Rectangle<int> sourceArea, int width, int height,
                                        std::uint64_t sourceVersion)
{
    width = std::max (width, 1);
    height = std::max (height, 1);
    if (isReady (newSource, sourceArea, width, height, sourceVersion))
        return scaled;

    // Always new pixels, so that whoever keys on this image's pixel data sees the change.
    source = newSource;
    area = sourceArea;
    version = sourceVersion;
    // A fresh, cleared ARGB image, so transparent parts of the area stay transparent.
    scaled = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

    juce::Graphics g (scaled);
    g.drawImage (source, 0, 0, width, height, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    return scaled;
}

void PrescaledImage::draw (juce::Graphics& g, const juce::Image& newSource, juce::Rectangle<int> sourceArea,
                           juce::Rectangle<int> target, std::uint64_t sourceVersion)
{
    if (target.isEmpty() || ! newSource.isValid())
        return;

    // At any other scale, a prescaled copy would be resampled again by the device transform, so
    // the framework draws straight from the source.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        g.drawImage (newSource, target.getX(), target.getY(), target.getWidth(), target.getHeight(), sourceArea.getX(),
                     sourceArea.getY(), sourceArea.getWidth(), sourceArea.getHeight());
        return;
    }

    g.drawImageAt (get (newSource, sourceArea, target.getWidth(), target.getHeight(), sourceVersion), target.getX(), target.getY());
}

void PrescaledImage::reset()
{
    scaled = {};
    source = {};
    area = {};
    version = 0;
}

} // namespace orvane::dsp::ui
