#pragma once

#include "ProductRecords.h"
#include "TarnSelectorLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvane::dsp
{

// Colour of a parameter section (captions and the plain control's top bar); other values
// take the utility colour.
juce::Colour sectionColour (int section) noexcept;

// Caption of a parameter section 0 ... 7; empty for any other value.
juce::String sectionCaption (int section);

// The editor's widget for one parameter, bound to its host parameter through an attachment:
// a slider, a drop-down or a toggle with a caption, in a plain presentation or as a hardware
// dial or selector on the panel. It holds no value of its own.
class OrvaneParameterControl : public juce::Component,
                               private juce::Slider::Listener
{
public:
    // Attached to parameter, the host parameter with the descriptor's ID (unattached if null).
    OrvaneParameterControl (const ParameterDescriptor& descriptor, juce::RangedAudioParameter* parameter);
    ~OrvaneParameterControl() override;

    // A continuous control becomes a filmstrip dial drawn by dialLookAndFeel (owned by the
    // caller, outliving the control), with an engraved caption and a value window.
    void configureAsHardwareDial (juce::LookAndFeel& dialLookAndFeel);

    // A choice control becomes the panel's flavour selector.
    void configureAsHardwareSelector();

    void paint (juce::Graphics&) override;
    void resized() override;

    // Dial diameter in pixels on the panel, set by the workspace before each layout; 0 takes
    // it from the control's height.
    float hardwareDialSize = 0.0f;

    const ParameterDescriptor& getDescriptor() const noexcept { return descriptor; }
    bool isHardwareDial() const noexcept { return hardwareDial; }
    bool isHardwareSelector() const noexcept { return hardwareSelector; }
    juce::Label& getCaptionLabel() noexcept { return captionLabel; }
    juce::Label& getValueLabel() noexcept { return valueLabel; }
    juce::Slider& getSlider() noexcept { return slider; }
    juce::ComboBox& getComboBox() noexcept { return comboBox; }
    juce::ToggleButton& getToggle() noexcept { return toggle; }

private:
    void sliderValueChanged (juce::Slider*) override;
    void refreshValueLabel();
    void layOutHardwareDial (int innerWidth, int innerHeight);
    void paintValueWindow (juce::Graphics&);

    ui::TarnSelectorLookAndFeel selectorLookAndFeel;
    ParameterDescriptor descriptor;
    bool hardwareDial = false;
    bool hardwareSelector = false;
    juce::Label captionLabel;
    juce::Label valueLabel;
    juce::Slider slider;
    juce::ComboBox comboBox;
    juce::ToggleButton toggle;
    std::unique_ptr<juce::SliderParameterAttachment> sliderAttachment;
    std::unique_ptr<juce::ComboBoxParameterAttachment> comboAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> buttonAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneParameterControl)
};

} // namespace orvane::dsp
