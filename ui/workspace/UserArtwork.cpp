/*
 * Checks user PNG artwork against the rules of its slot before decoding it, and writes images out
 * as PNG. loadImage reads at most maximumFileBytes, reads the size from the PNG header, and
 * decodes only if the slot accepts that size.
 */
#include "UserArtwork.h"

#include "SafeFileReader.h"
#include "SafeFileWriter.h"
#include "SharedImageCache.h"

#include <cmath>
#include <string>

namespace orvane::dsp
{

bool UserArtwork::isAcceptedChassisSize (int width, int height) noexcept
{
    if (width < minimumChassisSide || height < minimumChassisSide || width > maximumChassisSide || height > maximumChassisSide)
        return false;

    const float ratio = static_cast<float> (width) / static_cast<float> (height);
    // A 1000 x 600 image has a ratio of about 1.667 and passes. A 1000 x 640 image has a ratio of
    // 1.5625, which is about 0.104 away, and is refused.
    return std::abs (ratio - 1.6666666f) <= 0.05f;
}

bool UserArtwork::isAcceptedSize (int slot, int width, int height) noexcept
{
    switch (slot)
    {
        case chassis: return isAcceptedChassisSize (width, height);
        case mainKnobStrip: return width == mainStripWidth && height == stripHeight;
        case secondaryKnobStrip: return width == secondaryStripWidth && height == stripHeight;
        // An unknown slot accepts nothing, so loadImage returns a null image for it.
        default: return false;
    }
}

juce::Image UserArtwork::loadImage (const juce::File& file, int slot)
{
    std::string bytes;

    // Any status other than ok yields a null image, and no PNG parsing happens.
    if (SafeFileReader::readBytes (file, maximumFileBytes, bytes) != SafeFileReader::Status::ok)
        return {};

    const auto header = ui::readPngHeaderInfo (bytes.data(), bytes.size());

    if (! header.valid || ! isAcceptedSize (slot, header.width, header.height))
        return {};

    return ui::decodePngBytes (bytes.data(), bytes.size());
}

bool writePngFile (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return false;

    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat format;

    // The PNG is encoded fully in memory first, so a failed encode never touches the file.
    if (! format.writeImageToStream (image, encoded))
        return false;

    return SafeFileWriter::write (file, encoded.getData(), encoded.getDataSize());
}

} // namespace orvane::dsp
