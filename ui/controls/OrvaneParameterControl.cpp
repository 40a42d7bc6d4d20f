/*
 * One control for a single parameter descriptor: a combo box for choices, a toggle for toggles and
 * a slider otherwise. It is styled from the descriptor and tied to the parameter through a JUCE
 * attachment when a parameter is given. The hardware look restyles it afterwards through
 * configureAsHardwareDial or configureAsHardwareSelector. These set the flags that resized and
 * paint check before falling back to the plain layout. sectionColour and sectionCaption map the
 * section numbers 0 to 7 that the panel groups by.
 */
#include "OrvaneParameterControl.h"

#include "EditorPalette.h"

#include <algorithm>
#include <cmath>

namespace orvane::dsp
{

namespace
{
// Nearest integer, halves to even.
int nearest (double value) noexcept
{
    return (int) std::nearbyint (value);
}

juce::String fromUtf8 (const std::string& text)
{
    // The explicit byte count makes the conversion stop at the std::string's length instead of
    // relying on a terminator alone.
    return juce::String::fromUTF8 (text.c_str(), (int) text.size());
}
} // namespace

juce::Colour sectionColour (int section) noexcept
{
    static const juce::uint32 colours[] = { editorPalette::neutral, 0xff5fa8ff, 0xff66c989, 0xfff17770,
                                            0xffd5b25f, 0xffb8bdc5, editorPalette::violet, 0xffdc625f };
    // Numbers outside 0 to 7 fall back to the neutral colour, and sectionCaption gives an empty
    // caption for them.
    return juce::Colour (section >= 0 && section < 8 ? colours[section] : colours[0]);
}

juce::String sectionCaption (int section)
{
    static const char* const captions[] = { "UTILITY", "MOVEMENT", "VOICE", "CHARACTER", "TONE", "OUTPUT", "FOCUS", "REQUIRED" };
    return section >= 0 && section < 8 ? juce::String (captions[section]) : juce::String();
}

OrvaneParameterControl::OrvaneParameterControl (const ParameterDescriptor& source, juce::RangedAudioParameter* parameter)
    : descriptor (source)
{
    const auto id = fromUtf8 (descriptor.id);
    const auto name = fromUtf8 (descriptor.name);
    const auto shortName = fromUtf8 (descriptor.shortName);
    const auto unit = fromUtf8 (descriptor.unit);

    setTitle (name);
    setName (id);
    setDescription (name + " " + unit);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    captionLabel.setText (shortName, juce::dontSendNotification);
    captionLabel.setJustificationType (juce::Justification::centred);
    captionLabel.setColour (juce::Label::textColourId, juce::Colour (editorPalette::neutral));
    captionLabel.setFont (juce::Font (11.0f));
    addAndMakeVisible (captionLabel);

    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setFont (juce::Font (9.0f, juce::Font::bold));
    valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd4cfb8));
    valueLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xff0b100d));
    valueLabel.setColour (juce::Label::outlineColourId, juce::Colour (0xff555b49));
    // The value label starts hidden; only the hardware dial shows it.
    addChildComponent (valueLabel);

    if (descriptor.kind == ParameterKind::choice)
    {
        // JUCE combo box item IDs must not be 0, so choice i gets ID i + 1.
        int itemId = 1;
        for (const auto& choice : descriptor.choices)
            comboBox.addItem (fromUtf8 (choice), itemId++);

        comboBox.setTooltip (descriptor.id == "flavourMode" ? juce::String ("Select an optional, latency-neutral Tarn flavour.") : name);
        comboBox.setTitle (name);
        // Without a parameter the control is shown but drives nothing.
        if (parameter != nullptr)
            comboAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, comboBox);
        addAndMakeVisible (comboBox);
    }
    else if (descriptor.kind == ParameterKind::toggle)
    {
        toggle.setButtonText (shortName);
        toggle.setTooltip (name);
        toggle.setTitle (name);
        if (parameter != nullptr)
            buttonAttachment = std::make_unique<juce::ButtonParameterAttachment> (*parameter, toggle);
        addAndMakeVisible (toggle);
        // The toggle carries the short name as its own text, so a visible caption would show it
        // twice.
        captionLabel.setVisible (false);
    }
    else
    {
        // Rotary drag is the style for every controlStyle other than the two linear ones.
        const auto style = descriptor.controlStyle == ControlStyle::horizontalSlider ? juce::Slider::LinearHorizontal
            : descriptor.controlStyle == ControlStyle::verticalSlider                ? juce::Slider::LinearVertical
                                                                                     : juce::Slider::RotaryHorizontalVerticalDrag;
        slider.setSliderStyle (style);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 82, 18);
        slider.setTextValueSuffix (unit.isNotEmpty() ? " " + unit : juce::String());
        slider.setTooltip (name);
        slider.setTitle (name);
        if (parameter != nullptr)
            sliderAttachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider);
        addAndMakeVisible (slider);
    }
}

OrvaneParameterControl::~OrvaneParameterControl()
{
    // The listener and callbacks go first, then the attachments, which refer to the widgets. The
    // look-and-feel pointers go last, so no widget is left pointing at a LookAndFeel that may be
    // destroyed before it.
    slider.removeListener (this);
    slider.onValueChange = nullptr;
    comboBox.onChange = nullptr;
    toggle.onClick = nullptr;
    sliderAttachment.reset();
    comboAttachment.reset();
    buttonAttachment.reset();
    slider.setLookAndFeel (nullptr);
    comboBox.setLookAndFeel (nullptr);
    toggle.setLookAndFeel (nullptr);
}

void OrvaneParameterControl::configureAsHardwareDial (juce::LookAndFeel& dialLookAndFeel)
{
    // Set first so that refreshValueLabel, at the end, writes the value text.
    hardwareDial = true;

    // The value window of these two shows percent without the host's fixed decimals.
    if (descriptor.id == "body" || descriptor.id == "flavourAmount")
    {
        // Shows 0.25 as "25", using juce::String's own formatting of the double; typing "25" maps
        // back to 0.25.
        slider.textFromValueFunction = [] (double value) { return juce::String (value * 100.0); };
        slider.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue() / 100.0; };
    }

    // The listener keeps the value label in step with every slider change.
    slider.addListener (this);
    slider.setLookAndFeel (&dialLookAndFeel);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The slider loses its text box; the value label below the dial shows the value instead.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    captionLabel.setFont (juce::Font (9.0f, juce::Font::bold));
    captionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffc4b99d));
    captionLabel.setText (fromUtf8 (descriptor.shortName).toUpperCase(), juce::dontSendNotification);

    valueLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    valueLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd7d2ac));
    valueLabel.setBorderSize (juce::BorderSize<int> (0));
    valueLabel.setVisible (true);

    refreshValueLabel();
}

void OrvaneParameterControl::configureAsHardwareSelector()
{
    hardwareSelector = true;

    captionLabel.setText ("FLAVOUR", juce::dontSendNotification);
    captionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffc4b99d));
    captionLabel.setFont (juce::Font (11.0f, juce::Font::bold));

    comboBox.setTitle ("Tarn Flavour");
    comboBox.setLookAndFeel (&selectorLookAndFeel);
    comboBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff0b100d));
    comboBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffd4cfb8));
    comboBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff555b49));
    comboBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffc4b99d));

    // Both are made visible explicitly, whatever the constructor left them as.
    captionLabel.setVisible (true);
    comboBox.setVisible (true);
}

void OrvaneParameterControl::sliderValueChanged (juce::Slider*)
{
    refreshValueLabel();
}

void OrvaneParameterControl::refreshValueLabel()
{
    if (hardwareDial)
        valueLabel.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
}

void OrvaneParameterControl::resized()
{
    // Every layout keeps a 4-pixel inset on each side, and the inner size never goes negative.
    const int iw = std::max (getWidth() - 8, 0);
    const int ih = std::max (getHeight() - 8, 0);

    if (hardwareSelector)
    {
        valueLabel.setVisible (false);
        // The caption takes 36% of the inner width, at most 50: an inner width of 100 gives 36,
        // and 200 gives 50.
        const int caption = std::min (iw, std::min (iw * 36 / 100, 50));
        captionLabel.setBounds (4, 4, caption, ih);
        comboBox.setBounds (4 + caption, 4, iw - caption, ih);
        return;
    }

    if (hardwareDial)
    {
        layOutHardwareDial (iw, ih);
        return;
    }

    // The plain layouts never show the value label.
    valueLabel.setVisible (false);

    if (descriptor.kind == ParameterKind::toggle)
    {
        // A 32-pixel toggle centred vertically in the inner area.
        toggle.setBounds (4, 4 + ih / 2 - 16, iw, 32);
        return;
    }

    // The caption takes up to 18 pixels and the rest goes to the widget; a combo box uses at most
    // 30 of it.
    const int captionHeight = std::min (ih, 18);
    const int rest = ih - captionHeight;
    captionLabel.setBounds (4, 4, iw, captionHeight);

    if (descriptor.kind == ParameterKind::choice)
        comboBox.setBounds (4, 4 + captionHeight, iw, std::min (rest, 30));
    else
        slider.setBounds (4, 4 + captionHeight, iw, rest);
}

void OrvaneParameterControl::layOutHardwareDial (int iw, int ih)
{
    // The dial's side is hardwareDialSize when that is above 0, otherwise 72% of the inner height,
    // and never more than the inner width: an inner height of 110 gives 79.2, rounded to 79.
    const int n = std::min (nearest (hardwareDialSize > 0.0f ? (double) hardwareDialSize : ih * 0.72), iw);
    const int cx = 4 + iw / 2;
    slider.setBounds (cx - n / 2, 4, n, n);

    // Everything below scales from a 95-pixel dial. At n = 95, m is 1, so the caption gets a
    // 14-point font, 2 pixels below the dial and 16 tall, and the value label is 76 wide, 18 tall
    // and 22 below the dial. The floors keep small dials readable.
    const float m = (float) n / 95.0f;
    captionLabel.setFont (juce::Font (std::max (14.0f * m, 11.0f), juce::Font::bold));
    captionLabel.setBounds (4, 4 + n + nearest (2.0 * m), iw, std::max (nearest (16.0 * m), 12));

    const int v = std::min (iw, std::max (nearest (76.0 * m), 48));
    valueLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), std::max (15.0f * m, 12.0f), juce::Font::bold));
    valueLabel.setBounds (cx - v / 2, 4 + n + std::max (nearest (22.0 * m), 15), v, std::max (nearest (18.0 * m), 16));
}

void OrvaneParameterControl::paint (juce::Graphics& g)
{
    // A control configured as both dial and selector paints as a selector, which means it paints
    // nothing here.
    if (hardwareDial && ! hardwareSelector)
    {
        paintValueWindow (g);
        return;
    }

    if (hardwareSelector)
        return;

    // Plain controls get a 2-pixel stripe along their top in their section's colour.
    g.setColour (sectionColour (descriptor.section).withAlpha (0.7f));
    g.fillRect (0, 0, getWidth(), 2);
}

void OrvaneParameterControl::paintValueWindow (juce::Graphics& g)
{
    const auto label = valueLabel.getBounds().toFloat();
    // The window scales with hardwareDialSize relative to 94.55 pixels and never drops below half
    // size, so with no size set s is 0.5.
    const float s = std::max (hardwareDialSize / 94.55f, 0.5f);
    const float k = 2.5f * s;

    // The window extends the value label by 1.5 s on each side and by s above and below: a 76 by
    // 18 label at s 1 gives a 79 by 20 window.
    const juce::Rectangle<float> window (label.getX() - 1.5f * s, label.getY() - s,
                                         std::max (label.getWidth() + 3.0f * s, 0.0f), std::max (label.getHeight() + 2.0f * s, 0.0f));

    // Painted back to front: a slightly larger dark shadow, a faint highlight shifted down by s,
    // the gradient face, then a thin inner outline.
    g.setColour (juce::Colour (0xff080c09).withAlpha (0.75f));
    g.fillRoundedRectangle ({ window.getX() - 0.8f * s, window.getY() - 1.4f * s,
                              std::max (window.getWidth() + 1.6f * s, 0.0f), std::max (window.getHeight() + 1.6f * s, 0.0f) },
                            k);

    g.setColour (juce::Colour (0xffa59b70).withAlpha (0.3f));
    g.fillRoundedRectangle (window.translated (0.0f, s), k);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff060b08), window.getCentreX(), window.getY(),
                                             juce::Colour (0xff141b13), window.getCentreX(), window.getBottom(), false));
    g.fillRoundedRectangle (window, k);

    g.setColour (juce::Colour (0xff8a8b65).withAlpha (0.18f));
    g.drawRoundedRectangle ({ window.getX() + 0.5f * s, window.getY() + 0.5f * s,
                              std::max (window.getWidth() - s, 0.0f), std::max (window.getHeight() - s, 0.0f) },
                            k, 0.5f * s);
}

} // namespace orvane::dsp
