// The header's two arrangements as tables of rectangles, at the widths where they change.
#include "HeaderLayout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
using orvane::dsp::HeaderLayout;
using Box = juce::Rectangle<int>;

constexpr int editorHeaderHeight = 86;

struct Expected
{
    int width;
    bool hardware;
    bool compact;
    Box title, wordmark, meter;
    Box previous, next, preset, save;
    Box import, exportBox, privacy, more; // empty = hidden
};

std::ostream& operator<< (std::ostream& out, const Expected& e)
{
    return out << "width " << e.width << (e.hardware ? " hardware" : " plain");
}

class HeaderLayoutTable : public ::testing::TestWithParam<Expected>
{
};

TEST_P (HeaderLayoutTable, PlacesEveryPart)
{
    const auto& e = GetParam();
    const auto layout = HeaderLayout::compute (e.width, editorHeaderHeight, e.hardware);

    EXPECT_EQ (layout.compact, e.compact);
    EXPECT_EQ (layout.titleArea, e.title);
    EXPECT_EQ (layout.wordmarkArea, e.wordmark);
    EXPECT_EQ (layout.meterArea, e.meter);
    EXPECT_EQ (layout.previousButton, e.previous);
    EXPECT_EQ (layout.nextButton, e.next);
    EXPECT_EQ (layout.presetBox, e.preset);
    EXPECT_EQ (layout.saveButton, e.save);

    EXPECT_EQ (layout.importVisible, ! e.import.isEmpty());
    EXPECT_EQ (layout.exportVisible, ! e.exportBox.isEmpty());
    EXPECT_EQ (layout.privacyVisible, ! e.privacy.isEmpty());
    EXPECT_EQ (layout.moreVisible, ! e.more.isEmpty());
    if (layout.importVisible)
    {
        EXPECT_EQ (layout.importButton, e.import);
    }
    if (layout.exportVisible)
    {
        EXPECT_EQ (layout.exportButton, e.exportBox);
    }
    if (layout.privacyVisible)
    {
        EXPECT_EQ (layout.privacyButton, e.privacy);
    }
    if (layout.moreVisible)
    {
        EXPECT_EQ (layout.moreButton, e.more);
    }

    // The trim sits exactly over the meter, and only where there is a meter.
    EXPECT_EQ (layout.trimVisible, ! e.meter.isEmpty());
    if (layout.trimVisible)
    {
        EXPECT_EQ (layout.trimSlider, e.meter);
    }
}

// Figures worked out by hand from the arrangement rules: compact is a title line over one row
// (y 27, height 27); wide is one row at y 13, 32 high, either side of a centred wordmark
// 15 % of the width (104..148).
INSTANTIATE_TEST_SUITE_P (
    Widths, HeaderLayoutTable,
    ::testing::Values (
        // Compact: the plug-in's default size.
        Expected { 450, true, true, { 10, 0, 90, 22 }, { 173, 2, 104, 18 }, {}, { 10, 27, 24, 27 }, { 36, 27, 24, 27 }, { 64, 27, 314, 27 }, { 382, 27, 27, 27 }, {}, {}, {}, { 413, 27, 27, 27 } },
        // Last compact width.
        Expected { 599, true, true, { 10, 0, 90, 22 }, { 247, 2, 104, 18 }, {}, { 10, 27, 24, 27 }, { 36, 27, 24, 27 }, { 64, 27, 463, 27 }, { 531, 27, 27, 27 }, {}, {}, {}, { 562, 27, 27, 27 } },
        // First wide width, narrow sizes; no meter with the hardware panel.
        Expected { 600, true, false, { 10, 13, 82, 32 }, { 248, 18, 104, 22 }, {}, { 98, 13, 24, 32 }, { 124, 13, 24, 32 }, { 154, 13, 56, 32 }, { 216, 13, 26, 32 }, {}, {}, {}, { 560, 13, 30, 32 } },
        // Last narrow width, then the first full-size one.
        Expected { 859, true, false, { 10, 13, 114, 32 }, { 365, 18, 128, 22 }, {}, { 130, 13, 24, 32 }, { 156, 13, 24, 32 }, { 186, 13, 141, 32 }, { 333, 13, 26, 32 }, {}, {}, {}, { 819, 13, 30, 32 } },
        Expected { 860, true, false, { 10, 13, 119, 32 }, { 366, 18, 129, 22 }, {}, { 135, 13, 28, 32 }, { 166, 13, 28, 32 }, { 200, 13, 124, 32 }, { 330, 13, 30, 32 }, {}, {}, {}, { 820, 13, 30, 32 } },
        // Last width with "..." alone on the right.
        Expected { 929, true, false, { 10, 13, 128, 32 }, { 395, 18, 139, 22 }, {}, { 144, 13, 28, 32 }, { 175, 13, 28, 32 }, { 209, 13, 144, 32 }, { 359, 13, 30, 32 }, {}, {}, {}, { 889, 13, 30, 32 } },
        // From 930 on the file and privacy buttons appear; with the hardware panel "..." stays.
        Expected { 930, true, false, { 10, 13, 129, 32 }, { 396, 18, 139, 22 }, {}, { 145, 13, 28, 32 }, { 176, 13, 28, 32 }, { 210, 13, 144, 32 }, { 360, 13, 30, 32 }, { 787, 13, 30, 32 }, { 820, 13, 34, 32 }, { 857, 13, 30, 32 }, { 890, 13, 30, 32 } },
        // The largest window.
        Expected { 1440, true, false, { 10, 13, 136, 32 }, { 646, 18, 148, 22 }, {}, { 152, 13, 28, 32 }, { 183, 13, 28, 32 }, { 217, 13, 387, 32 }, { 610, 13, 30, 32 }, { 1297, 13, 30, 32 }, { 1330, 13, 34, 32 }, { 1367, 13, 30, 32 }, { 1400, 13, 30, 32 } },
        // Without the hardware panel there is no compact arrangement, and the trim meter takes
        // the right end.
        Expected { 450, false, false, { 10, 13, 82, 32 }, { 173, 18, 104, 22 }, { 344, 13, 96, 32 }, { 98, 13, 24, 32 }, { 124, 13, 24, 32 }, { 154, 13, 0, 32 }, { 154, 13, 13, 32 }, {}, {}, {}, { 308, 13, 30, 32 } },
        Expected { 929, false, false, { 10, 13, 128, 32 }, { 395, 18, 139, 22 }, { 793, 13, 126, 32 }, { 144, 13, 28, 32 }, { 175, 13, 28, 32 }, { 209, 13, 144, 32 }, { 359, 13, 30, 32 }, {}, {}, {}, { 757, 13, 30, 32 } },
        // Plain themes at 930 and wider: the menu's file and privacy items all have buttons, so
        // "..." goes.
        Expected { 930, false, false, { 10, 13, 129, 32 }, { 396, 18, 139, 22 }, { 794, 13, 126, 32 }, { 145, 13, 28, 32 }, { 176, 13, 28, 32 }, { 210, 13, 144, 32 }, { 360, 13, 30, 32 }, { 688, 13, 30, 32 }, { 721, 13, 34, 32 }, { 758, 13, 30, 32 }, {} },
        Expected { 1440, false, false, { 10, 13, 136, 32 }, { 646, 18, 148, 22 }, { 1302, 13, 128, 32 }, { 152, 13, 28, 32 }, { 183, 13, 28, 32 }, { 217, 13, 387, 32 }, { 610, 13, 30, 32 }, { 1196, 13, 30, 32 }, { 1229, 13, 34, 32 }, { 1266, 13, 30, 32 }, {} }));

TEST (HeaderLayout, CompactOnlyWithTheHardwarePanelBelow600)
{
    EXPECT_TRUE (HeaderLayout::compute (599, editorHeaderHeight, true).compact);
    EXPECT_FALSE (HeaderLayout::compute (600, editorHeaderHeight, true).compact);
    EXPECT_FALSE (HeaderLayout::compute (300, editorHeaderHeight, false).compact);
}

TEST (HeaderLayout, HardwarePanelKeepsTheMoreButtonAtEveryWidth)
{
    for (int width = 0; width <= 1600; width += 1)
    {
        const auto layout = HeaderLayout::compute (width, editorHeaderHeight, true);
        ASSERT_TRUE (layout.moreVisible) << width;
        ASSERT_FALSE (layout.trimVisible) << width;
        ASSERT_TRUE (layout.meterArea.isEmpty()) << width;
    }
}

TEST (HeaderLayout, PartsStayInsideTheHeaderAndDoNotOverlap)
{
    for (const bool hardware : { true, false })
        for (int width = 450; width <= 1440; ++width)
        {
            const auto layout = HeaderLayout::compute (width, editorHeaderHeight, hardware);
            std::vector<Box> shown { layout.titleArea, layout.wordmarkArea, layout.previousButton,
                                     layout.nextButton, layout.presetBox, layout.saveButton };
            for (const auto& [visible, box] : { std::pair { layout.importVisible, layout.importButton },
                                                { layout.exportVisible, layout.exportButton },
                                                { layout.privacyVisible, layout.privacyButton },
                                                { layout.moreVisible, layout.moreButton },
                                                { layout.trimVisible, layout.meterArea } })
                if (visible)
                    shown.push_back (box);

            const Box header (0, 0, width, HeaderLayout::barHeight);
            for (size_t i = 0; i < shown.size(); ++i)
            {
                ASSERT_TRUE (header.contains (shown[i])) << width << " part " << i;
                for (size_t j = i + 1; j < shown.size(); ++j)
                    ASSERT_FALSE (shown[i].intersects (shown[j])) << width << " parts " << i << ", " << j;
            }
        }
}

TEST (HeaderLayout, ANarrowWideHeaderStillLaysOutWithZeroWidthParts)
{
    // Far narrower than the fixed widths of its parts: the parts placed last get no width.
    const auto layout = HeaderLayout::compute (200, editorHeaderHeight, false);
    EXPECT_EQ (layout.wordmarkArea, Box (48, 18, 104, 22));
    EXPECT_EQ (layout.titleArea, Box (10, 13, 32, 32));
    EXPECT_EQ (layout.previousButton.getWidth(), 0);
    EXPECT_EQ (layout.presetBox.getWidth(), 0);
    EXPECT_EQ (layout.saveButton.getWidth(), 0);
    EXPECT_EQ (layout.meterArea, Box (158, 13, 32, 32));
    EXPECT_EQ (layout.moreButton.getWidth(), 0);

    for (const int width : { 0, 1, 20 })
    {
        const auto tiny = HeaderLayout::compute (width, editorHeaderHeight, false);
        for (const auto& box : { tiny.titleArea, tiny.previousButton, tiny.nextButton, tiny.presetBox,
                                 tiny.saveButton, tiny.meterArea, tiny.moreButton })
        {
            EXPECT_GE (box.getWidth(), 0) << width;
            EXPECT_GE (box.getHeight(), 0) << width;
        }
    }
}

TEST (HeaderLayout, ShortHeaderShrinksTheRow)
{
    // The row is the bar less 26 pixels, the bar at most 58.
    EXPECT_EQ (HeaderLayout::compute (1000, 40, true).presetBox.getHeight(), 14);
    EXPECT_EQ (HeaderLayout::compute (1000, 20, true).presetBox.getHeight(), 0);
    EXPECT_EQ (HeaderLayout::compute (1000, 20, true).wordmarkArea.getHeight(), 0);
    EXPECT_EQ (HeaderLayout::compute (1000, 200, true).presetBox.getHeight(), 32);
}

} // namespace
