/*
 * Checks the editor theme the product module returns: fixed window and panel sizes, thirteen
 * embedded panel images and six per-knob visuals with their light strips. Each image's bytes are
 * compared with the embedded resource of the expected name, and its PNG IHDR header is read to
 * confirm width, height, 8-bit depth and colour type. The theme is built once in SetUpTestSuite
 * and shared through a static pointer, so the tests only read it.
 */
#include "EmbeddedResources.h"
#include "TarnModule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using orvane::dsp::ControlVisual;
using orvane::dsp::EditorTheme;
using orvane::dsp::ImageBytes;
using orvane::dsp::products::tarn::TarnModule;

namespace
{
// IHDR colour-type byte values for greyscale, truecolour and truecolour with alpha, as the PNG
// standard defines them.
enum PngColour : int
{
    grey = 0,
    rgb = 2,
    rgba = 6
};

// colourType defaults to -1 rather than 0, so an unreadable header never matches the grey colour
// type.
struct PngHeader
{
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = -1;
};

// The IHDR chunk always comes first, right after the eight-byte signature.
PngHeader readPngHeader (const ImageBytes& bytes)
{
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    PngHeader header;
    // Needs 26 bytes: 8 of signature, a 4-byte chunk length, the 4-byte type at 12, then width at
    // 16, height at 20, bit depth at 24 and colour type at 25; short or non-PNG input returns the
    // default header.
    if (bytes.size() < 26 || std::memcmp (bytes.data(), signature, 8) != 0 || std::memcmp (bytes.data() + 12, "IHDR", 4) != 0)
        return header;

    // PNG integers are big-endian: bytes 00 00 08 00 at offset 16 give (0x08 << 8) | 0x00 = 2048.
    auto bigEndian = [&bytes] (std::size_t offset) {
        uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = (value << 8) | static_cast<unsigned char> (bytes[offset + i]);
        return value;
    };
    header.width = bigEndian (16);
    header.height = bigEndian (20);
    // Casting through unsigned char makes a byte such as 0x80 read as 128 whatever the element
    // type's signedness.
    header.bitDepth = static_cast<unsigned char> (bytes[24]);
    header.colourType = static_cast<unsigned char> (bytes[25]);
    return header;
}

bool sameAsResource (const ImageBytes& bytes, const std::string& resourceName)
{
    const auto resource = orvane::resources::findResource (resourceName);
    // Requires a non-empty resource of identical size and content, so a different image of the
    // same size still fails.
    return ! resource.empty() && bytes.size() == resource.size
        && std::memcmp (bytes.data(), resource.data, resource.size) == 0;
}

void expectImage (const ImageBytes& bytes, const std::string& resourceName, uint32_t width, uint32_t height, int colourType)
{
    SCOPED_TRACE (resourceName);
    // ASSERT returns only from this helper, so the caller's loop goes on to the next image after
    // an empty one.
    ASSERT_FALSE (bytes.empty());
    EXPECT_TRUE (sameAsResource (bytes, resourceName));

    const auto header = readPngHeader (bytes);
    EXPECT_EQ (header.width, width);
    EXPECT_EQ (header.height, height);
    EXPECT_EQ (header.bitDepth, 8);
    EXPECT_EQ (header.colourType, colourType);
}

// frameSize is both width and height of one frame; strips lay frames side by side, so a strip is
// frames times frameSize pixels wide.
struct KnobEntry
{
    const char* parameterId;
    const char* stem;
    int32_t frames;
    int32_t frameSize;
    bool innerStrips;
};

// Vector order.
const KnobEntry expectedKnobs[] = {
    { "tarn", "tarn_m_main", 65, 256, false },
    { "body", "tarn_m_body", 145, 128, true },
    { "bodyFrequency", "tarn_m_freq", 145, 128, true },
    { "bodyDecay", "tarn_m_decay", 145, 128, true },
    { "outputTrim", "tarn_m_trim", 145, 128, true },
    { "flavourAmount", "tarn_m_amount", 145, 128, true },
};

// The theme sits behind a static pointer because SetUpTestSuite and TearDownTestSuite are static;
// it lives from before the suite's first test until after its last.
class TarnTheme : public ::testing::Test
{
protected:
    // Queried once for the whole suite; every test reads this one copy.
    static void SetUpTestSuite() { theme = new EditorTheme (TarnModule().editorTheme()); }
    static void TearDownTestSuite()
    {
        delete theme;
        theme = nullptr;
    }

    static EditorTheme* theme;
};

EditorTheme* TarnTheme::theme = nullptr;
} // namespace

TEST_F (TarnTheme, SelectsTheHardwarePanelAtAFixedSize)
{
    EXPECT_EQ (theme->viewKind, 0);
    EXPECT_EQ (theme->title, "Stereo Frequency Field");
    EXPECT_EQ (theme->helpText, "Turn clockwise to centre lows and widen highs; turn left for the inverse stereo contour.");
    EXPECT_EQ (theme->mainParameterId, "tarn");
    EXPECT_EQ (theme->accentColour, 0xffe87868u);
    EXPECT_TRUE (theme->hardwareMode);

    EXPECT_EQ (theme->defaultWidth, 450);
    EXPECT_EQ (theme->defaultHeight, 360);
    // Minimum equals default, so the window has no size smaller than 450 by 360.
    EXPECT_EQ (theme->minimumWidth, theme->defaultWidth);
    EXPECT_EQ (theme->minimumHeight, theme->defaultHeight);

    // Pixel size of the panel, which the panel, normal and light images below share.
    EXPECT_EQ (theme->panelWidth, 1800);
    EXPECT_EQ (theme->panelHeight, 1080);
    EXPECT_EQ (theme->knobFrameWidth, 256);
    EXPECT_EQ (theme->knobFrameHeight, 256);
    EXPECT_EQ (theme->mainKnobFrames, 65);
    EXPECT_EQ (theme->smallKnobFrames, 145);
}

TEST_F (TarnTheme, CarriesTheThirteenPanelImages)
{
    struct Image
    {
        // A pointer to member lets one table name each theme field, read back with theme->*field.
        ImageBytes EditorTheme::*field;
        const char* resource;
        uint32_t width;
        uint32_t height;
        int colour;
    };
    // Strip widths are frame count times the 256-pixel frame, for example 145 * 256 = 37120 for
    // the small knob strips.
    const Image images[] = {
        { &EditorTheme::albedoImage, "tarn_surface_albedo_png", 2048, 1024, rgb },
        { &EditorTheme::roughnessImage, "tarn_surface_roughness_png", 2048, 1024, grey },
        { &EditorTheme::heightImage, "tarn_surface_height_png", 2048, 1024, grey },
        { &EditorTheme::normalImage, "tarn_surface_panel_png", 1800, 1080, rgb },
        { &EditorTheme::panelImage, "tarn_panel_background_png", 1800, 1080, rgba },
        { &EditorTheme::mainKnobStrip, "tarn_main_knob_65x256_png", 65 * 256, 256, rgba },
        { &EditorTheme::smallKnobStrip, "tarn_small_knob_145x256_png", 145 * 256, 256, rgba },
        { &EditorTheme::panelLightImage, "tarn_panel_light_response_png", 1800, 1080, rgba },
        { &EditorTheme::panelLightLeftImage, "tarn_panel_light_response_left_png", 1800, 1080, rgba },
        { &EditorTheme::panelLightRightImage, "tarn_panel_light_response_right_png", 1800, 1080, rgba },
        { &EditorTheme::mainLightStrip, "tarn_main_light_65x256_png", 65 * 256, 256, rgba },
        { &EditorTheme::smallLightLeftStrip, "tarn_small_light_left_145x256_png", 145 * 256, 256, rgba },
        { &EditorTheme::smallLightRightStrip, "tarn_small_light_right_145x256_png", 145 * 256, 256, rgba },
    };

    for (const auto& image : images)
        expectImage (theme->*image.field, image.resource, image.width, image.height, image.colour);
}

TEST_F (TarnTheme, SixKnobsInOrderWithInnerStripsOnlyOnTheSmallOnes)
{
    ASSERT_EQ (theme->controlVisuals.size(), std::size (expectedKnobs));

    // Visuals are compared by index, so reordering them in the theme fails even when every knob is
    // present.
    for (std::size_t i = 0; i < std::size (expectedKnobs); ++i)
    {
        const auto& knob = expectedKnobs[i];
        const auto& visual = theme->controlVisuals[i];
        const std::string stem = knob.stem;
        SCOPED_TRACE (knob.parameterId);

        EXPECT_EQ (visual.parameterId, knob.parameterId);
        EXPECT_TRUE (visual.enabled);
        EXPECT_EQ (visual.frameCount, knob.frames);
        EXPECT_EQ (visual.frameWidth, knob.frameSize);
        EXPECT_EQ (visual.frameHeight, knob.frameSize);

        // For a small knob 145 * 128 = 18560 pixels wide by 128 high; for the main knob 65 * 256 =
        // 16640 by 256.
        const auto width = static_cast<uint32_t> (knob.frames * knob.frameSize);
        const auto height = static_cast<uint32_t> (knob.frameSize);
        // Resource names are the knob's stem plus a suffix such as _light_left_png.
        expectImage (visual.baseStrip, stem + "_base_png", width, height, rgba);
        expectImage (visual.lightStrip, stem + "_light_png", width, height, rgba);
        expectImage (visual.lightLeftStrip, stem + "_light_left_png", width, height, rgba);
        expectImage (visual.lightRightStrip, stem + "_light_right_png", width, height, rgba);

        // Only the 145-frame knobs carry inner left and right light strips; the main knob must
        // leave both empty.
        if (knob.innerStrips)
        {
            expectImage (visual.innerLightLeftStrip, stem + "_light_inner_left_png", width, height, rgba);
            expectImage (visual.innerLightRightStrip, stem + "_light_inner_right_png", width, height, rgba);
        }
        else
        {
            EXPECT_TRUE (visual.innerLightLeftStrip.empty());
            EXPECT_TRUE (visual.innerLightRightStrip.empty());
        }
    }
}

TEST_F (TarnTheme, SelectorAndLowCutHaveNoKnob)
{
    // The choice parameter and the low cut are not among the six visuals, so lookup yields null
    // for them.
    EXPECT_EQ (orvane::dsp::findControlVisual (*theme, "flavourMode"), nullptr);
    EXPECT_EQ (orvane::dsp::findControlVisual (*theme, "lowCut"), nullptr);
    // The main parameter's visual must be the first entry, compared by address.
    EXPECT_EQ (orvane::dsp::findControlVisual (*theme, theme->mainParameterId), &theme->controlVisuals.front());
}
