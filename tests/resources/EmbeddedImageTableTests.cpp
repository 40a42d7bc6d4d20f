// Every embedded image against the theme's image table: present, a PNG of the listed size,
// 8 bits per channel, the listed colour type, and for filmstrips as many square frames as the
// theme says; and it decodes in full.

#include "PngTestImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using orvane::resources::findResource;

// The values are the PNG IHDR colour-type codes that header->colourType is compared with below: 0
// is greyscale, 2 is RGB and 6 is RGB with alpha.
constexpr int grey = 0;
constexpr int rgb = 2;
constexpr int rgba = 6;

// One row of the expected image table; INSTANTIATE_TEST_SUITE_P turns each row into its own test
// case.
struct ExpectedImage
{
    std::string name;
    int width;
    int height;
    int colourType;
    int frames; // 0 for a single image
    // Edge length of one square frame, used only when frames is above 0; a strip must then be
    // frames * frameSize wide, so 65 frames of 256 give 16640.
    int frameSize;
};

// The table has 13 literal rows, then 4 generated tarn_m_main rows, then 30 rows from the stem
// loops, then the wordmark, for 48 cases in all.
std::vector<ExpectedImage> embeddedImages()
{
    std::vector<ExpectedImage> images {
        { "tarn_surface_albedo_png", 2048, 1024, rgb, 0, 0 },
        { "tarn_surface_roughness_png", 2048, 1024, grey, 0, 0 },
        { "tarn_surface_height_png", 2048, 1024, grey, 0, 0 },
        { "tarn_surface_panel_png", 1800, 1080, rgb, 0, 0 },
        { "tarn_panel_background_png", 1800, 1080, rgba, 0, 0 },
        { "tarn_main_knob_65x256_png", 16640, 256, rgba, 65, 256 },
        { "tarn_small_knob_145x256_png", 37120, 256, rgba, 145, 256 },
        { "tarn_panel_light_response_png", 1800, 1080, rgba, 0, 0 },
        { "tarn_panel_light_response_left_png", 1800, 1080, rgba, 0, 0 },
        { "tarn_panel_light_response_right_png", 1800, 1080, rgba, 0, 0 },
        { "tarn_main_light_65x256_png", 16640, 256, rgba, 65, 256 },
        { "tarn_small_light_left_145x256_png", 37120, 256, rgba, 145, 256 },
        { "tarn_small_light_right_145x256_png", 37120, 256, rgba, 145, 256 },
    };
    for (const char* suffix : { "_base_png", "_light_png", "_light_left_png", "_light_right_png" })
        images.push_back ({ std::string ("tarn_m_main") + suffix, 16640, 256, rgba, 65, 256 });
    // Five stems times six suffixes give 30 strips of 145 frames of 128 pixels, and 145 * 128 =
    // 18560 is the width listed.
    for (const char* stem : { "tarn_m_body", "tarn_m_freq", "tarn_m_decay", "tarn_m_trim", "tarn_m_amount" })
        for (const char* suffix : { "_base_png", "_light_png", "_light_left_png", "_light_right_png",
                                    "_light_inner_left_png", "_light_inner_right_png" })
            images.push_back ({ std::string (stem) + suffix, 18560, 128, rgba, 145, 128 });
    images.push_back ({ "tarn_wordmark_png", 940, 180, rgba, 0, 0 });
    return images;
}

// gtest calls PrintTo to show a parameter, so failures name the resource rather than dumping the
// struct's bytes.
void PrintTo (const ExpectedImage& expected, std::ostream* os) { *os << expected.name; }

class EmbeddedImage : public testing::TestWithParam<ExpectedImage>
{
};

// Checks run in order of presence, then header, then full decode; the ASSERTs stop the case when a
// later step would read nothing, while the EXPECTs let every header mismatch be reported together.
TEST_P (EmbeddedImage, MatchesTheThemeTableAndDecodes)
{
    const ExpectedImage& expected = GetParam();
    const auto resource = findResource (expected.name);
    ASSERT_FALSE (resource.empty()) << expected.name << " is not embedded";

    const auto header = tarn::test::readPngHeader (resource);
    ASSERT_TRUE (header.has_value()) << expected.name << " is not a PNG";
    EXPECT_EQ (header->width, static_cast<std::uint32_t> (expected.width));
    EXPECT_EQ (header->height, static_cast<std::uint32_t> (expected.height));
    EXPECT_EQ (header->bitDepth, 8);
    EXPECT_EQ (header->colourType, expected.colourType);
    // Single images, with frames at 0, skip the strip geometry, because their frameSize is 0 too.
    if (expected.frames > 0)
    {
        EXPECT_EQ (header->width, static_cast<std::uint32_t> (expected.frames * expected.frameSize)) << "frames side by side";
        EXPECT_EQ (header->height, static_cast<std::uint32_t> (expected.frameSize)) << "square frames";
    }

    // Decodes to four channels whatever colour type is stored, so grey and RGB images are read
    // through the same RGBA path.
    const auto image = tarn::test::decodeResource (expected.name, 4);
    ASSERT_TRUE (image.has_value()) << expected.name << " does not decode";
    bool anyInk = false;
    // The loop stops at the first nonzero byte, so only an image whose bytes are all zero counts
    // as blank.
    for (std::size_t i = 0; i < image->pixels.size() && ! anyInk; ++i)
        anyInk = image->pixels[i] != 0;
    EXPECT_TRUE (anyInk) << expected.name << " is blank";
}

// The name generator uses the resource name as the test name; gtest accepts this because every
// name here is made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (ThemeImages, EmbeddedImage, testing::ValuesIn (embeddedImages()),
                          [] (const testing::TestParamInfo<ExpectedImage>& testInfo) { return testInfo.param.name; });

TEST (EmbeddedFonts, AreTrueTypeFiles)
{
    for (const char* name : { "jetbrains_mono_extrabold_ttf", "jetbrains_mono_nl_thin_ttf" })
    {
        const auto font = findResource (name);
        ASSERT_FALSE (font.empty()) << name;
        // This guard keeps the four-byte comparison below from reading past a shorter resource.
        ASSERT_GE (font.size, 4u);
        // These bytes are the TrueType sfnt version 0x00010000 that a TrueType font file starts
        // with.
        const unsigned char trueType[] { 0x00, 0x01, 0x00, 0x00 };
        EXPECT_TRUE (std::equal (trueType, trueType + 4, font.data)) << name << " is not a TrueType font";
    }
    // The two fonts must resolve to different data, not to the same bytes under two names.
    EXPECT_NE (findResource ("jetbrains_mono_extrabold_ttf").data, findResource ("jetbrains_mono_nl_thin_ttf").data);
}

TEST (EmbeddedResources, UnknownOrNearMissNamesAreEmpty)
{
    // The names are near misses: no suffix, a dot extension, the wrong case, and an inner-light
    // suffix that only the smaller stems carry. Lookup must match the exact name only.
    for (const char* name : { "", "tarn_surface_albedo", "tarn_surface_albedo.png", "TARN_WORDMARK_PNG", "tarn_m_main_light_inner_left_png" })
        EXPECT_TRUE (findResource (name).empty()) << name;
}

} // namespace
