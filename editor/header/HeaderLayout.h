#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvane::dsp
{

// Where the product header puts each of its parts at a given size, in the header's own
// coordinates. A hidden part has empty bounds.
struct HeaderLayout
{
    juce::Rectangle<int> titleArea;
    juce::Rectangle<int> wordmarkArea;
    juce::Rectangle<int> meterArea;

    juce::Rectangle<int> previousButton;
    juce::Rectangle<int> nextButton;
    juce::Rectangle<int> presetBox;
    juce::Rectangle<int> saveButton;
    juce::Rectangle<int> importButton;
    juce::Rectangle<int> exportButton;
    juce::Rectangle<int> privacyButton;
    juce::Rectangle<int> moreButton;
    juce::Rectangle<int> trimSlider;

    bool compact = false;
    bool importVisible = false;
    bool exportVisible = false;
    bool privacyVisible = false;
    bool moreVisible = false;
    bool trimVisible = false;

    // Below this width a hardware-panel header uses the compact two-line arrangement.
    static constexpr int compactBelowWidth = 600;
    // Below this width the wide arrangement uses its narrower sizes.
    static constexpr int narrowBelowWidth = 860;
    // From this width on the wide arrangement shows the import, export and privacy buttons.
    static constexpr int fileButtonsFromWidth = 930;
    // Height of the header's bar; the header itself is taller, for its shadow.
    static constexpr int barHeight = 58;

    // With the hardware panel the "..." button stays at every width: its menu holds the finish,
    // artwork and appearance commands, which have no button of their own.
    static HeaderLayout compute (int width, int height, bool hardwareMode);
};

} // namespace orvane::dsp
