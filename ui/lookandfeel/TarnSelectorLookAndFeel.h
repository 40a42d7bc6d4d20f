#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvane::dsp::ui
{

// The flavour selector: a recessed dark well with a chevron, and popup colours to match.
class TarnSelectorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TarnSelectorLookAndFeel();

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarnSelectorLookAndFeel)
};

} // namespace orvane::dsp::ui
