/*
 * Turns the header's width, height and hardware-panel flag into a HeaderLayout of rectangles,
 * keeping no state between calls. compute sends a hardware-panel header narrower than
 * compactBelowWidth to the compact arrangement and every other case to the wide one. Both cut
 * parts off juce::Rectangle rows from the ends inward, so the preset drop-down takes whatever
 * width is left in the middle.
 */
#include "HeaderLayout.h"

#include <algorithm>

namespace orvane::dsp
{
namespace
{
// Every part and gap takes at most the space left in its row (Rectangle::removeFrom* clamps), so
// a row narrower than its parts still lays out: the parts placed last get zero width.
HeaderLayout computeCompact (int width)
{
    HeaderLayout layout;
    layout.compact = true;
    layout.titleArea = { 10, 0, 90, 22 };
    layout.wordmarkArea = { width / 2 - 52, 2, 104, 18 };

    juce::Rectangle<int> row (10, 27, std::max (0, width - 20), 27);
    layout.previousButton = row.removeFromLeft (24);
    row.removeFromLeft (2);
    layout.nextButton = row.removeFromLeft (24);
    row.removeFromLeft (4);
    // The right-hand parts come off after the left ones, so the drop-down gets the remainder: at
    // width 500 the row is 480 wide, the left side uses 54 and the right side 62, which leaves the
    // box 364 wide, starting at x 64.
    layout.moreButton = row.removeFromRight (27);
    row.removeFromRight (4);
    layout.saveButton = row.removeFromRight (27);
    row.removeFromRight (4);
    layout.presetBox = row;

    // The trim and the import, export and privacy buttons keep their false visibility flags here.
    layout.moreVisible = true;
    return layout;
}

HeaderLayout computeWide (int width, int height, bool hardwareMode)
{
    HeaderLayout layout;
    const bool narrow = width < HeaderLayout::narrowBelowWidth;

    const int bar = std::min (HeaderLayout::barHeight, height);
    // With the full 58 px bar this gives a 32 px row running from y 13 to 45.
    const int rowHeight = std::max (0, bar - 26);
    constexpr int rowTop = 13;

    // 15% of the width, held to 104..148: width 700 gives 105 and width 1000 gives 148.
    const int wordmarkWidth = std::clamp (static_cast<int> (static_cast<float> (width) * 0.15f), 104, 148);
    layout.wordmarkArea = { width / 2 - wordmarkWidth / 2, 18, wordmarkWidth, std::max (0, rowHeight - 10) };

    // Left of the wordmark: title, preset stepping, the drop-down and save.
    const int wordmarkLeft = layout.wordmarkArea.getX();
    // The left row starts at x 10 and ends 6 px short of the wordmark: at width 1000 the wordmark
    // starts at 426, so the row spans 10..420 and is 410 wide.
    const int leftWidth = std::max (0, wordmarkLeft - 16);
    juce::Rectangle<int> left (std::min (10, wordmarkLeft - 6), rowTop, leftWidth, rowHeight);

    // 34% of the left row within the range: 410 gives 139, which is held to 136.
    const int titleWidth = std::clamp (leftWidth * 34 / 100, narrow ? 82 : 104, narrow ? 114 : 136);
    layout.titleArea = left.removeFromLeft (titleWidth);
    left.removeFromLeft (6);
    const int stepWidth = narrow ? 24 : 28;
    layout.previousButton = left.removeFromLeft (stepWidth);
    left.removeFromLeft (narrow ? 2 : 3);
    layout.nextButton = left.removeFromLeft (stepWidth);
    left.removeFromLeft (6);
    layout.saveButton = left.removeFromRight (narrow ? 26 : 30);
    left.removeFromRight (6);
    layout.presetBox = left;

    // Right of the wordmark, filled from its right end.
    const int wordmarkRight = layout.wordmarkArea.getRight();
    // The right row starts 6 px past the wordmark and ends 10 px short of the header's right edge.
    juce::Rectangle<int> right (wordmarkRight + 6, rowTop, std::max (0, width - 16 - wordmarkRight), rowHeight);

    if (! hardwareMode)
    {
        // A third of the right row held to the range, then cut to the row's own width so it cannot
        // overhang: a 410-wide row gives 128.
        const int trimWidth = std::min (std::clamp (right.getWidth() / 3, narrow ? 96 : 118, narrow ? 112 : 128),
                                        right.getWidth());
        layout.meterArea = right.removeFromRight (trimWidth);
        // The slider is given the meter's own rectangle, so it lies over the painted block.
        layout.trimSlider = layout.meterArea;
        layout.trimVisible = true;
        right.removeFromRight (6);
    }

    if (width >= HeaderLayout::fileButtonsFromWidth)
    {
        // Only the hardware-panel header keeps the "..." button beside the file buttons; without
        // the panel it is hidden at these widths.
        if (hardwareMode)
        {
            layout.moreButton = right.removeFromRight (30);
            layout.moreVisible = true;
            right.removeFromRight (3);
        }
        layout.privacyButton = right.removeFromRight (30);
        right.removeFromRight (3);
        layout.exportButton = right.removeFromRight (34);
        right.removeFromRight (3);
        layout.importButton = right.removeFromRight (30);
        layout.privacyVisible = layout.exportVisible = layout.importVisible = true;
    }
    else
    {
        layout.moreButton = right.removeFromRight (30);
        layout.moreVisible = true;
    }

    return layout;
}
} // namespace

HeaderLayout HeaderLayout::compute (int width, int height, bool hardwareMode)
{
    if (hardwareMode && width < compactBelowWidth)
        return computeCompact (width);
    return computeWide (width, height, hardwareMode);
}

} // namespace orvane::dsp
