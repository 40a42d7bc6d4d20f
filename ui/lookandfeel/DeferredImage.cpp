/*
 * Holds a theme image's header and decodes its pixels through the shared cache on the first get,
 * keeping the result only when it matches that header.
 */
#include "DeferredImage.h"

namespace orvane::dsp::ui
{

DeferredImage::DeferredImage (const ImageBytes& source) noexcept
    : bytes (&source), header (readPngHeaderInfo (source))
{
}

const juce::Image& DeferredImage::get()
{
    if (! decoded)
    {
        // Set before decoding, so a failed or mismatched decode is not retried and get keeps
        // returning a null image.
        decoded = true;

        if (header.valid && bytes != nullptr)
        {
            auto candidate = SharedImageCache::decode (*bytes);
            const bool asPromised = candidate.isValid() && candidate.getWidth() == header.width
                && candidate.getHeight() == header.height
                && (candidate.getFormat() == juce::Image::ARGB) == header.decodesToArgb;
            if (asPromised)
                image = candidate;
        }
    }

    return image;
}

void DeferredImage::reset() noexcept
{
    bytes = nullptr;
    header = {};
    image = {};
    decoded = false;
}

} // namespace orvane::dsp::ui
