/*
 * Styles the flavour selector and its popup menu. The constructor sets the popup colours once.
 * drawComboBox paints a dark well, a gradient rim, an inner line and a chevron from the box's
 * width and height alone, ignoring button state. The font scales with the box height.
 */
#include "TarnSelectorLookAndFeel.h"

#include "PanelPalette.h"

namespace orvane::dsp::ui
{

TarnSelectorLookAndFeel::TarnSelectorLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff111812));
    setColour (juce::PopupMenu::textColourId, juce::Colour (panelPalette::engraving));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff354031));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xfff0e6cc));
}

void TarnSelectorLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    // The well is inset one pixel on each side, and each side is clamped at zero so a box narrower
    // than two pixels gives an empty rectangle rather than a negative one.
    const juce::Rectangle<float> well (1.0f, 1.0f, (float) std::max (width - 2, 0), (float) std::max (height - 2, 0));

    g.setColour (juce::Colour (0xff060a07));
    g.fillRoundedRectangle (well, 3.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a503c), 0.0f, 0.0f,
                                             juce::Colour (0xff77725b), 0.0f, (float) height, false));
    g.drawRoundedRectangle (well, 3.0f, 1.0f);

    g.setColour (juce::Colour (0xff20291f));
    // A dark line three pixels above the bottom, inset four pixels from each side.
    g.drawLine (4.0f, (float) (height - 3), (float) (width - 4), (float) (height - 3));

    // Integer halving: a 25-pixel box centres the chevron on y = 12. The chevron is 8 wide and 4
    // tall, ending 7 pixels from the right edge.
    const float middle = (float) (height / 2);
    juce::Path chevron;
    chevron.startNewSubPath ((float) (width - 15), middle - 2.0f);
    chevron.lineTo ((float) (width - 11), middle + 2.0f);
    chevron.lineTo ((float) (width - 7), middle - 2.0f);
    g.setColour (juce::Colour (0xffc9c1a6));
    g.strokePath (chevron, juce::PathStrokeType (1.5f));
}

juce::Font TarnSelectorLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The size is 65% of the height held within 12 to 16: a 20-pixel box gets 13, and any box
    // above about 24.6 pixels stays at 16.
    return juce::Font (juce::jlimit (12.0f, 16.0f, (float) box.getHeight() * 0.65f));
}

} // namespace orvane::dsp::ui
