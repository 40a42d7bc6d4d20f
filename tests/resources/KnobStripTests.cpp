// The knob filmstrips as a user sees them: frame by frame the indicator sweeps clockwise over
// the dial's travel (240 degrees for the main dial, 270 for the small ones, centred on straight
// up, as the lighting pass turns its caps), the light strips' glow turns with it, directional
// light strips are lit from their own side, and no frame bleeds into its neighbours.

#include "PngTestImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using tarn::test::DecodedImage;

constexpr double pi = 3.14159265358979323846;

struct StripCase
{
    std::string name;
    int frames;
    int frameSize;
    double sweepDegrees;
};

std::vector<StripCase> knobStrips()
{
    std::vector<StripCase> strips {
        { "tarn_main_knob_65x256_png", 65, 256, 240.0 },
        { "tarn_main_light_65x256_png", 65, 256, 240.0 },
        { "tarn_small_knob_145x256_png", 145, 256, 270.0 },
        { "tarn_small_light_left_145x256_png", 145, 256, 270.0 },
        { "tarn_small_light_right_145x256_png", 145, 256, 270.0 },
    };
    for (const char* suffix : { "_base_png", "_light_png", "_light_left_png", "_light_right_png" })
        strips.push_back ({ std::string ("tarn_m_main") + suffix, 65, 256, 240.0 });
    for (const char* stem : { "tarn_m_body", "tarn_m_freq", "tarn_m_decay", "tarn_m_trim", "tarn_m_amount" })
        for (const char* suffix : { "_base_png", "_light_png", "_light_left_png", "_light_right_png",
                                    "_light_inner_left_png", "_light_inner_right_png" })
            strips.push_back ({ std::string (stem) + suffix, 145, 128, 270.0 });
    return strips;
}

double luminance (const std::uint8_t* p)
{
    return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) * p[3] / (255.0 * 255.0);
}

// Angle, clockwise from straight up in degrees, of whatever on the knob's face changes from
// frame to frame: each pixel's departure from its median over all frames, averaged around the
// centre. The face is taken as the disc inside a third of the frame size.
std::vector<double> indicatorAngles (const DecodedImage& strip, int frames, int size)
{
    struct Spot
    {
        int x, y;
        double angle;
    };
    std::vector<Spot> spots;
    const double centre = size * 0.5;
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
            const double r = std::hypot (dx, dy);
            if (r > 0.05 * size && r < 0.33 * size)
                spots.push_back ({ x, y, std::atan2 (dx, -dy) });
        }
    }

    std::vector<double> lum (spots.size() * static_cast<std::size_t> (frames));
    for (std::size_t s = 0; s < spots.size(); ++s)
        for (int f = 0; f < frames; ++f)
            lum[s * static_cast<std::size_t> (frames) + static_cast<std::size_t> (f)] = luminance (strip.at (f * size + spots[s].x, spots[s].y));

    std::vector<double> median (spots.size());
    std::vector<double> column (static_cast<std::size_t> (frames));
    for (std::size_t s = 0; s < spots.size(); ++s)
    {
        std::copy_n (lum.begin() + static_cast<std::ptrdiff_t> (s * static_cast<std::size_t> (frames)), frames, column.begin());
        std::nth_element (column.begin(), column.begin() + frames / 2, column.end());
        median[s] = column[static_cast<std::size_t> (frames / 2)];
    }

    std::vector<double> angles;
    for (int f = 0; f < frames; ++f)
    {
        double sx = 0.0, sy = 0.0;
        for (std::size_t s = 0; s < spots.size(); ++s)
        {
            const double w = std::abs (lum[s * static_cast<std::size_t> (frames) + static_cast<std::size_t> (f)] - median[s]);
            sx += w * std::sin (spots[s].angle);
            sy += w * std::cos (spots[s].angle);
        }
        angles.push_back (std::atan2 (sx, sy) * 180.0 / pi);
    }
    return angles;
}

// Names the case in test output instead of dumping its bytes.
void PrintTo (const StripCase& knob, std::ostream* os) { *os << knob.name; }

class KnobStrip : public testing::TestWithParam<StripCase>
{
};

TEST_P (KnobStrip, IndicatorSweepsClockwiseOverTheTravel)
{
    const StripCase& knob = GetParam();
    const auto strip = tarn::test::decodeResource (knob.name, 4);
    ASSERT_TRUE (strip.has_value()) << knob.name;
    ASSERT_EQ (strip->width, knob.frames * knob.frameSize);

    const auto angles = indicatorAngles (*strip, knob.frames, knob.frameSize);
    for (int f = 0; f < knob.frames; ++f)
    {
        const double target = (static_cast<double> (f) / (knob.frames - 1) - 0.5) * knob.sweepDegrees;
        EXPECT_NEAR (angles[static_cast<std::size_t> (f)], target, 1.5) << knob.name << " frame " << f;
        if (f > 0)
        {
            EXPECT_GT (angles[static_cast<std::size_t> (f)], angles[static_cast<std::size_t> (f - 1)]) << knob.name << " frame " << f;
        }
    }
}

TEST_P (KnobStrip, FramesAreTransparentAtTheirEdges)
{
    const StripCase& knob = GetParam();
    const auto strip = tarn::test::decodeResource (knob.name, 4);
    ASSERT_TRUE (strip.has_value()) << knob.name;

    const int size = knob.frameSize;
    for (int f = 0; f < knob.frames; ++f)
    {
        int opaque = 0;
        for (int i = 0; i < size; ++i)
        {
            opaque += strip->at (f * size + i, 0)[3] != 0;
            opaque += strip->at (f * size + i, size - 1)[3] != 0;
            opaque += strip->at (f * size, i)[3] != 0;
            opaque += strip->at (f * size + size - 1, i)[3] != 0;
        }
        EXPECT_EQ (opaque, 0) << knob.name << " frame " << f << " reaches its edge";
    }
}

INSTANTIATE_TEST_SUITE_P (KnobArtwork, KnobStrip, testing::ValuesIn (knobStrips()),
                          [] (const testing::TestParamInfo<StripCase>& testInfo) { return testInfo.param.name; });

// Light added by a light strip over its base strip, in the left and the right half of one frame.
struct SideGain
{
    double left = 0.0, right = 0.0;
};

SideGain lightGain (const DecodedImage& base, const DecodedImage& lit, int frame, int size)
{
    SideGain gain;
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const double added = luminance (lit.at (frame * size + x, y)) - luminance (base.at (frame * size + x, y));
            (x < size / 2 ? gain.left : gain.right) += added;
        }
    }
    return gain;
}

struct DirectionalPair
{
    std::string base, left, right;
    int frames, frameSize;
};

TEST (KnobLightStrips, DirectionalStripsAreLitFromTheirOwnSide)
{
    std::vector<DirectionalPair> pairs {
        { "tarn_m_main_base_png", "tarn_m_main_light_left_png", "tarn_m_main_light_right_png", 65, 256 },
        { "tarn_small_knob_145x256_png", "tarn_small_light_left_145x256_png", "tarn_small_light_right_145x256_png", 145, 256 },
    };
    for (const char* stem : { "tarn_m_body", "tarn_m_freq", "tarn_m_decay", "tarn_m_trim", "tarn_m_amount" })
    {
        pairs.push_back ({ std::string (stem) + "_base_png", std::string (stem) + "_light_left_png", std::string (stem) + "_light_right_png", 145, 128 });
        pairs.push_back ({ std::string (stem) + "_base_png", std::string (stem) + "_light_inner_left_png", std::string (stem) + "_light_inner_right_png", 145, 128 });
    }

    for (const auto& pair : pairs)
    {
        const auto base = tarn::test::decodeResource (pair.base, 4);
        const auto left = tarn::test::decodeResource (pair.left, 4);
        const auto right = tarn::test::decodeResource (pair.right, 4);
        ASSERT_TRUE (base && left && right) << pair.left;

        // The middle frame has the indicator straight up, so only the light tells the sides apart.
        const int middle = pair.frames / 2;
        const SideGain fromLeft = lightGain (*base, *left, middle, pair.frameSize);
        const SideGain fromRight = lightGain (*base, *right, middle, pair.frameSize);
        EXPECT_GT (fromLeft.left, 0.0) << pair.left << " adds no light";
        EXPECT_GT (fromRight.right, 0.0) << pair.right << " adds no light";
        EXPECT_GT (fromLeft.left, fromLeft.right * 1.05) << pair.left << " is not brighter on the left";
        EXPECT_GT (fromRight.right, fromRight.left * 1.05) << pair.right << " is not brighter on the right";
    }
}

} // namespace
