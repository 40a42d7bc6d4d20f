// The dials' controls are placed from the panel's table: a dial moved there takes its control
// with it, and the others stay where they were.
#include "PanelGeometry.h"

#include <gtest/gtest.h>

using namespace orvane::dsp;
namespace table = orvane::dsp::products::tarn::panel;

namespace
{
struct Move
{
    size_t dial; // index into table::dials, the main dial first
    double dx, dy; // panel units
};

juce::Rectangle<int> controlOf (const panel::PanelLayout& layout, size_t dial)
{
    return dial == 0 ? layout.mainDial : layout.smallDials[dial - 1];
}

TEST (DialPlacement, AControlMovesWithItsDialInTheTable)
{
    const Move moves[] { { 0, 0.0, -60.0 }, { 0, 150.0, 0.0 }, { 0, -75.5, 40.25 }, { 1, 40.0, 0.0 }, { 3, 0.0, -120.0 }, { 5, -30.0, 22.0 } };

    for (const auto size : { juce::Point<float> (450, 270), { 451, 270.6f }, { 900, 540 }, { 1440, 864 }, { 1800, 1080 }, { 3000, 1800 } })
        for (const auto& move : moves)
        {
            SCOPED_TRACE (size.toString() + " dial " + juce::String ((int) move.dial) + " by " + juce::String (move.dx) + ", "
                          + juce::String (move.dy));
            const juce::Rectangle<float> p (10.0f, 40.0f, size.x, size.y);
            const auto sx = p.getWidth() / panel::designWidth, sy = p.getHeight() / panel::designHeight;

            auto dials = table::dials;
            dials[move.dial].centreX += move.dx;
            dials[move.dial].centreY += move.dy;

            const auto before = panel::layOutPanel (p), after = panel::layOutPanel (p, dials);

            for (size_t i = 0; i < table::dials.size(); ++i)
            {
                const auto was = controlOf (before, i), now = controlOf (after, i);
                if (i != move.dial)
                {
                    EXPECT_EQ (now, was) << "dial " << i << " stays";
                    continue;
                }
                // Moved by the dial's offset on screen, to within each edge's rounding.
                EXPECT_NEAR ((float) (now.getX() - was.getX()), (float) move.dx * sx, 1.0f);
                EXPECT_NEAR ((float) (now.getY() - was.getY()), (float) move.dy * sy, 1.0f);
                EXPECT_EQ (now.getWidth(), was.getWidth());
                EXPECT_EQ (now.getHeight(), was.getHeight());
            }
            EXPECT_EQ (after.display, before.display);
            EXPECT_EQ (after.selector, before.selector);
        }
}

TEST (DialPlacement, TheMainControlIsCentredOnTheTablesDial)
{
    // Within a pixel of the dial's centre (the box sits table::mainDialBox.rise units above it).
    for (const auto size : { juce::Point<float> (450, 270), { 900, 540 }, { 1440, 864 }, { 1800, 1080 }, { 3600, 2160 } })
    {
        SCOPED_TRACE (size.toString());
        const juce::Rectangle<float> p (0.0f, 0.0f, size.x, size.y);
        const auto centre = panel::layOutPanel (p).mainDial.toFloat().getCentre();
        const auto expected = panel::pointToScreen ({ (float) table::mainDial.centreX, (float) table::mainDial.centreY }, p);
        EXPECT_NEAR (centre.x, expected.x, 1.0f);
        EXPECT_NEAR (centre.y, expected.y, 1.0f);
    }
}
} // namespace
