// The panel-sized images against the panel's layout in the product's table: the display window
// and the six knobs (centre, radius; the well in the panel reaches 154/143 of the radius).

#include "PngTestImage.h"
#include "TarnPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace
{
using tarn::test::DecodedImage;

namespace table = orvane::dsp::products::tarn::panel;

// The panel's pixel size, taken from the layout table; the normal map test asserts that the
// decoded image is exactly this size.
constexpr int panelWidth = (int) table::width;
constexpr int panelHeight = (int) table::height;
// The window's edges in panel pixels, used by farFromFeatures, the bevel walks and the veil check.
constexpr double windowLeft = table::displayWindow.x, windowTop = table::displayWindow.y;
constexpr double windowRight = table::displayWindow.right(), windowBottom = table::displayWindow.bottom();

// A dial's centre and radius, copied from the layout table.
struct Knob
{
    double x, y, radius;
    // The well is 154/143 of the radius, so a radius of 143 gives a well of 154, about 7.7% wider.
    double well() const { return radius * 154.0 / 143.0; }
};

// An immediately invoked constexpr lambda copies the dials into Knobs at compile time, one entry
// per dial.
constexpr auto knobs = [] {
    std::array<Knob, table::dials.size()> all {};
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = { table::dials[i].centreX, table::dials[i].centreY, table::dials[i].radius };
    return all;
}();

struct Normal
{
    double x, y, z;
};

// Maps R, G and B to x, y and z in about [-1, 1], with 128 as zero: 255 gives 1 and 1 gives -1.
Normal normalAt (const DecodedImage& map, int x, int y)
{
    const std::uint8_t* p = map.at (x, y);
    return { (p[0] - 128) / 127.0, (p[1] - 128) / 127.0, (p[2] - 128) / 127.0 };
}

// Clear of every feature that may carry relief: the panel's edge and corner hardware, the
// window's frame, the knob wells.
bool farFromFeatures (double x, double y)
{
    // The clearance kept around the window frame and beyond each well's rim.
    constexpr double margin = 24.0;
    // The 30 px border around the panel is excluded.
    if (x < 30.0 || y < 30.0 || x > panelWidth - 30.0 || y > panelHeight - 30.0)
        return false;
    // A 70 px square at each corner is excluded, as both coordinates must be near an edge.
    if ((x < 70.0 || x > panelWidth - 70.0) && (y < 70.0 || y > panelHeight - 70.0))
        return false;
    // This excludes a band from 24 px outside the window frame to 24 px inside it; the window's
    // interior deeper than that still counts as far from features.
    const bool nearWindowX = x > windowLeft - margin && x < windowRight + margin;
    const bool nearWindowY = y > windowTop - margin && y < windowBottom + margin;
    const bool insideWindow = x > windowLeft + margin && x < windowRight - margin && y > windowTop + margin && y < windowBottom - margin;
    if (nearWindowX && nearWindowY && ! insideWindow)
        return false;
    for (const auto& knob : knobs)
        if (std::hypot (x - knob.x, y - knob.y) < knob.well() + margin)
            return false;
    return true;
}

// Flat means exactly (128, 128, 255), which normalAt reads as (0, 0, 1).
TEST (PanelNormalMap, IsFlatAwayFromTheBevels)
{
    const auto map = tarn::test::decodeResource ("tarn_surface_panel_png", 3);
    ASSERT_TRUE (map.has_value());
    ASSERT_EQ (map->width, panelWidth);
    ASSERT_EQ (map->height, panelHeight);

    int bent = 0;
    for (int y = 0; y < panelHeight; ++y)
    {
        for (int x = 0; x < panelWidth; ++x)
        {
            // Tests the pixel centre, half a pixel in, against the feature geometry.
            if (! farFromFeatures (x + 0.5, y + 0.5))
                continue;
            const std::uint8_t* p = map->at (x, y);
            if (p[0] != 128 || p[1] != 128 || p[2] != 255)
            {
                // Only the first five bent pixels are reported one by one to keep the output
                // short, but bent counts them all.
                if (++bent <= 5)
                    ADD_FAILURE() << "normal (" << int (p[0]) << ", " << int (p[1]) << ", " << int (p[2]) << ") at " << x << ", " << y;
            }
        }
    }
    EXPECT_EQ (bent, 0);
}

// Walks from `from` along the unit direction (dx, dy) for `steps` pixels and returns the most
// tilted normal met.
Normal steepestAlong (const DecodedImage& map, double fromX, double fromY, double dx, double dy, int steps)
{
    // The walk starts from a flat normal, so a path with no tilt returns zero tilt.
    Normal steepest { 0.0, 0.0, 1.0 };
    // Takes steps + 1 samples, counting the start, and ranks tilt by the length of the normal's x
    // and y part.
    for (int i = 0; i <= steps; ++i)
    {
        // Fractional positions are floored to pixel indexes, so walks may start half-way into a
        // pixel.
        const int x = static_cast<int> (std::floor (fromX + dx * i)), y = static_cast<int> (std::floor (fromY + dy * i));
        const Normal n = normalAt (map, x, y);
        if (std::hypot (n.x, n.y) > std::hypot (steepest.x, steepest.y))
            steepest = n;
    }
    return steepest;
}

TEST (PanelNormalMap, BevelsRingTheWindowAndTheWellsAndSlopeIntoThem)
{
    const auto map = tarn::test::decodeResource ("tarn_surface_panel_png", 3);
    ASSERT_TRUE (map.has_value());

    // From just inside each side of the window outwards: the bevel's normal leans into the window.
    struct Side
    {
        const char* name;
        double x, y, outX, outY;
    };
    // Each walk starts 4 px inside one window edge at x = 900 or y = 345 and runs 24 px outwards
    // across the frame.
    const Side sides[] {
        { "top", 900.0, windowTop + 4.0, 0.0, -1.0 },
        { "bottom", 900.0, windowBottom - 4.0, 0.0, 1.0 },
        { "left", windowLeft + 4.0, 345.0, -1.0, 0.0 },
        { "right", windowRight - 4.0, 345.0, 1.0, 0.0 },
    };
    for (const auto& side : sides)
    {
        const Normal n = steepestAlong (*map, side.x, side.y, side.outX, side.outY, 24);
        EXPECT_GT (std::hypot (n.x, n.y), 0.3) << "no bevel at the window's " << side.name << " edge";
        // A dot product with the outward direction below -0.2 means the normal leans back towards
        // the window, so the surface drops into it.
        EXPECT_LT (n.x * side.outX + n.y * side.outY, -0.2) << "the window's " << side.name << " bevel does not slope into it";
    }

    // Across each well's edge in eight directions: the normal leans towards the knob.
    for (const auto& knob : knobs)
    {
        for (int i = 0; i < 8; ++i)
        {
            // These are eight directions 45 degrees apart, clockwise from straight up; dy is -cos
            // because y grows downwards, so i = 2 gives (1, 0), to the right.
            const double a = i * 3.14159265358979 / 4.0, dx = std::sin (a), dy = -std::cos (a);
            // Each walk starts 6 px inside the well's rim and covers 22 px outwards, so it crosses
            // the rim.
            const double start = knob.well() - 6.0;
            const Normal n = steepestAlong (*map, knob.x + dx * start, knob.y + dy * start, dx, dy, 22);
            EXPECT_GT (std::hypot (n.x, n.y), 0.3) << "no bevel round the well at " << knob.x << ", direction " << i;
            EXPECT_LT (n.x * dx + n.y * dy, -0.2) << "the well at " << knob.x << " does not slope inwards, direction " << i;
        }
    }
}

TEST (PanelBackground, IsOpaqueInsideItsEdge)
{
    const auto panel = tarn::test::decodeResource ("tarn_panel_background_png", 4);
    ASSERT_TRUE (panel.has_value());
    int holes = 0;
    // The same 30 px border as farFromFeatures is skipped, and any alpha short of 255 inside it
    // counts as a hole.
    for (int y = 30; y < panelHeight - 30; ++y)
        for (int x = 30; x < panelWidth - 30; ++x)
            holes += panel->at (x, y)[3] != 255;
    EXPECT_EQ (holes, 0);
}

// Glow (alpha) summed over a column range.
double glowIn (const DecodedImage& image, int fromX, int toX)
{
    // Sums raw alpha values from 0 to 255, so sums are comparable only between equal column
    // ranges.
    double sum = 0.0;
    for (int y = 0; y < image.height; ++y)
        for (int x = fromX; x < toX; ++x)
            sum += image.at (x, y)[3];
    return sum;
}

TEST (PanelLightResponses, AreSoftGlowsBrightOnTheirOwnSide)
{
    struct Response
    {
        const char* name;
        double minLeftOverRight, maxLeftOverRight;
    };
    // These are the allowed ranges for left glow over right glow: the plain response stays within
    // 0.8 to 1.25, the left response must be at least twice as bright on the left, and the right
    // response at most half; 1e9 leaves no practical upper bound.
    const Response responses[] {
        { "tarn_panel_light_response_png", 0.8, 1.25 },
        { "tarn_panel_light_response_left_png", 2.0, 1e9 },
        { "tarn_panel_light_response_right_png", 0.0, 0.5 },
    };
    for (const auto& response : responses)
    {
        const auto image = tarn::test::decodeResource (response.name, 4);
        ASSERT_TRUE (image.has_value()) << response.name;

        // Both bands are 600 columns wide, 0 to 600 and 1200 to the panel's right edge; the middle
        // columns count in neither.
        const double left = glowIn (*image, 0, 600), right = glowIn (*image, 1200, panelWidth);
        // This assertion keeps the ratio below from dividing by zero.
        ASSERT_GT (right, 0.0) << response.name;
        EXPECT_GE (left / right, response.minLeftOverRight) << response.name;
        EXPECT_LE (left / right, response.maxLeftOverRight) << response.name;

        // Mostly transparent overall, and never a veil over the display behind the window.
        const double meanAlpha = glowIn (*image, 0, panelWidth) / (double (panelWidth) * panelHeight * 255.0);
        // The mean alpha is a fraction of full opacity over the whole panel.
        EXPECT_LT (meanAlpha, 0.25) << response.name;
        int veiled = 0;
        // This looks at the window's interior shrunk by 24 px on each side; an alpha above 26,
        // about a tenth of full, counts as a veil.
        for (int y = int (windowTop) + 24; y < int (windowBottom) - 24; ++y)
            for (int x = int (windowLeft) + 24; x < int (windowRight) - 24; ++x)
                veiled += image->at (x, y)[3] > 26;
        EXPECT_EQ (veiled, 0) << response.name;
    }
}

} // namespace
