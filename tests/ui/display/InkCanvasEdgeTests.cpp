#include "InkCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvane::dsp::ui;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

float columnInk (const InkCanvas& canvas, int x)
{
    float sum = 0.0f;
    for (int y = 0; y < canvas.getHeight(); ++y)
        sum += canvas.row (y)[x];
    return sum;
}

// Every cell holds a finite, non-negative amount of ink.
void expectSaneInk (const InkCanvas& canvas)
{
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
            ASSERT_TRUE (std::isfinite (canvas.row (y)[x]) && canvas.row (y)[x] >= 0.0f) << x << "," << y;
}
} // namespace

// Heights that are not finite anywhere along a curve (not only at its ends, where a minimum or
// maximum would see them) send it line by line: its finite stretches are drawn, nothing lands
// outside the canvas.
TEST (InkCanvasEdges, CurvesWithHeightsThatAreNotFiniteDrawOnlyTheirFiniteStretches)
{
    const float xs[] = { 2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 14.0f };
    const struct
    {
        const char* name;
        float ys[7];
    } cases[] = {
        { "NaN in the middle", { 5.0f, 6.0f, notANumber, 8.0f, 9.0f, 9.5f, 10.0f } },
        { "infinity in the middle", { 5.0f, 6.0f, infinity, 8.0f, 9.0f, 9.5f, 10.0f } },
        { "minus infinity in the middle", { 5.0f, 6.0f, -infinity, 8.0f, 9.0f, 9.5f, 10.0f } },
        { "NaN second to last", { 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, notANumber, 10.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InkCanvas canvas;
        canvas.reset (16, 16);
        canvas.addCurve (xs, c.ys, 7, 1.0f, 1.0f, 1.0f);
        expectSaneInk (canvas);
        EXPECT_GT (columnInk (canvas, 2), 0.5f); // the first stretch is there
        EXPECT_GT (columnInk (canvas, 8), 0.5f);
        EXPECT_LE (canvas.endRow(), 16);

        // Many curves at once, one of them broken: the other is laid down whole.
        InkCanvas many;
        many.reset (16, 16);
        InkCanvas::CurveColumns columns;
        ASSERT_TRUE (columns.build (xs, 7, 16));
        const float level[] = { 12.5f, 12.5f, 12.5f, 12.5f, 12.5f, 12.5f, 12.5f };
        const InkCanvas::Curve curves[] = { { c.ys, 1.0f, 1.0f, 1.0f }, { level, 0.5f, 1.0f, 1.0f } };
        many.addCurves (columns, xs, curves, 2, 7);
        expectSaneInk (many);
        for (int x = 3; x < 13; ++x)
            EXPECT_NEAR (many.row (12)[x], 0.5f, 0.01f) << x;
    }
}

// A line whose ends lie very far away inks the canvas as a line from edge to edge does: one
// pixel apart, width x opacity in every column it crosses.
TEST (InkCanvasEdges, LinesFromFarAwayInkTheCanvasAsTheirPartInsideIt)
{
    const struct
    {
        const char* name;
        juce::Point<float> from, to;
    } cases[] = {
        { "across, both ends far", { -1.0e18f, 4.5f }, { 1.0e18f, 4.5f } },
        { "across, backwards", { 1.0e18f, 4.5f }, { -1.0e18f, 4.5f } },
        { "from inside to far right", { 10.0f, 4.5f }, { 3.0e9f, 4.5f } },
        { "slightly sloped from far left", { -1.0e12f, 4.5f - 1.0e12f * 1.0e-13f }, { 40.0f, 4.5f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InkCanvas canvas;
        canvas.reset (40, 10);
        canvas.addLine (c.from, c.to, 0.5f, 1.0f);
        expectSaneInk (canvas);
        const auto first = std::max (0, (int) std::min (c.from.x, c.to.x) + 1);
        for (int x = first; x < 39; ++x)
            EXPECT_NEAR (columnInk (canvas, x), 0.5f, 0.02f) << x;
    }

    // Far down the canvas's column: each row gets its share.
    InkCanvas canvas;
    canvas.reset (10, 40);
    canvas.addLine ({ 4.5f, -3.0e10f }, { 4.5f, 3.0e10f }, 0.5f, 1.0f);
    expectSaneInk (canvas);
    for (int y = 1; y < 39; ++y)
        EXPECT_NEAR (canvas.row (y)[4], 0.5f, 0.02f) << y;
}

// A covering curve whose points lie far beyond the canvas covers the canvas's columns it
// crosses; points that are not numbers leave out their segments.
TEST (InkCanvasEdges, CoveringCurvesReachingFarAwayCoverTheColumnsTheyCross)
{
    const struct
    {
        const char* name;
        float xs[3];
        int firstCovered, endCovered;
    } cases[] = {
        { "off to the right", { 2.0f, 20.0f, 1.0e15f }, 2, 40 },
        { "in from the far left", { -1.0e15f, 20.0f, 30.0f }, 0, 30 },
        { "both ways", { -1.0e15f, 20.0f, 1.0e15f }, 0, 40 },
        { "a NaN end", { 2.0f, 20.0f, notANumber }, 2, 20 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InkCanvas canvas;
        canvas.reset (40, 20);
        const float ys[] = { 10.0f, 10.0f, 10.0f }, opacity[] = { 0.0f, 0.6f, 0.6f };
        canvas.addCoveringCurve (c.xs, ys, opacity, 3, 2.0f);
        expectSaneInk (canvas);
        for (int x = c.firstCovered; x < c.endCovered; ++x)
            EXPECT_NEAR (canvas.row (9)[x] + canvas.row (10)[x], 1.2f, 0.05f) << x;
        for (int x = c.endCovered + 2; x < 40; ++x)
            EXPECT_EQ (columnInk (canvas, x), 0.0f) << x;
    }
}
