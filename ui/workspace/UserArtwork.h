#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>

namespace orvane::dsp
{

// The three pictures of the hardware panel a user can replace with PNG files of their own.
namespace UserArtwork
{
enum Slot
{
    chassis = 0,
    mainKnobStrip = 1,
    secondaryKnobStrip = 2
};

inline constexpr std::array<const char*, 3> chooserTitles { "Choose Tarn chassis artwork", "Choose Tarn main knob strip",
                                                            "Choose Tarn secondary knob strip" };
inline constexpr std::array<const char*, 3> requirements {
    "a readable PNG chassis at a 5:3 aspect ratio",
    "a 65-frame 256-pixel square PNG strip (16640 \xc3\x97 256)",
    "a 145-frame 256-pixel square PNG strip (37120 \xc3\x97 256)",
};
inline constexpr std::array<const char*, 3> settingsKeys { "panelArtPath", "mainKnobPath", "smallKnobPath" };

inline constexpr int minimumChassisSide = 64;
inline constexpr int maximumChassisSide = 8192;
inline constexpr int mainStripWidth = 16640;
inline constexpr int secondaryStripWidth = 37120;
inline constexpr int stripHeight = 256;

// A PNG file larger than this is not read at all: far above any compressed image of the largest
// accepted size, so a huge file named by a stored path costs nothing.
inline constexpr std::size_t maximumFileBytes = std::size_t { 256 } << 20;

// 64 to 8192 pixels a side and within 0.05 of 5:3, computed in single precision.
bool isAcceptedChassisSize (int width, int height) noexcept;

// What the slot accepts: the chassis test, or the exact strip size.
bool isAcceptedSize (int slot, int width, int height) noexcept;

// Reads a PNG file for the slot as a software image; a null image when the file is missing,
// unreadable, not a regular file, larger than maximumFileBytes, not a PNG, or declares a size
// the slot refuses. The size comes from the PNG header before anything is decoded, so a small
// crafted file cannot make the decoder allocate gigabytes.
juce::Image loadImage (const juce::File& file, int slot);
} // namespace UserArtwork

// Writes the image as a PNG file. The file is replaced only once the whole image is written, so a
// failed write leaves any previous file intact. False for an invalid image or a failed write.
bool writePngFile (const juce::Image& image, const juce::File& file);

} // namespace orvane::dsp
