// The parameter control in its plain and hardware presentations, bound to real host
// parameters, and the controls panel's layout.
#include "OrvaneControlsPanel.h"
#include "OrvaneParameterControl.h"
#include "OrvanePluginProcessor.h"
#include "ScriptedModule.h"
#include "TarnModule.h"
#include "TarnSelectorLookAndFeel.h"

#include <gtest/gtest.h>

using namespace orvane::dsp;

namespace
{
// A processor over the Tarn module, so the tests read its real descriptors and parameters.
std::unique_ptr<OrvanePluginProcessor> tarnProcessor()
{
    return std::make_unique<OrvanePluginProcessor> (std::make_unique<products::tarn::TarnModule>());
}

// A processor whose module exposes exactly the given descriptors, so a test picks kinds, sections
// and styles itself.
std::unique_ptr<OrvanePluginProcessor> scriptedProcessor (std::vector<ParameterDescriptor> parameters)
{
    return std::make_unique<OrvanePluginProcessor> (
        std::make_unique<tarn::test::ScriptedModule> (std::make_shared<tarn::test::EngineScript>(), std::move (parameters)));
}

// Throws rather than returning nothing, so a missing id fails the test at once.
const ParameterDescriptor& descriptorOf (OrvanePluginProcessor& processor, const std::string& id)
{
    for (const auto& descriptor : processor.getParameterDescriptors())
        if (descriptor.id == id)
            return descriptor;
    throw std::runtime_error ("no descriptor " + id);
}

// A continuous descriptor with interval 0.01 and a name and short name built from the id, so a
// test can tell which text a widget shows. A choice gets three items, maximum 2 and whole steps.
ParameterDescriptor makeDescriptor (std::string id, int kind, int section, int style = 0)
{
    ParameterDescriptor d;
    d.id = id;
    d.name = "Name of " + id;
    d.shortName = "Short " + id;
    d.kind = kind;
    d.section = section;
    d.controlStyle = style;
    d.interval = 0.01f;
    if (kind == ParameterKind::choice)
    {
        d.choices = { "One", "Two", "Three" };
        d.maximum = 2.0f;
        d.interval = 1.0f;
    }
    return d;
}

// Dereferenced unchecked, so it is only called with ids the processor has.
juce::RangedAudioParameter& parameterOf (OrvanePluginProcessor& processor, const char* id)
{
    return *processor.getValueTreeState().getParameter (id);
}

// The value in natural units, as the value tree state holds it.
float rawValue (OrvanePluginProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

// Paints the component and its children into a transparent ARGB image of its size, for pixel
// checks.
juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}
} // namespace

// Each kind binds both ways: moving the widget sets the host parameter, and setting the host
// parameter moves the widget.
TEST (ParameterControl, EachKindMovesItsHostParameterAndFollowsItBack)
{
    auto processor = tarnProcessor();

    OrvaneParameterControl body (descriptorOf (*processor, "body"), processor->findParameter ("body"));
    // Synchronous notification, so the value reaches the parameter before the check.
    body.getSlider().setValue (0.3, juce::sendNotificationSync);
    EXPECT_NEAR (rawValue (*processor, "body"), 0.3f, 1.0e-6f);
    // setValueNotifyingHost takes a normalised value. The two checks show body reads the same
    // normalised and natural.
    parameterOf (*processor, "body").setValueNotifyingHost (0.8f);
    EXPECT_NEAR (body.getSlider().getValue(), 0.8, 1.0e-6);

    OrvaneParameterControl frequency (descriptorOf (*processor, "bodyFrequency"), processor->findParameter ("bodyFrequency"));
    EXPECT_NEAR (frequency.getSlider().getValue(), 180.0, 1.0e-3); // the descriptor's default, in Hz
    // The slider works in Hz: 400 on it is 400 on the parameter.
    frequency.getSlider().setValue (400.0, juce::sendNotificationSync);
    EXPECT_NEAR (rawValue (*processor, "bodyFrequency"), 400.0f, 1.0e-3f);

    OrvaneParameterControl flavour (descriptorOf (*processor, "flavourMode"), processor->findParameter ("flavourMode"));
    ASSERT_EQ (flavour.getComboBox().getNumItems(), 5);
    EXPECT_EQ (flavour.getComboBox().getItemText (4), "Phase Shift");
    // Combo box ids start at 1, so id 3 is choice index 2, and index 4 set on the host shows as id
    // 5.
    flavour.getComboBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (rawValue (*processor, "flavourMode"), 2.0f);
    auto& mode = parameterOf (*processor, "flavourMode");
    mode.setValueNotifyingHost (mode.convertTo0to1 (4.0f));
    EXPECT_EQ (flavour.getComboBox().getSelectedId(), 5);

    // The toggle kind comes from a scripted descriptor.
    auto scripted = scriptedProcessor ({ makeDescriptor ("bypassed", ParameterKind::toggle, 0) });
    OrvaneParameterControl toggle (scripted->getParameterDescriptors()[0], scripted->findParameter ("bypassed"));
    // The toggle stores 1 when on and 0 when off.
    toggle.getToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (rawValue (*scripted, "bypassed"), 1.0f);
    parameterOf (*scripted, "bypassed").setValueNotifyingHost (0.0f);
    EXPECT_FALSE (toggle.getToggle().getToggleState());
}

TEST (ParameterControl, PlainPresentationComesFromTheDescriptor)
{
    auto processor = tarnProcessor();

    // The title, description, caption, suffix and tooltip checked below are built from the
    // descriptor's name, short name and unit.
    OrvaneParameterControl trim (descriptorOf (*processor, "outputTrim"), processor->findParameter ("outputTrim"));
    EXPECT_EQ (trim.getName(), "outputTrim");
    EXPECT_EQ (trim.getTitle(), "Output Trim");
    EXPECT_EQ (trim.getDescription(), "Output Trim dB");
    EXPECT_EQ (trim.getCaptionLabel().getText(), "Trim");
    EXPECT_EQ (trim.getSlider().getTextValueSuffix(), " dB");
    EXPECT_EQ (trim.getSlider().getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (trim.getSlider().getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (trim.getSlider().getTooltip(), "Output Trim");
    // The value label appears only in the hardware presentation.
    EXPECT_FALSE (trim.getValueLabel().isVisible());

    OrvaneParameterControl decay (descriptorOf (*processor, "bodyDecay"), processor->findParameter ("bodyDecay"));
    EXPECT_EQ (decay.getDescription(), "Body Damping "); // no unit: the space stays
    EXPECT_EQ (decay.getSlider().getTextValueSuffix(), "");

    OrvaneParameterControl lowCut (descriptorOf (*processor, "lowCut"), processor->findParameter ("lowCut"));
    // The descriptor's control style picks the slider style. lowCut's style gives a vertical
    // slider.
    EXPECT_EQ (lowCut.getSlider().getSliderStyle(), juce::Slider::LinearVertical);

    OrvaneParameterControl flavour (descriptorOf (*processor, "flavourMode"), processor->findParameter ("flavourMode"));
    EXPECT_EQ (flavour.getComboBox().getTooltip(), "Select an optional, latency-neutral Tarn flavour.");
    EXPECT_TRUE (flavour.getComboBox().isVisible());
    // A choice shows its combo box in place of the slider.
    EXPECT_FALSE (flavour.getSlider().isVisible());

    // A horizontal slider style, a choice whose items are cleared below, kind 7, which the control
    // does not know, and a toggle.
    auto scripted = scriptedProcessor ({ makeDescriptor ("across", 0, 1, ControlStyle::horizontalSlider),
                                         makeDescriptor ("empty", ParameterKind::choice, 2),
                                         makeDescriptor ("odd", 7, 3),
                                         makeDescriptor ("switch", ParameterKind::toggle, 0) });
    auto descriptors = scripted->getParameterDescriptors();

    OrvaneParameterControl across (descriptors[0], scripted->findParameter ("across"));
    EXPECT_EQ (across.getSlider().getSliderStyle(), juce::Slider::LinearHorizontal);

    // A copy with its choices cleared: the combo box gets no items and takes the name as its
    // tooltip.
    auto emptyChoice = descriptors[1];
    emptyChoice.choices.clear();
    OrvaneParameterControl empty (emptyChoice, scripted->findParameter ("empty"));
    EXPECT_EQ (empty.getComboBox().getNumItems(), 0);
    EXPECT_EQ (empty.getComboBox().getTooltip(), "Name of empty");

    OrvaneParameterControl odd (descriptors[2], scripted->findParameter ("odd")); // unknown kinds are continuous
    EXPECT_TRUE (odd.getSlider().isVisible());

    // A toggle carries its short name on the button and hides the caption.
    OrvaneParameterControl toggle (descriptors[3], scripted->findParameter ("switch"));
    EXPECT_TRUE (toggle.getToggle().isVisible());
    EXPECT_FALSE (toggle.getCaptionLabel().isVisible());
    EXPECT_EQ (toggle.getToggle().getButtonText(), "Short switch");

    // A descriptor without a host parameter binds nothing and keeps its widget's defaults.
    OrvaneParameterControl stray (makeDescriptor ("notThere", 0, 0), processor->findParameter ("notThere"));
    // Set without notification. Nothing is bound, so nothing pulls the value back.
    stray.getSlider().setValue (0.7);
    EXPECT_NEAR (stray.getSlider().getValue(), 0.7, 1.0e-9);
}

TEST (ParameterControl, ValueTextsAndTextToValueOfEachKind)
{
    auto processor = tarnProcessor();
    juce::LookAndFeel_V4 dialLook;

    // Hardware dials: percent without fixed decimals for body and amount, with the unit suffix.
    OrvaneParameterControl body (descriptorOf (*processor, "body"), processor->findParameter ("body"));
    // The hardware dial presentation: an upper-case caption and a visible value label.
    body.configureAsHardwareDial (dialLook);
    EXPECT_TRUE (body.getValueLabel().isVisible());
    EXPECT_EQ (body.getCaptionLabel().getText(), "BODY");
    parameterOf (*processor, "body").setValueNotifyingHost (0.5f);
    // Whole percents show without decimals. getTextFromValue keeps the one 0.125 needs, and text
    // entry takes a bare percent number, 50 meaning 0.5.
    EXPECT_EQ (body.getValueLabel().getText(), "50 %");
    body.getSlider().setValue (0.13, juce::sendNotificationSync);
    EXPECT_EQ (body.getValueLabel().getText(), "13 %");
    EXPECT_EQ (body.getSlider().getTextFromValue (0.125), "12.5 %");
    EXPECT_NEAR (body.getSlider().getValueFromText ("50"), 0.5, 1.0e-9);

    OrvaneParameterControl amount (descriptorOf (*processor, "flavourAmount"), processor->findParameter ("flavourAmount"));
    amount.configureAsHardwareDial (dialLook);
    EXPECT_EQ (amount.getCaptionLabel().getText(), "AMOUNT");
    // flavourAmount starts at 0, shown as 0 %.
    EXPECT_EQ (amount.getValueLabel().getText(), "0 %");

    // Other dials keep the parameter's own text.
    OrvaneParameterControl decay (descriptorOf (*processor, "bodyDecay"), processor->findParameter ("bodyDecay"));
    decay.configureAsHardwareDial (dialLook);
    EXPECT_EQ (decay.getCaptionLabel().getText(), "DAMP");
    // This dial shows the parameter's own text, which holds no space.
    EXPECT_EQ (decay.getValueLabel().getText(), parameterOf (*processor, "bodyDecay").getCurrentValueAsText());
    EXPECT_FALSE (decay.getValueLabel().getText().contains (" "));

    OrvaneParameterControl trim (descriptorOf (*processor, "outputTrim"), processor->findParameter ("outputTrim"));
    trim.configureAsHardwareDial (dialLook);
    EXPECT_TRUE (trim.getValueLabel().getText().endsWith (" dB"));
    // Trim text parses straight to dB.
    EXPECT_NEAR (trim.getSlider().getValueFromText ("-6.5"), -6.5, 1.0e-6);

    // The plain percent control parses through the host parameter's percent conversion.
    OrvaneParameterControl plainBody (descriptorOf (*processor, "body"), processor->findParameter ("body"));
    EXPECT_NEAR (plainBody.getSlider().getValueFromText ("42"), 0.42, 1.0e-6);
    // Text beyond the range is clamped: 150 gives 1.
    EXPECT_NEAR (plainBody.getSlider().getValueFromText ("150"), 1.0, 1.0e-6);
    // Unlike the hardware dial, the plain text keeps two decimals.
    EXPECT_EQ (plainBody.getSlider().getTextFromValue (0.5), "50.00 %");

    // Choices take their item texts both ways.
    auto& mode = parameterOf (*processor, "flavourMode");
    // Index 3 is Stereo Field, and the text Broad Tone maps back to index 2.
    EXPECT_EQ (mode.getText (mode.convertTo0to1 (3.0f), 64), "Stereo Field");
    EXPECT_FLOAT_EQ (mode.convertFrom0to1 (mode.getValueForText ("Broad Tone")), 2.0f);
}

TEST (ParameterControl, HardwareDialLaysOutByItsDiameter)
{
    auto processor = tarnProcessor();
    juce::LookAndFeel_V4 dialLook;
    OrvaneParameterControl body (descriptorOf (*processor, "body"), processor->findParameter ("body"));
    body.configureAsHardwareDial (dialLook);

    // Diameter 0: 72 % of the inner height (142 -> 102.24 -> 102).
    body.setBounds (0, 0, 200, 150);
    // 150 high less 4 at top and bottom is 142, and 72 % of it is 102. Centred in the 192 inner
    // width, the dial starts at x 4 + (192 − 102) / 2 = 49.
    EXPECT_EQ (body.getSlider().getBounds(), juce::Rectangle<int> (49, 4, 102, 102));
    // The caption starts 2 below the dial (4 + 102 + 2 = 108) and spans the inner width.
    EXPECT_EQ (body.getCaptionLabel().getBounds(), juce::Rectangle<int> (4, 108, 192, 17));
    // The value window starts at 108 + 17 + 5 = 130 and is centred: (200 − 82) / 2 = 59.
    EXPECT_EQ (body.getValueLabel().getBounds(), juce::Rectangle<int> (59, 130, 82, 19));
    // The caption font is 14 at a diameter of 95 and scales with it, so 102 gives about 15.03.
    EXPECT_NEAR (body.getCaptionLabel().getFont().getHeight(), 14.0f * 102.0f / 95.0f, 1.0e-3f);

    // A set diameter wins; a narrow control shrinks the dial to its inner width.
    body.hardwareDialSize = 80.4f;
    // hardwareDialSize is a plain field, so resized() is called by hand to lay out again. 80.4
    // becomes 80.
    body.resized();
    EXPECT_EQ (body.getSlider().getWidth(), 80);
    body.hardwareDialSize = 0.0f;
    body.setBounds (0, 0, 60, 150);
    // The 52 inner width (60 − 8) is less than 72 % of 142, so the dial is 52 square at the
    // margin.
    EXPECT_EQ (body.getSlider().getBounds(), juce::Rectangle<int> (4, 4, 52, 52));
    EXPECT_EQ (body.getCaptionLabel().getHeight(), 12);
    // The value label is 48 wide inside the 52-pixel dial.
    EXPECT_EQ (body.getValueLabel().getWidth(), 48 > 52 ? 52 : 48);
    // Scaling would give 14 × 52 / 95 ≈ 7.7, but the caption keeps 11.
    EXPECT_FLOAT_EQ (body.getCaptionLabel().getFont().getHeight(), 11.0f);

    body.setBounds (0, 0, 0, 0);
    // A zero-size control gives a zero-size dial.
    EXPECT_EQ (body.getSlider().getWidth(), 0);

    // The value window is painted dark behind the value.
    body.hardwareDialSize = 100.0f;
    body.setBounds (0, 0, 200, 160);
    const auto image = render (body);
    const auto window = body.getValueLabel().getBounds();
    // Two pixels in from the window's left edge, on its centre line, must be nearly opaque and
    // dark.
    const auto inside = image.getPixelAt (window.getX() + 2, window.getCentreY());
    EXPECT_GT (inside.getAlpha(), 200);
    EXPECT_LT (inside.getBrightness(), 0.2f);
}

TEST (ParameterControl, HardwareSelectorPutsItsCaptionLeftOfTheDropDown)
{
    auto processor = tarnProcessor();
    OrvaneParameterControl flavour (descriptorOf (*processor, "flavourMode"), processor->findParameter ("flavourMode"));
    flavour.configureAsHardwareSelector();
    flavour.setBounds (0, 0, 300, 40);

    EXPECT_EQ (flavour.getCaptionLabel().getText(), "FLAVOUR");
    EXPECT_EQ (flavour.getComboBox().getTitle(), "Tarn Flavour");
    // The drop-down is given the selector look-and-feel.
    EXPECT_NE (dynamic_cast<ui::TarnSelectorLookAndFeel*> (&flavour.getComboBox().getLookAndFeel()), nullptr);
    // Of the 292 inner pixels the caption takes 50, less than 36 % of them (105). The drop-down
    // takes the rest from x 54: 292 − 50 = 242.
    EXPECT_EQ (flavour.getCaptionLabel().getBounds(), juce::Rectangle<int> (4, 4, 50, 32));
    EXPECT_EQ (flavour.getComboBox().getBounds(), juce::Rectangle<int> (54, 4, 242, 32));
    EXPECT_FALSE (flavour.getValueLabel().isVisible());

    flavour.setBounds (0, 0, 100, 30); // 36 % of 92 = 33
    EXPECT_EQ (flavour.getCaptionLabel().getWidth(), 33);
}

TEST (ControlsPanel, LaysOutSectionsInColumnsByWidth)
{
    // Sections 4 (three tone controls, one a choice), 6, 9 and 0, given out of their laid-out
    // order.
    auto processor = scriptedProcessor ({ makeDescriptor ("toneA", 0, 4), makeDescriptor ("focus", 0, 6),
                                          makeDescriptor ("toneB", ParameterKind::choice, 4), makeDescriptor ("stray", 0, 9),
                                          makeDescriptor ("toneC", 0, 4), makeDescriptor ("switch", ParameterKind::toggle, 0) });
    auto panel = createControlsPanel (*processor);
    ASSERT_EQ (panel->getControls().size(), 6u);

    // The laid-out height is returned and also becomes the panel's height.
    EXPECT_EQ (panel->layoutForWidth (320), 600);
    EXPECT_EQ (panel->getHeight(), 600);

    const auto& controls = panel->getControls();
    // Section 6 comes first: its caption at y 8, 24 high, then its control at 32. A continuous
    // control is 118 high.
    EXPECT_EQ (controls[1]->getBounds(), juce::Rectangle<int> (8, 32, 144, 118)); // focus first
    // Section 4's caption follows at 32 + 118 + 14 = 164, with its first row below it at 188.
    EXPECT_EQ (controls[0]->getBounds(), juce::Rectangle<int> (8, 188, 144, 118)); // tone: two per row
    EXPECT_EQ (controls[2]->getBounds(), juce::Rectangle<int> (160, 188, 144, 58)); // a choice is 58 high
    // The second row starts at 188 + 118 + 6 = 312.
    EXPECT_EQ (controls[4]->getBounds(), juce::Rectangle<int> (8, 312, 144, 118)); // second row
    // Section 0's caption sits at 312 + 118 + 14 = 444 and its control at 468.
    EXPECT_EQ (controls[5]->getBounds(), juce::Rectangle<int> (8, 468, 144, 58)); // utility after output
    EXPECT_TRUE (controls[3]->getBounds().isEmpty()); // section 9 has no place

    const auto& captions = panel->getCaptionBounds();
    // Captions are keyed by section. Only the three placed sections get one.
    ASSERT_EQ (captions.size(), 3u);
    EXPECT_EQ (captions.at (6), juce::Rectangle<int> (12, 8, 296, 24));
    EXPECT_EQ (captions.at (4), juce::Rectangle<int> (12, 164, 296, 24));
    EXPECT_EQ (captions.at (0), juce::Rectangle<int> (12, 444, 296, 24));

    // Wider: all three tone controls on one row.
    panel->layoutForWidth (900);
    EXPECT_EQ (controls[4]->getY(), controls[0]->getY());

    const auto image = render (*panel);
    // A spot with no control shows the panel's background.
    EXPECT_EQ (image.getPixelAt (600, 450), juce::Colour (0xff111316));

    // The plain control marks its section with a bar along its top.
    const auto bar = render (*controls[1]).getPixelAt (20, 0);
    // The bar takes its section's colour at 0.7 alpha.
    EXPECT_NEAR (bar.getRed(), sectionColour (6).getRed(), 2);
    EXPECT_NEAR (bar.getFloatAlpha(), 0.7f, 0.01f);
    // Section 42 gets the same colour as section 0.
    EXPECT_EQ (sectionColour (42), sectionColour (0));
    EXPECT_EQ (sectionCaption (3), "CHARACTER");
}

TEST (ControlsPanel, StaysEmptyWithTheHardwareTheme)
{
    auto processor = tarnProcessor();
    auto panel = createControlsPanel (*processor);
    // With the real module the panel makes no controls and lays out to 0 high, keeping the width
    // it was given.
    EXPECT_TRUE (panel->getControls().empty());
    EXPECT_EQ (panel->layoutForWidth (500), 0);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 500, 0));

    panel->setSize (400, 40);
    const auto image = render (*panel);
    // Even without controls the panel paints its own background.
    EXPECT_EQ (image.getPixelAt (200, 30), juce::Colour (0xff101715));
}
