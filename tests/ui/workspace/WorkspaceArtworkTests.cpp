// The user's own artwork on a real workspace: which sizes each picture takes, files that are not
// good images, the panel and dials drawing the user's pictures (pixels checked) and the built-in
// ones again after a restore, appearance packs exported, moved, loaded and refused, and PNG files
// replaced only once they are complete.
#include "AppearancePack.h"
#include "EditorStage.h"
#include "OrvaneParameterControl.h"
#include "OrvanePluginProcessor.h"
#include "OrvaneWorkspaceComponent.h"
#include "PanelGeometry.h"
#include "SharedImageCache.h"
#include "TarnFilmstripLookAndFeel.h"
#include "TarnModule.h"
#include "ThemeTestSupport.h"
#include "UserArtwork.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

using namespace orvane::dsp;

namespace
{
// Each test colour puts most of its weight in one channel, so isMostly can tell it from the
// built-in art. This red is 208 against 40 and 40.
const juce::Colour chassisColour { 0xffd02828 }; // red
const juce::Colour mainStripColour { 0xff28c028 }; // green
const juce::Colour smallStripColour { 0xff2848e0 }; // blue

// Returns an opaque RGB image of one colour. Callers encode it as PNG or JPEG, or compare it with
// what the workspace wrote.
juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), colour);
    return image;
}

juce::File writeSolidPng (const juce::File& file, int width, int height, juce::Colour colour)
{
    const auto png = tarn::test::encodePng (solidImage (width, height, colour));
    // Cases reuse the same file names, so any earlier file at the path is removed before the new
    // bytes go in. A failed write is reported with the full path.
    file.deleteFile();
    EXPECT_TRUE (file.replaceWithData (png.data(), png.size())) << file.getFullPathName();
    return file;
}

// The channel the colour is made of stands out from the other two: true for the test colours
// above, false for the built-in art's greys and metals.
bool isMostly (juce::Colour pixel, juce::Colour expected)
{
    // Worked example: for chassisColour, e is (208, 40, 40). A pixel of (208, 40, 40) passes. A
    // grey of (200, 200, 200) fails, because its red is not 80 above its green.
    const int p[] = { pixel.getRed(), pixel.getGreen(), pixel.getBlue() };
    const int e[] = { expected.getRed(), expected.getGreen(), expected.getBlue() };
    // This is the index of the expected colour's largest channel: 0 for red, 1 for green, 2 for
    // blue. On a tie, max_element picks the first.
    const auto strongest = (int) (std::max_element (std::begin (e), std::end (e)) - std::begin (e));
    // In the pixel, every channel other than the strongest must sit at least 80 below it. So 208
    // needs the other two at 128 or less.
    for (int c = 0; c < 3; ++c)
        if (c != strongest && p[strongest] < p[c] + 80)
            return false;
    return true;
}

// PNG chunk CRC (ISO 3309), so that crafted headers pass the decoder's own checks.
std::uint32_t crc32 (const char* data, size_t size)
{
    // PNG's CRC starts from all ones and takes each byte a bit at a time against the reflected
    // polynomial. It then inverts the result, so a decoder that checks chunk CRCs accepts the
    // crafted files.
    std::uint32_t crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        // Each byte goes into the low bits first. The inner loop then shifts out all eight bits.
        crc ^= (std::uint8_t) data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // The final inversion is part of the PNG definition. Without it, every chunk would fail the
    // decoder's check.
    return ~crc;
}

// PNG stores lengths, sizes and CRCs with the most significant byte first. 1800 (0x708) comes out
// as the bytes 00 00 07 08.
void appendBigEndian (std::string& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += (char) ((value >> shift) & 0xff);
}

// A chunk is the data's length, four type letters, the data, then a CRC over type and data but not
// length. That is why the type and data are joined into one string before the CRC.
void appendChunk (std::string& png, const char* type, const std::string& data)
{
    // The length counts only the data, not the type letters or the CRC.
    appendBigEndian (png, (std::uint32_t) data.size());
    const auto typed = std::string (type, 4) + data;
    png += typed;
    appendBigEndian (png, crc32 (typed.data(), typed.size()));
}

// A PNG of about a hundred bytes whose header declares the given size, followed by a few bytes
// of image data that would not fill it.
std::string pngClaiming (std::uint32_t width, std::uint32_t height)
{
    // This is the eight-byte signature that every PNG decoder checks before anything else.
    std::string png ("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    // IHDR data is 13 bytes: width and height here, then the five format bytes appended below.
    appendBigEndian (header, width);
    appendBigEndian (header, height);
    header += std::string ("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    appendChunk (png, "IHDR", header);
    // A dozen bytes of image data, far too few for any of the sizes the tests declare. Only a
    // check on the header's size can refuse such a file before decoding tries to fill the picture.
    appendChunk (png, "IDAT", std::string ("\x78\x9c\x63\x60\x60\x60\x00\x00\x00\x04\x00\x01", 12));
    // IEND closes the file with empty data. Its CRC covers only the four type letters.
    appendChunk (png, "IEND", {});
    return png;
}

// A PNG of one colour, in any of the formats a painting program may save (the framework's writer
// makes only 8-bit RGB and RGBA): one pixel's bytes repeated (bit depth 8 or 16), or one byte of
// packed pixels repeated (bit depth below 8), with optional palette, transparency and Adam7.
struct PngFormat
{
    // Used only in failure messages.
    const char* name;
    std::uint8_t bitDepth, colourType;
    // At bit depth 8 or 16 this holds the bytes of one whole pixel. Below 8 only its first byte is
    // used, repeated as packed samples.
    std::string pixel;
    // A palette becomes a PLTE chunk and a transparency a tRNS chunk. When either is empty, its
    // chunk is left out.
    std::string palette = {};
    std::string transparency = {};
    bool interlaced = false;
};

std::string solidPng (int width, int height, const PngFormat& format)
{
    // Builds one scanline: filter byte 0, then the data. Below 8 bits the byte count rounds up:
    // 1000 pixels take (4000 + 7) / 8 = 500 bytes at 4 bits, and 125 at 1 bit.
    const auto rowOf = [&format] (int pixels) {
        std::string row (1, '\0'); // no filter
        if (format.bitDepth >= 8)
            for (int i = 0; i < pixels; ++i)
                row += format.pixel;
        else
            row += std::string ((size_t) (pixels * format.bitDepth + 7) / 8, format.pixel[0]);
        // Repeating one packed byte also fills any padding bits in a row's last byte with the same
        // pattern. No decoder reads those bits.
        return row;
    };

    // Raw holds the scanlines of the whole picture, or of every Adam7 pass in turn, before
    // compression.
    std::string raw;
    // Without interlacing, the picture is height full-width rows one after another.
    if (! format.interlaced)
        for (int y = 0; y < height; ++y)
            raw += rowOf (width);
    else
    {
        // Each row of passes holds one Adam7 pass as x start, y start, x step and y step, in the
        // standard's pass order.
        const int passes[7][4] = { { 0, 0, 8, 8 }, { 4, 0, 8, 8 }, { 0, 4, 4, 8 }, { 2, 0, 4, 4 }, { 0, 2, 2, 4 }, { 1, 0, 2, 2 }, { 0, 1, 1, 2 } };
        for (const auto& p : passes)
        {
            // A pass's columns and rows are the ceiling of (size − start) / step. For width 1000,
            // the second pass (x start 4, step 8) gives (1000 − 4 + 7) / 8 = 125 columns. For
            // height 600, the last pass (y start 1, step 2) gives 300 rows.
            const auto passWidth = (width - p[0] + p[2] - 1) / p[2], passHeight = (height - p[1] + p[3] - 1) / p[3];
            // A pass with no columns adds no rows at all, not even filter bytes. PNG leaves empty
            // passes out of the stream entirely.
            if (passWidth > 0)
                for (int y = 0; y < passHeight; ++y)
                    raw += rowOf (passWidth);
        }
    }

    // Collects the compressed scanlines that become the single IDAT chunk.
    juce::MemoryOutputStream compressed;
    {
        // Kept in its own scope so the compressor is destroyed, and flushes its last bytes, before
        // compressed is read below. Level 6 only trades speed for size.
        juce::GZIPCompressorOutputStream zlib (compressed, 6);
        zlib.write (raw.data(), raw.size());
    }

    std::string png ("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian (header, (std::uint32_t) width);
    appendBigEndian (header, (std::uint32_t) height);
    // The last five IHDR bytes: bit depth, colour type, compression and filter method (both 0),
    // and interlace method (1 for Adam7).
    header += (char) format.bitDepth;
    header += (char) format.colourType;
    header += std::string (2, '\0');
    header += (char) (format.interlaced ? 1 : 0);
    appendChunk (png, "IHDR", header);
    // Chunks are appended in the order PNG requires: PLTE before tRNS, and both before IDAT.
    if (! format.palette.empty())
        appendChunk (png, "PLTE", format.palette);
    if (! format.transparency.empty())
        appendChunk (png, "tRNS", format.transparency);
    // All of the compressed data goes in one IDAT chunk, whatever its size.
    appendChunk (png, "IDAT", std::string ((const char*) compressed.getData(), compressed.getDataSize()));
    appendChunk (png, "IEND", {});
    return png;
}

// The bytes of a real PNG with another bit depth and colour type in its header (CRC mended).
std::string withHeaderFormat (std::string png, std::uint8_t bitDepth, std::uint8_t colourType)
{
    // In any PNG, IHDR's data starts at offset 16, after the 8-byte signature and the chunk's
    // length and type. Width is at 16–19 and height at 20–23, so bit depth is byte 24 and colour
    // type byte 25.
    png[24] = (char) bitDepth;
    png[25] = (char) colourType;
    std::string crc;
    // The CRC covers the type letters and the 13 data bytes, which are 17 bytes from offset 12. It
    // sits at offsets 29–32, right after them.
    appendBigEndian (crc, crc32 (png.data() + 12, 17));
    // Replacing the CRC in place keeps every other byte of the file, so the only fault a decoder
    // can find is the format itself.
    png.replace (29, 4, crc);
    return png;
}

// Reads the whole file into a string, so tests can compare exact bytes or cut them up.
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

// Same as writeSolidPng but for raw bytes, which may be any content, valid or not.
void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.deleteFile();
    EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size())) << file.getFullPathName();
}

// Reads only the header, through the parser the application itself uses. An unreadable header
// gives an empty rectangle, so a size comparison fails instead of crashing.
juce::Rectangle<int> pngSize (const juce::File& file)
{
    const auto bytes = bytesOf (file);
    const auto header = ui::readPngHeaderInfo (bytes.data(), bytes.size());
    return header.valid ? juce::Rectangle<int> (header.width, header.height) : juce::Rectangle<int>();
}

// Files in a folder, hidden ones (temporary files left behind) included.
juce::StringArray fileNamesIn (const juce::File& folder)
{
    // Lists one level only, files and folders alike. The wildcard makes no exception for hidden
    // names.
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    // A case-sensitive sort, so each test can write the names it expects in one fixed order. '-'
    // sorts before '.', as in "My Pack-assets" before "My Pack.json".
    names.sort (false);
    return names;
}

// What the workspace shows now: which pictures (by their pixel data) and whether each is the built-in one.
struct Appearance
{
    // These pointers compare identity, not pixels. A picture replaced by an identical copy still
    // counts as a change, so equality means nothing was swapped.
    const juce::ImagePixelData* panel = nullptr;
    const juce::ImagePixelData* mainStrip = nullptr;
    const juce::ImagePixelData* smallStrip = nullptr;
    // Whether each dial's look-and-feel reports its built-in strip. These flags can change without
    // the pointers changing.
    bool mainBuiltIn = false;
    bool smallBuiltIn = false;

    // The defaulted comparison checks all five members, so one failed check covers every slot.
    bool operator== (const Appearance&) const = default;
};

Appearance appearanceOf (const OrvaneWorkspaceComponent& workspace)
{
    // Dereferences the main dial's look-and-feel pointer. It is therefore called only on
    // workspaces that have one; the plain-theme test never calls it.
    return { workspace.getPanelArt().getPixelData(), workspace.getMainDialLookAndFeel()->getStrip().getPixelData(),
             workspace.getSmallDialLookAndFeel().getSharedStrip().getPixelData(),
             workspace.getMainDialLookAndFeel()->isStripBuiltIn(), workspace.getSmallDialLookAndFeel().isSmallStripBuiltIn() };
}

juce::String manifestText (const juce::String& stem, int finish = 0)
{
    return "{\"format\": \"orvane.tarn.appearance.v1\", \"finish\": " + juce::String (finish) + ", \"panel\": \"" + stem
        + "-assets/tarn-panel.png\", \"mainKnob\": \"" + stem + "-assets/tarn-main-knob.png\", \"smallKnob\": \"" + stem
        + "-assets/tarn-small-knob.png\"}";
}

class WorkspaceArtwork : public ::testing::Test
{
protected:
    // The three good pictures, written once for the whole program.
    static void SetUpTestSuite()
    {
        // A uniquely named folder under the temporary directory, so runs side by side cannot
        // collide.
        fixtures() = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarn-artwork-fixtures", {}, false);
        ASSERT_TRUE (fixtures().createDirectory().wasOk());
        // A 1800 x 1080 chassis and two strips of exactly the sizes UserArtwork accepts, each a
        // test colour that isMostly can recognise.
        writeSolidPng (chassisFile(), 1800, 1080, chassisColour);
        writeSolidPng (mainStripFile(), UserArtwork::mainStripWidth, UserArtwork::stripHeight, mainStripColour);
        writeSolidPng (smallStripFile(), UserArtwork::secondaryStripWidth, UserArtwork::stripHeight, smallStripColour);
    }

    // Removes the fixtures, including the good pack that BadPacksAreRefusedAndChangeNothing
    // exports into this folder.
    static void TearDownTestSuite() { fixtures().deleteRecursively(); }

    static juce::File& fixtures()
    {
        // A function-local static, so the static suite hooks and every test share one folder
        // value.
        static juce::File folder;
        return folder;
    }
    static juce::File chassisFile() { return fixtures().getChildFile ("chassis.png"); }
    static juce::File mainStripFile() { return fixtures().getChildFile ("main-strip.png"); }
    static juce::File smallStripFile() { return fixtures().getChildFile ("small-strip.png"); }

    void SetUp() override
    {
        // A fresh folder for each test, deleted in TearDown. Leftovers never carry from one test
        // into the next.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarn-artwork", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        // A Tarn processor prepared as a host would leave it: stereo in and out, 48 kHz,
        // 512-sample blocks.
        processor = std::make_unique<OrvanePluginProcessor> (std::make_unique<products::tarn::TarnModule>());
        processor->setPlayConfigDetails (2, 2, 48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        workspace = makeWorkspace();
    }

    void TearDown() override
    {
        // The workspace was made from *processor, so it goes first. The folder goes last, after
        // nothing holds its files.
        workspace.reset();
        processor.reset();
        folder.deleteRecursively();
    }

    std::unique_ptr<OrvaneWorkspaceComponent> makeWorkspace()
    {
        auto made = std::make_unique<OrvaneWorkspaceComponent> (*processor);
        // 900 x 540 has the same 5:3 ratio as the 1800 x 1080 chassis fixture.
        made->setSize (900, 540);
        return made;
    }

    // Puts the three fixture pictures in their slots. true picks the main strip and false the
    // secondary one.
    void loadAllUserPictures (OrvaneWorkspaceComponent& target)
    {
        ASSERT_TRUE (target.setPanelArtFromFile (chassisFile()));
        ASSERT_TRUE (target.setKnobStripFromFile (mainStripFile(), true));
        ASSERT_TRUE (target.setKnobStripFromFile (smallStripFile(), false));
    }

    // A pack of the three user pictures, exported by a workspace showing them.
    juce::File exportUserPack (const juce::File& manifest, int finish = 0)
    {
        // Exports from a separate workspace, so the fixture's workspace keeps its pictures. The
        // exporter is destroyed on return, but its pack stays on disk.
        auto exporter = makeWorkspace();
        loadAllUserPictures (*exporter);
        EXPECT_TRUE (exporter->exportAppearancePack (manifest, finish)) << manifest.getFullPathName();
        return manifest;
    }

    juce::Image paintWorkspace()
    {
        // A cleared ARGB software image, so getPixelAt reads exactly what the workspace painted
        // over transparency.
        juce::Image image (juce::Image::ARGB, workspace->getWidth(), workspace->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        workspace->paintEntireComponent (g, false);
        return image;
    }

    // A plain corner of the chassis, where nothing is drawn over it.
    juce::Point<int> chassisCorner() const
    {
        // A rectangle given in panel units, mapped to screen and rounded. Its centre is the pixel
        // the tests sample.
        return panel::toScreen (workspace->getPanelBounds(), { 20, 1000, 150, 60 }).toNearestInt().getCentre();
    }

    juce::Point<int> centreOf (juce::Component& child) const
    {
        // Converts the child's bounds into the workspace's own coordinates, which are the
        // coordinates of the image from paintWorkspace.
        return workspace->getLocalArea (&child, child.getLocalBounds()).getCentre();
    }

    std::vector<juce::Slider*> smallDials() const
    {
        std::vector<juce::Slider*> dials;
        // Only controls drawn as hardware dials are kept. The dial tests expect five of them.
        for (const auto& control : workspace->getParameterControls())
            if (control->isHardwareDial())
                dials.push_back (&control->getSlider());
        return dials;
    }

    juce::File folder;
    std::unique_ptr<OrvanePluginProcessor> processor;
    std::unique_ptr<OrvaneWorkspaceComponent> workspace;
};

//==============================================================================
struct SizeCase
{
    // slot is a UserArtwork slot index, and accepted is the answer expected for that slot and
    // size.
    int slot, width, height;
    bool accepted;
};

TEST (UserArtworkSizes, EachPictureTakesItsOwnSizes)
{
    using UserArtwork::chassis, UserArtwork::mainKnobStrip, UserArtwork::secondaryKnobStrip;
    // The cases pin the rule's edges. At the narrow end, 1000 x 618 is taken and 1000 x 619
    // refused. At the wide end, 1000 x 583 is taken and 1000 x 582 refused. Heights must be at
    // least 64 and sides at most 8192. Strips must match exactly, and unknown slots are refused.
    const SizeCase cases[] = {
        { chassis, 1800, 1080, true }, // 1.6667
        { chassis, 1920, 1080, false }, // 1.7778
        { chassis, 1000, 620, false }, // 1.6129
        { chassis, 1000, 615, true }, // 1.6260
        { chassis, 1000, 583, true }, // 1.7153, just inside
        { chassis, 1000, 582, false }, // 1.7182
        { chassis, 1000, 618, true }, // 1.6181
        { chassis, 1000, 619, false }, // 1.6155
        { chassis, 107, 64, true }, // the smallest height
        { chassis, 100, 60, false }, // height below 64
        { chassis, 64, 40, false },
        { chassis, 8192, 4915, true }, // the largest accepted
        { chassis, 8193, 4916, false }, // a side above 8192
        { chassis, 8192, 8192, false },
        { chassis, 0, 0, false },
        { chassis, -1800, -1080, false },
        { chassis, 16640, 256, false },
        { mainKnobStrip, 16640, 256, true },
        { mainKnobStrip, 16640, 257, false },
        { mainKnobStrip, 16639, 256, false },
        { mainKnobStrip, 37120, 256, false },
        { mainKnobStrip, 1800, 1080, false },
        { secondaryKnobStrip, 37120, 256, true },
        { secondaryKnobStrip, 37120, 255, false },
        { secondaryKnobStrip, 37121, 256, false },
        { secondaryKnobStrip, 16640, 256, false },
        { secondaryKnobStrip, 1800, 1080, false },
        { 3, 37120, 256, false },
        { -1, 1800, 1080, false },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (UserArtwork::isAcceptedSize (c.slot, c.width, c.height), c.accepted) << c.slot << ": " << c.width << " x " << c.height;
        // For the chassis, the general and the chassis-only checks must give the same answer.
        if (c.slot == chassis)
        {
            EXPECT_EQ (UserArtwork::isAcceptedChassisSize (c.width, c.height), c.accepted);
        }
    }
}

// The same rules as above, but through the workspace's file loaders, with a real PNG for each
// size.
TEST_F (WorkspaceArtwork, PicturesOfEachSizeAreTakenOrRefusedFromTheirFiles)
{
    using UserArtwork::chassis, UserArtwork::mainKnobStrip, UserArtwork::secondaryKnobStrip;
    const SizeCase cases[] = {
        { chassis, 1800, 1080, true },
        { chassis, 1920, 1080, false },
        { chassis, 1000, 620, false },
        { chassis, 1000, 615, true },
        { chassis, 107, 64, true },
        { chassis, 100, 60, false },
        { chassis, 16640, 256, false },
        { mainKnobStrip, 16640, 256, true },
        { mainKnobStrip, 16640, 257, false },
        { mainKnobStrip, 37120, 256, false },
        { mainKnobStrip, 1800, 1080, false },
        { secondaryKnobStrip, 37120, 256, true },
        { secondaryKnobStrip, 37120, 255, false },
        { secondaryKnobStrip, 16640, 256, false },
    };

    for (const auto& c : cases)
    {
        // Every picture is red whatever its slot, so the centre-pixel check below works for strips
        // too.
        const auto file = writeSolidPng (folder.getChildFile ("picture.png"), c.width, c.height, chassisColour);
        const auto before = appearanceOf (*workspace);
        const auto taken = c.slot == chassis ? workspace->setPanelArtFromFile (file)
                                             : workspace->setKnobStripFromFile (file, c.slot == mainKnobStrip);
        const auto context = ::testing::Message() << c.slot << ": " << c.width << " x " << c.height;
        // ASSERT, so the checks below never read a slot whose picture was not taken.
        ASSERT_EQ (taken, c.accepted) << context;

        if (! c.accepted)
        {
            // A refused file must leave all three pictures, and both built-in flags, as they were.
            EXPECT_EQ (appearanceOf (*workspace), before) << context;
            continue;
        }

        // Reads back the picture now held in the slot this case loaded.
        const auto& now = c.slot == chassis ? workspace->getPanelArt()
            : c.slot == mainKnobStrip       ? workspace->getMainDialLookAndFeel()->getStrip()
                                            : workspace->getSmallDialLookAndFeel().getSharedStrip();
        EXPECT_EQ (now.getBounds(), juce::Rectangle<int> (c.width, c.height)) << context;
        // The picture taken is held in a software image.
        EXPECT_NE (dynamic_cast<juce::SoftwareImageType*> (now.getPixelData()->createType().get()), nullptr) << context;
        EXPECT_TRUE (isMostly (now.getPixelAt (c.width / 2, c.height / 2), chassisColour)) << context;
        EXPECT_FALSE (workspace->isBuiltInArtwork());
        // Restores the built-in art, so the next case starts from the same state.
        workspace->restoreBuiltInArtwork();
    }
}

TEST_F (WorkspaceArtwork, PicturesInEveryPngFormatAreTakenWithTheirColours)
{
    // The same red as chassisColour. The palette maps index 0 to black and index 1 to this red.
    const std::string red ("\xd0\x28\x28", 3);
    const std::string palette = std::string (3, '\0') + red; // 0 black, 1 red
    struct Case
    {
        PngFormat format;
        juce::Colour expected;
    };
    // The expected colours are 8 bits per channel. 16-bit samples carry the 8-bit value in their
    // high byte, with differing low bytes. 4-bit grey 7 expands to 0x77. Packed palette bytes
    // repeat index 1, and tRNS gives index 1 alpha 0x80.
    const Case cases[] = {
        { { "8-bit RGB", 8, 2, red }, juce::Colour (0xffd02828) },
        { { "8-bit RGBA", 8, 6, red + "\xff" }, juce::Colour (0xffd02828) },
        { { "8-bit RGBA half transparent", 8, 6, red + "\x80" }, juce::Colour (0x80d02828) },
        { { "16-bit RGB", 16, 2, std::string ("\xd0\x11\x28\x22\x28\x33", 6) }, juce::Colour (0xffd02828) },
        { { "16-bit RGBA", 16, 6, std::string ("\xd0\x11\x28\x22\x28\x33\xff\xff", 8) }, juce::Colour (0xffd02828) },
        { { "8-bit grey", 8, 0, "\xc8" }, juce::Colour (0xffc8c8c8) },
        { { "16-bit grey", 16, 0, "\xc8\x01" }, juce::Colour (0xffc8c8c8) },
        { { "1-bit grey", 1, 0, "\xff" }, juce::Colour (0xffffffff) },
        { { "4-bit grey", 4, 0, "\x77" }, juce::Colour (0xff777777) },
        { { "8-bit grey with alpha", 8, 4, "\xc8\xff" }, juce::Colour (0xffc8c8c8) },
        { { "8-bit palette", 8, 3, "\x01", palette }, juce::Colour (0xffd02828) },
        { { "4-bit palette", 4, 3, "\x11", palette }, juce::Colour (0xffd02828) },
        { { "1-bit palette", 1, 3, "\xff", palette }, juce::Colour (0xffd02828) },
        { { "palette with transparency", 8, 3, "\x01", palette, std::string ("\xff\x80", 2) }, juce::Colour (0x80d02828) },
        { { "RGB with a transparent colour elsewhere", 8, 2, red, {}, std::string ("\0\0\0\0\0\0", 6) }, juce::Colour (0xffd02828) },
        { { "interlaced RGB", 8, 2, red, {}, {}, true }, juce::Colour (0xffd02828) },
        { { "interlaced 2-bit palette", 2, 3, "\x55", palette, {}, true }, juce::Colour (0xffd02828) },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("format.png");
        // 1000 x 600 keeps the 5:3 ratio the chassis accepts, so any refusal comes from the format
        // alone.
        writeBytes (file, solidPng (1000, 600, c.format));
        ASSERT_TRUE (workspace->setPanelArtFromFile (file)) << c.format.name;
        const auto& art = workspace->getPanelArt();
        ASSERT_EQ (art.getBounds(), juce::Rectangle<int> (1000, 600)) << c.format.name;
        // An alpha channel is expected exactly when the format can carry transparency: colour
        // types 4 and 6, any tRNS chunk, or a see-through colour. This includes the RGB case whose
        // tRNS names black, a colour that is not in the picture.
        EXPECT_EQ (art.hasAlphaChannel(), c.expected.getAlpha() < 255 || c.format.colourType >= 4 || ! c.format.transparency.empty()) << c.format.name;
        // The points are two opposite corners, the middle, and one near the bottom-left corner. A
        // wrong row or pass layout would show at one of them.
        for (const auto point : { juce::Point<int> (0, 0), { 999, 599 }, { 501, 299 }, { 7, 593 } })
        {
            const auto pixel = art.getPixelAt (point.x, point.y);
            // A tolerance of 2 covers rounding when 16-bit samples are brought down to 8 bits.
            const auto near = [] (int a, int b) { return std::abs (a - b) <= 2; };
            EXPECT_TRUE (near (pixel.getRed(), c.expected.getRed()) && near (pixel.getGreen(), c.expected.getGreen())
                         && near (pixel.getBlue(), c.expected.getBlue()) && near (pixel.getAlpha(), c.expected.getAlpha()))
                << c.format.name << " at " << point.toString() << ": " << pixel.toString();
        }
        // Restores the built-in art, so each format is loaded into the same starting state.
        workspace->restoreBuiltInArtwork();
    }
}

TEST_F (WorkspaceArtwork, FilesThatAreNotGoodPicturesAreRefusedAndChangeNothing)
{
    // Good chassis bytes to cut short, and a small valid PNG whose header the format cases
    // rewrite.
    const auto goodChassis = bytesOf (chassisFile());
    const auto smallPng = bytesOf (writeSolidPng (folder.getChildFile ("small.png"), 300, 180, chassisColour));

    // A real JPEG of an accepted size. It is a valid picture, but not a PNG.
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (solidImage (1800, 1080, chassisColour), jpeg);
    const std::string jpegBytes ((const char*) jpeg.getData(), jpeg.getDataSize());

    // Each maker turns a path into one kind of bad file and returns it. A process that opened the
    // FIFO for reading would wait for a writer, so a loader that tried would hang the test.
    const std::function<juce::File (const juce::File&)> makers[] = {
        [] (const juce::File& f) { return f; }, // missing
        [] (const juce::File& f) { f.createDirectory(); return f; },
        [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); return f; },
        [&] (const juce::File& f) { writeBytes (f, jpegBytes); return f; },
        [] (const juce::File& f) { writeBytes (f, "not a picture at all\n"); return f; },
        [] (const juce::File& f) { writeBytes (f, {}); return f; },
        [&] (const juce::File& f) { writeBytes (f, goodChassis.substr (0, goodChassis.size() / 2)); return f; },
        [&] (const juce::File& f) { writeBytes (f, goodChassis.substr (0, 40)); return f; },
        [&] (const juce::File& f) { writeBytes (f, withHeaderFormat (smallPng, 8, 1)); return f; }, // no colour type 1
        [&] (const juce::File& f) { writeBytes (f, withHeaderFormat (smallPng, 7, 2)); return f; }, // no 7-bit RGB
        [&] (const juce::File& f) { writeBytes (f, withHeaderFormat (smallPng, 16, 3)); return f; }, // no 16-bit palette
        [] (const juce::File& f) { writeBytes (f, pngClaiming (1800, 1080)); return f; }, // header only, no pixels
    };
    // Failure labels, in the same order and count as makers.
    const char* names[] = { "missing", "directory", "FIFO", "JPEG", "text", "empty", "half a PNG", "40 bytes of a PNG",
                            "colour type 1", "bit depth 7", "16-bit palette", "pixels missing" };

    for (int slot = 0; slot < 3; ++slot)
    {
        for (size_t i = 0; i < std::size (makers); ++i)
        {
            // A distinct name for each slot and case. A directory or FIFO left at a reused path
            // would get in the way of the next maker.
            const auto file = makers[i](folder.getChildFile ("case-" + juce::String (slot) + "-" + juce::String ((int) i) + ".png"));
            const auto before = appearanceOf (*workspace);
            // Slot 0 is the chassis, slot 1 the main strip and slot 2 the secondary strip.
            const auto taken = slot == 0 ? workspace->setPanelArtFromFile (file) : workspace->setKnobStripFromFile (file, slot == 1);
            EXPECT_FALSE (taken) << names[i] << ", slot " << slot;
            EXPECT_EQ (appearanceOf (*workspace), before) << names[i] << ", slot " << slot;
            // The lower-level loader must refuse the file too, not only the workspace.
            EXPECT_FALSE (UserArtwork::loadImage (file, slot).isValid()) << names[i];
        }
    }
    // After 12 bad files in each of 3 slots, the workspace still shows only built-in art.
    EXPECT_TRUE (workspace->isBuiltInArtwork());
}

TEST_F (WorkspaceArtwork, AHundredBytesClaimingAHugePictureAreRefusedFromTheHeader)
{
    // 16000 x 9600 (5:3) would decode to 614 MB; 60000 x 36000 to 8.6 GB.
    for (const auto size : { juce::Point<std::uint32_t> (16000, 9600), { 60000, 36000 }, { 0xffffffffu, 0xffffffffu } })
    {
        // Under 120 bytes on disk, whatever size the header declares.
        const auto bytes = pngClaiming (size.x, size.y);
        EXPECT_LT (bytes.size(), 120u);
        // Either the header parser rejects the file, or the size it reads fails the chassis check.
        EXPECT_FALSE (ui::readPngHeaderInfo (bytes.data(), bytes.size()).valid && UserArtwork::isAcceptedChassisSize ((int) size.x, (int) size.y));

        const auto file = folder.getChildFile ("huge.png");
        writeBytes (file, bytes);
        // Resident memory growth below 32 MiB across the three loads shows the files were refused
        // before any full-size pixel buffer was made.
        const auto residentBefore = tarn::test::residentBytes();
        const auto before = appearanceOf (*workspace);
        // Each of the three slots must refuse the file.
        EXPECT_FALSE (workspace->setPanelArtFromFile (file));
        EXPECT_FALSE (workspace->setKnobStripFromFile (file, true));
        EXPECT_FALSE (workspace->setKnobStripFromFile (file, false));
        EXPECT_EQ (appearanceOf (*workspace), before);
        EXPECT_LT ((double) tarn::test::residentBytes() - (double) residentBefore, 32.0 * 1024 * 1024);
    }
}

TEST_F (WorkspaceArtwork, PanelDrawsTheUsersChassisAndTheBuiltInOneAfterRestore)
{
    // The built-in chassis at this point is not mostly red. That makes the user picture's red
    // there a real change.
    const auto corner = chassisCorner();
    const auto builtIn = paintWorkspace().getPixelAt (corner.x, corner.y);
    EXPECT_FALSE (isMostly (builtIn, chassisColour)) << builtIn.toString();

    ASSERT_TRUE (workspace->setPanelArtFromFile (chassisFile()));
    EXPECT_FALSE (workspace->isBuiltInArtwork());
    const auto user = paintWorkspace();
    EXPECT_TRUE (isMostly (user.getPixelAt (corner.x, corner.y), chassisColour)) << user.getPixelAt (corner.x, corner.y).toString();
    // The chassis fills the whole panel rectangle, not a part of it.
    const auto p = panel::wholePixels (workspace->getPanelBounds());
    for (const auto point : { p.getTopLeft() + juce::Point<int> (3, 3), p.getBottomRight() - juce::Point<int> (4, 4),
                              juce::Point<int> (p.getX() + 3, p.getBottom() - 4), juce::Point<int> (p.getRight() - 4, p.getY() + 3) })
        EXPECT_TRUE (isMostly (user.getPixelAt (point.x, point.y), chassisColour)) << point.toString();

    workspace->restoreBuiltInArtwork();
    EXPECT_TRUE (workspace->isBuiltInArtwork());
    const auto restored = paintWorkspace().getPixelAt (corner.x, corner.y);
    // The exact same pixel as before, so restoring brings back the built-in chassis and not
    // something merely like it.
    EXPECT_EQ (restored, builtIn);
}

TEST_F (WorkspaceArtwork, DialsDrawTheUsersStripsAndTheBuiltInOnesAfterRestore)
{
    // One main dial and five small dials, each sampled at its centre.
    auto* mainDial = workspace->getMainDial();
    const auto dials = smallDials();
    ASSERT_EQ (dials.size(), 5u);

    // Counts the dials whose centre pixel is mostly the given colour: 1 for the main dial plus up
    // to 5 small ones, so at most 6.
    const auto drawn = [this, mainDial, &dials] (juce::Colour main, juce::Colour small) {
        const auto image = paintWorkspace();
        const auto m = centreOf (*mainDial);
        auto count = isMostly (image.getPixelAt (m.x, m.y), main) ? 1 : 0;
        for (auto* dial : dials)
        {
            const auto c = centreOf (*dial);
            count += isMostly (image.getPixelAt (c.x, c.y), small) ? 1 : 0;
        }
        return count;
    };

    // With built-in strips, no dial centre shows either test colour.
    EXPECT_EQ (drawn (mainStripColour, smallStripColour), 0);

    ASSERT_TRUE (workspace->setKnobStripFromFile (mainStripFile(), true));
    EXPECT_FALSE (workspace->getMainDialLookAndFeel()->isStripBuiltIn());
    // The strip is 256 high, so frames are 256 x 256. 16640 / 256 gives 65 frames across.
    EXPECT_EQ (workspace->getMainDialLookAndFeel()->getFrameWidth(), 256);
    EXPECT_EQ (workspace->getMainDialLookAndFeel()->getFrameHeight(), 256);
    EXPECT_EQ (drawn (mainStripColour, smallStripColour), 1);

    ASSERT_TRUE (workspace->setKnobStripFromFile (smallStripFile(), false));
    EXPECT_FALSE (workspace->getSmallDialLookAndFeel().isSmallStripBuiltIn());
    EXPECT_EQ (workspace->getSmallDialLookAndFeel().getSharedStrip().getWidth(), UserArtwork::secondaryStripWidth);
    // The main dial plus all five small dials now show their user strips.
    EXPECT_EQ (drawn (mainStripColour, smallStripColour), 6);

    // A main strip file in the secondary slot changes nothing.
    EXPECT_FALSE (workspace->setKnobStripFromFile (mainStripFile(), false));
    EXPECT_EQ (drawn (mainStripColour, smallStripColour), 6);

    workspace->restoreBuiltInArtwork();
    EXPECT_TRUE (workspace->isBuiltInArtwork());
    // In the built-in state, no shared strip is held.
    EXPECT_FALSE (workspace->getSmallDialLookAndFeel().getSharedStrip().isValid());
    EXPECT_EQ (drawn (mainStripColour, smallStripColour), 0);
}

//==============================================================================
TEST_F (WorkspaceArtwork, ExportWritesTheManifestAndThreePicturesOfTheRightSizes)
{
    // A user chassis and main strip, the theme's secondary strip.
    ASSERT_TRUE (workspace->setPanelArtFromFile (chassisFile()));
    // A user chassis and main strip only, so the secondary strip exported must come from the
    // theme.
    ASSERT_TRUE (workspace->setKnobStripFromFile (mainStripFile(), true));
    const auto manifest = folder.getChildFile ("My Pack.json");
    ASSERT_TRUE (workspace->exportAppearancePack (manifest, 1));

    // The manifest is exactly the expected text, with finish 1 and paths under "My Pack-assets".
    EXPECT_EQ (bytesOf (manifest), manifestText ("My Pack", 1).toStdString());
    // Nothing but the manifest and its assets folder is left in the folder, not even a temporary
    // file.
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "My Pack-assets", "My Pack.json" }));
    const auto assets = folder.getChildFile ("My Pack-assets");
    EXPECT_EQ (fileNamesIn (assets), juce::StringArray ({ "tarn-main-knob.png", "tarn-panel.png", "tarn-small-knob.png" }));
    EXPECT_EQ (pngSize (assets.getChildFile ("tarn-panel.png")), juce::Rectangle<int> (1800, 1080));
    EXPECT_EQ (pngSize (assets.getChildFile ("tarn-main-knob.png")), juce::Rectangle<int> (16640, 256));
    EXPECT_EQ (pngSize (assets.getChildFile ("tarn-small-knob.png")), juce::Rectangle<int> (37120, 256));

    // The secondary strip is the theme's own, pixel for pixel.
    const auto written = juce::ImageFileFormat::loadFrom (assets.getChildFile ("tarn-small-knob.png"));
    // The theme's built-in small strip, decoded. It is compared at four points along the middle
    // row, across the full 37120-pixel width.
    const auto theme = ui::SharedImageCache::decode (processor->getEditorTheme().smallKnobStrip);
    ASSERT_EQ (written.getBounds(), theme.getBounds());
    for (const auto x : { 128, 5000, 18560, 37000 })
        EXPECT_EQ (written.getPixelAt (x, 128), theme.getPixelAt (x, 128)) << x;

    // The finish is stored clamped.
    ASSERT_TRUE (workspace->exportAppearancePack (manifest, 7));
    EXPECT_EQ (bytesOf (manifest), manifestText ("My Pack", 2).toStdString());
    ASSERT_TRUE (workspace->exportAppearancePack (manifest, -4));
    EXPECT_EQ (bytesOf (manifest), manifestText ("My Pack", 0).toStdString());
}

TEST_F (WorkspaceArtwork, ExportedPackMovedWithItsFolderLoadsEverythingAtOnce)
{
    // The pack is written from a separate workspace into a subfolder, "original", that the export
    // itself creates.
    const auto manifest = exportUserPack (folder.getChildFile ("original/Stage Look.json"), 2);
    EXPECT_TRUE (manifest.existsAsFile());

    // Moved together to another folder, the old place emptied.
    const auto moved = folder.getChildFile ("elsewhere/deeper");
    ASSERT_TRUE (moved.createDirectory().wasOk());
    // The manifest and its assets folder are moved separately, keeping their names, and the old
    // place is deleted. A successful load can only have read the moved copy.
    ASSERT_TRUE (manifest.moveFileTo (moved.getChildFile ("Stage Look.json")));
    ASSERT_TRUE (manifest.getSiblingFile ("Stage Look-assets").moveFileTo (moved.getChildFile ("Stage Look-assets")));
    folder.getChildFile ("original").deleteRecursively();

    int finish = 0;
    // One call sets all three pictures and reports the pack's finish.
    ASSERT_TRUE (workspace->loadAppearancePack (moved.getChildFile ("Stage Look.json"), finish));
    EXPECT_EQ (finish, 2);
    EXPECT_FALSE (workspace->getMainDialLookAndFeel()->isStripBuiltIn());
    EXPECT_FALSE (workspace->getSmallDialLookAndFeel().isSmallStripBuiltIn());
    EXPECT_EQ (workspace->getPanelArt().getBounds(), juce::Rectangle<int> (1800, 1080));

    const auto image = paintWorkspace();
    const auto corner = chassisCorner();
    EXPECT_TRUE (isMostly (image.getPixelAt (corner.x, corner.y), chassisColour));
    const auto m = centreOf (*workspace->getMainDial());
    EXPECT_TRUE (isMostly (image.getPixelAt (m.x, m.y), mainStripColour));
    for (auto* dial : smallDials())
    {
        const auto c = centreOf (*dial);
        EXPECT_TRUE (isMostly (image.getPixelAt (c.x, c.y), smallStripColour)) << dial->getParentComponent()->getName();
    }
}

TEST_F (WorkspaceArtwork, ExportFailsWhenAFileHasTheAssetFolderName)
{
    // A plain file with the assets folder's name.
    const auto blocker = folder.getChildFile ("pack-assets");
    writeBytes (blocker, "in the way");

    // The export fails, writes nothing, not even the manifest, and leaves the blocking file's
    // content untouched.
    EXPECT_FALSE (workspace->exportAppearancePack (folder.getChildFile ("pack.json"), 0));
    EXPECT_EQ (bytesOf (blocker), "in the way");
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "pack-assets" }));

    // Without an extension the stem is the whole name, and the same file blocks it.
    EXPECT_FALSE (workspace->exportAppearancePack (folder.getChildFile ("pack"), 0));
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "pack-assets" }));
}

TEST_F (WorkspaceArtwork, ExportFailsWhenTheManifestCannotBeWrittenAndKeepsWhatWasThere)
{
    // A folder in the manifest's place: the pictures are written first, the manifest then fails.
    const auto manifest = folder.getChildFile ("pack.json");
    // A folder stands where the manifest should go, with a file inside that must survive.
    ASSERT_TRUE (manifest.createDirectory().wasOk());
    writeBytes (manifest.getChildFile ("inside.txt"), "kept");
    loadAllUserPictures (*workspace);

    // The pictures are written before the manifest fails, so the assets folder and its three
    // pictures remain, and the folder in the manifest's place is kept.
    EXPECT_FALSE (workspace->exportAppearancePack (manifest, 1));
    EXPECT_TRUE (manifest.isDirectory());
    EXPECT_EQ (bytesOf (manifest.getChildFile ("inside.txt")), "kept");
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "pack-assets", "pack.json" }));
    EXPECT_EQ (fileNamesIn (folder.getChildFile ("pack-assets")),
               juce::StringArray ({ "tarn-main-knob.png", "tarn-panel.png", "tarn-small-knob.png" }));

    // A manifest in a folder that does not exist yet: its folder is made with the assets.
    EXPECT_TRUE (workspace->exportAppearancePack (folder.getChildFile ("new/deeper/pack.json"), 1));
    EXPECT_EQ (bytesOf (folder.getChildFile ("new/deeper/pack.json")), manifestText ("pack", 1).toStdString());
}

TEST_F (WorkspaceArtwork, ExportOverAnExistingPackReplacesItsFourFiles)
{
    const auto manifest = folder.getChildFile ("pack.json");
    // The first export holds the three user pictures with finish 0.
    exportUserPack (manifest, 0);
    const auto assets = folder.getChildFile ("pack-assets");
    const auto oldPanel = bytesOf (assets.getChildFile ("tarn-panel.png"));

    // Now the built-in chassis and main strip, a user strip of another colour, finish 2.
    const auto otherStrip = writeSolidPng (folder.getChildFile ("other.png"), 37120, 256, chassisColour);
    ASSERT_TRUE (workspace->setKnobStripFromFile (otherStrip, false));
    ASSERT_TRUE (workspace->exportAppearancePack (manifest, 2));

    EXPECT_EQ (bytesOf (manifest), manifestText ("pack", 2).toStdString());
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "other.png", "pack-assets", "pack.json" }));
    EXPECT_EQ (fileNamesIn (assets), juce::StringArray ({ "tarn-main-knob.png", "tarn-panel.png", "tarn-small-knob.png" }));
    // The user chassis in the old pack has been replaced by the built-in one.
    EXPECT_NE (bytesOf (assets.getChildFile ("tarn-panel.png")), oldPanel);

    // A fresh workspace reads the pack back, so nothing comes from the exporter's state.
    auto reader = makeWorkspace();
    int finish = 0;
    ASSERT_TRUE (reader->loadAppearancePack (manifest, finish));
    EXPECT_EQ (finish, 2);
    const auto builtInPanel = ui::SharedImageCache::decode (processor->getEditorTheme().panelImage);
    // The panel now matches the theme's built-in picture, the main strip is not the user's green,
    // and the secondary strip is red.
    EXPECT_EQ (reader->getPanelArt().getPixelAt (900, 1000), builtInPanel.getPixelAt (900, 1000));
    EXPECT_FALSE (isMostly (reader->getMainDialLookAndFeel()->getStrip().getPixelAt (128, 128), mainStripColour));
    EXPECT_TRUE (isMostly (reader->getSmallDialLookAndFeel().getSharedStrip().getPixelAt (128, 128), chassisColour));
}

TEST_F (WorkspaceArtwork, BadPacksAreRefusedAndChangeNothing)
{
    // Exported into the fixtures folder, outside folder, so each case can copy the whole pack into
    // folder.
    const auto good = exportUserPack (fixtures().getChildFile ("good/pack.json"), 1);
    const auto goodText = manifestText ("pack", 1);
    ASSERT_EQ (bytesOf (good), goodText.toStdString());

    struct Case
    {
        const char* name;
        // Changes a fresh copy of the good pack (manifest "pack.json" in the given folder) and
        // gives the manifest to load.
        std::function<juce::File (const juce::File&)> make;
    };

    // Returns a maker that writes the given text over the copy's manifest and hands back that
    // manifest.
    const auto withText = [] (const juce::String& text) {
        return [text] (const juce::File& f) {
            writeBytes (f.getChildFile ("pack.json"), text.toStdString());
            return f.getChildFile ("pack.json");
        };
    };
    const auto assetOf = [] (const juce::File& f, const char* name) { return f.getChildFile ("pack-assets").getChildFile (name); };

    // Asset paths must be exactly "<manifest stem>-assets/<its own file>": no "..", no absolute
    // path, no backslash, no "./", and no other folder. Each file must also match its slot's size,
    // and the manifest must be readable JSON of at most 64 KiB.
    const Case cases[] = {
        { "format of another version", withText (goodText.replace ("appearance.v1", "appearance.v2")) },
        { "format in other letter case", withText (goodText.replace ("orvane.tarn", "Orvane.Tarn")) },
        { "format missing", withText (goodText.replace ("\"format\": \"orvane.tarn.appearance.v1\", ", "")) },
        { "format a number", withText (goodText.replace ("\"orvane.tarn.appearance.v1\"", "1")) },
        { "path through ..", withText (goodText.replace ("pack-assets/tarn-panel", "pack-assets/../pack-assets/tarn-panel")) },
        { "absolute path",
          [] (const juce::File& f) {
              const auto absolute = f.getChildFile ("pack-assets/tarn-panel.png").getFullPathName();
              writeBytes (f.getChildFile ("pack.json"), manifestText ("pack", 1).replace ("pack-assets/tarn-panel.png", absolute).toStdString());
              return f.getChildFile ("pack.json");
          } },
        { "backslash", withText (goodText.replace ("pack-assets/tarn-main-knob", "pack-assets\\\\tarn-main-knob")) },
        { "leading ./", withText (goodText.replace ("\"pack-assets/tarn-small", "\"./pack-assets/tarn-small")) },
        { "another folder",
          [] (const juce::File& f) {
              f.getChildFile ("pack-assets").copyDirectoryTo (f.getChildFile ("other-assets"));
              writeBytes (f.getChildFile ("pack.json"), manifestText ("pack", 1).replace ("pack-assets/tarn-panel", "other-assets/tarn-panel").toStdString());
              return f.getChildFile ("pack.json");
          } },
        { "manifest renamed without its folder",
          [] (const juce::File& f) {
              f.getChildFile ("pack.json").moveFileTo (f.getChildFile ("renamed.json"));
              return f.getChildFile ("renamed.json");
          } },
        { "manifest renamed, folder copied but values kept",
          [] (const juce::File& f) {
              f.getChildFile ("pack-assets").copyDirectoryTo (f.getChildFile ("renamed-assets"));
              f.getChildFile ("pack.json").moveFileTo (f.getChildFile ("renamed.json"));
              return f.getChildFile ("renamed.json");
          } },
        { "keys with their assets swapped",
          withText (goodText.replace ("tarn-panel.png", "SWAP").replace ("tarn-main-knob.png", "tarn-panel.png").replace ("SWAP", "tarn-main-knob.png")) },
        { "asset files swapped on disk",
          [assetOf] (const juce::File& f) {
              assetOf (f, "tarn-main-knob.png").moveFileTo (assetOf (f, "swap"));
              assetOf (f, "tarn-small-knob.png").moveFileTo (assetOf (f, "tarn-main-knob.png"));
              assetOf (f, "swap").moveFileTo (assetOf (f, "tarn-small-knob.png"));
              return f.getChildFile ("pack.json");
          } },
        { "secondary strip missing",
          [assetOf] (const juce::File& f) {
              assetOf (f, "tarn-small-knob.png").deleteFile();
              return f.getChildFile ("pack.json");
          } },
        { "asset folder missing",
          [] (const juce::File& f) {
              f.getChildFile ("pack-assets").deleteRecursively();
              return f.getChildFile ("pack.json");
          } },
        { "secondary strip one row short",
          [assetOf] (const juce::File& f) {
              writeSolidPng (assetOf (f, "tarn-small-knob.png"), 37120, 255, smallStripColour);
              return f.getChildFile ("pack.json");
          } },
        { "chassis not a PNG",
          [assetOf] (const juce::File& f) {
              writeBytes (assetOf (f, "tarn-panel.png"), "GIF89a");
              return f.getChildFile ("pack.json");
          } },
        { "chassis claiming a huge size",
          [assetOf] (const juce::File& f) {
              writeBytes (assetOf (f, "tarn-panel.png"), pngClaiming (16000, 9600));
              return f.getChildFile ("pack.json");
          } },
        { "an array", withText ("[" + goodText + "]") },
        { "a string", withText ("\"orvane.tarn.appearance.v1\"") },
        { "invalid JSON", withText (goodText.dropLastCharacters (1)) },
        { "empty", withText ({}) },
        { "manifest a directory",
          [] (const juce::File& f) {
              f.getChildFile ("pack.json").deleteFile();
              f.getChildFile ("pack.json").createDirectory();
              return f.getChildFile ("pack.json");
          } },
        { "manifest missing", [] (const juce::File& f) { return f.getChildFile ("absent.json"); } },
        { "manifest a FIFO",
          [] (const juce::File& f) {
              f.getChildFile ("pack.json").deleteFile();
              ::mkfifo (f.getChildFile ("pack.json").getFullPathName().toRawUTF8(), 0600);
              return f.getChildFile ("pack.json");
          } },
        { "main strip a FIFO",
          [assetOf] (const juce::File& f) {
              assetOf (f, "tarn-main-knob.png").deleteFile();
              ::mkfifo (assetOf (f, "tarn-main-knob.png").getFullPathName().toRawUTF8(), 0600);
              return f.getChildFile ("pack.json");
          } },
        { "over 64 KiB",
          withText (goodText.dropLastCharacters (1) + ", \"notes\": \"" + juce::String::repeatedString ("x", 64 * 1024) + "\"}") },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // Each case changes a fresh copy, case0, case1 and so on, so no case sees another's
        // changes.
        const auto copy = folder.getChildFile ("case" + juce::String ((int) i));
        ASSERT_TRUE (good.getParentDirectory().copyDirectoryTo (copy));
        const auto manifest = cases[i].make (copy);

        // Each refused pack leaves the pictures shown, whether built-in or the user's.
        for (const bool userPictures : { false, true })
        {
            // Every case is tried twice: once over built-in art, and once over the user's
            // pictures.
            if (userPictures)
                loadAllUserPictures (*workspace);
            else
                workspace->restoreBuiltInArtwork();
            const auto before = appearanceOf (*workspace);
            // −1 is a sentinel. It still being −1 after a refusal shows the finish is not written.
            int finish = -1;
            EXPECT_FALSE (workspace->loadAppearancePack (manifest, finish)) << cases[i].name;
            EXPECT_EQ (finish, -1) << cases[i].name;
            EXPECT_EQ (appearanceOf (*workspace), before) << cases[i].name;
        }
    }

    // The good pack itself still loads (the cases changed only copies).
    int finish = 0;
    // The good pack still loads after all the cases, and gives finish 1.
    EXPECT_TRUE (workspace->loadAppearancePack (good, finish));
    EXPECT_EQ (finish, 1);
}

TEST_F (WorkspaceArtwork, AStemWithTwoDotsIsExportedButNeverLoaded)
{
    // Export accepts a stem with two dots and writes the pack under "a..b-assets".
    const auto manifest = folder.getChildFile ("a..b.json");
    ASSERT_TRUE (workspace->exportAppearancePack (manifest, 0));
    EXPECT_EQ (bytesOf (manifest), manifestText ("a..b").toStdString());
    EXPECT_TRUE (folder.getChildFile ("a..b-assets/tarn-panel.png").existsAsFile());

    const auto before = appearanceOf (*workspace);
    int finish = 1;
    // Its asset paths contain "..", as in the "path through .." case, and loading refuses it.
    // Finish and pictures stay unchanged.
    EXPECT_FALSE (workspace->loadAppearancePack (manifest, finish));
    EXPECT_EQ (finish, 1);
    EXPECT_EQ (appearanceOf (*workspace), before);
}

TEST_F (WorkspaceArtwork, PackFinishIsConvertedAndClampedAndOtherKeysIgnored)
{
    // A pack with the user's pictures. Each case below rewrites only its manifest.
    const auto good = exportUserPack (folder.getChildFile ("pack.json"), 0);
    const auto text = manifestText ("pack", 0);
    const auto finishField = juce::String ("\"finish\": 0, ");

    struct Case
    {
        juce::String manifest;
        int finish;
    };
    // The finish is truncated and clamped to 0–2: 5 gives 2, −3 gives 0, 1.9 gives 1, and 1e300
    // gives 2. The string "2" gives 2, true gives 1, and null or no finish gives 0.
    const Case cases[] = {
        { text.replace (finishField, "\"finish\": 5, "), 2 },
        { text.replace (finishField, "\"finish\": -3, "), 0 },
        { text.replace (finishField, ""), 0 },
        { text.replace (finishField, "\"finish\": 1.9, "), 1 },
        { text.replace (finishField, "\"finish\": 1e300, "), 2 },
        { text.replace (finishField, "\"finish\": 99999999999, "), 2 },
        { text.replace (finishField, "\"finish\": \"2\", "), 2 },
        { text.replace (finishField, "\"finish\": true, "), 1 },
        { text.replace (finishField, "\"finish\": null, "), 0 },
        // Other keys, anywhere, are ignored; a manifest just under the cap is read.
        { text.replace (finishField, "\"finish\": 1, \"author\": {\"name\": \"Someone\"}, \"tags\": [1, 2], "), 1 },
        { "{\"comment\": \"" + juce::String::repeatedString ("y", 64 * 1024 - text.length() - 20) + "\", " + text.substring (1), 0 },
    };

    // The last case's manifest is 13 + (65536 − L − 20) + 3 + (L − 1) = 65531 bytes, where L is
    // the length of text. That is five bytes under the 64 KiB cap that BadPacks' "over 64 KiB"
    // case exceeds.
    for (const auto& c : cases)
    {
        writeBytes (good, c.manifest.toStdString());
        // Each case starts from built-in art, so a successful load must show the pack's pictures.
        workspace->restoreBuiltInArtwork();
        int finish = -1;
        ASSERT_TRUE (workspace->loadAppearancePack (good, finish)) << c.manifest.substring (0, 120);
        EXPECT_EQ (finish, c.finish) << c.manifest.substring (0, 120);
        EXPECT_FALSE (workspace->isBuiltInArtwork());
    }
}

TEST_F (WorkspaceArtwork, AWorkspaceWithoutTheHardwarePanelTakesNoPackAndNoMainStrip)
{
    // A good pack, exported from a Tarn workspace.
    const auto pack = exportUserPack (folder.getChildFile ("pack.json"), 2);
    OrvanePluginProcessor plainProcessor (tarn::test::makePlainThemeModule());
    OrvaneWorkspaceComponent plain (plainProcessor);
    plain.setSize (900, 540);
    // A workspace without the hardware panel has no main dial look-and-feel.
    ASSERT_EQ (plain.getMainDialLookAndFeel(), nullptr);

    int finish = 1;
    // It refuses the pack and leaves the finish untouched. It also refuses a main strip, and
    // exports nothing, not even a manifest.
    EXPECT_FALSE (plain.loadAppearancePack (pack, finish));
    EXPECT_EQ (finish, 1);
    EXPECT_FALSE (plain.setKnobStripFromFile (mainStripFile(), true));
    EXPECT_FALSE (plain.exportAppearancePack (folder.getChildFile ("plain.json"), 0));
    EXPECT_FALSE (folder.getChildFile ("plain.json").exists());
}

//==============================================================================
class PngWriting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh temporary folder for each PNG-writing test, deleted in TearDown.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tarn-png", {}, false);
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

TEST_F (PngWriting, AWrittenFileGivesBackItsPixels)
{
    // Each channel differs across the picture. x * 2 peaks at 192 and y * 4 at 240, so every value
    // fits in a byte.
    juce::Image image (juce::Image::ARGB, 97, 61, true, juce::SoftwareImageType());
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 2), (juce::uint8) (y * 4), (juce::uint8) (x + y), (juce::uint8) 255));
    // One fully transparent pixel must come back transparent.
    image.setPixelAt (5, 5, juce::Colours::transparentBlack);

    const auto file = folder.getChildFile ("out.png");
    // The file already holds other bytes, which the write must replace.
    writeBytes (file, "previous content");
    ASSERT_TRUE (writePngFile (image, file));
    // Only the finished file is left in the folder, with no temporary file.
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "out.png" }));

    const auto back = juce::ImageFileFormat::loadFrom (file);
    ASSERT_EQ (back.getBounds(), image.getBounds());
    // The corners, one inner point and the transparent pixel are compared exactly.
    for (const auto point : { juce::Point<int> (0, 0), { 96, 60 }, { 40, 17 }, { 5, 5 }, { 77, 3 } })
        EXPECT_EQ (back.getPixelAt (point.x, point.y), image.getPixelAt (point.x, point.y)) << point.toString();
}

TEST_F (PngWriting, AFailedWriteReportsFalseAndLeavesWhatWasThere)
{
    const auto image = solidImage (40, 24, chassisColour);

    // A folder where the file should go: it stays a folder with its content.
    const auto directory = folder.getChildFile ("taken.png");
    // A folder with content stands at the target path.
    ASSERT_TRUE (directory.createDirectory().wasOk());
    writeBytes (directory.getChildFile ("inside.txt"), "kept");
    EXPECT_FALSE (writePngFile (image, directory));
    EXPECT_TRUE (directory.isDirectory());
    EXPECT_EQ (bytesOf (directory.getChildFile ("inside.txt")), "kept");

    // A missing folder is not created.
    EXPECT_FALSE (writePngFile (image, folder.getChildFile ("absent/out.png")));
    EXPECT_FALSE (folder.getChildFile ("absent").exists());

    // An invalid image leaves the previous file as it was.
    const auto previous = folder.getChildFile ("previous.png");
    writeBytes (previous, "previous content");
    // An invalid image fails, and the previous file keeps its bytes.
    EXPECT_FALSE (writePngFile ({}, previous));
    EXPECT_EQ (bytesOf (previous), "previous content");

    // Nothing half written is left behind.
    EXPECT_EQ (fileNamesIn (folder), juce::StringArray ({ "previous.png", "taken.png" }));
}

} // namespace
