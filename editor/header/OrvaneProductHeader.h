#pragma once

#include "EditorTheme.h"
#include "OrvaneHeaderLookAndFeel.h"
#include "ProductRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orvane::dsp
{

class OrvanePluginProcessor;

// Everything the user can do in the header, handed to the editor. An empty member does nothing.
// Moved between editor and header, never copied.
struct HeaderCallbacks
{
    std::function<void()> onPrevious;
    std::function<void()> onNext;
    std::function<void (int)> onSelectPreset; // zero-based index in the list last given to setPresetList
    std::function<void()> onSave;
    std::function<void()> onImport;
    std::function<void()> onExport;
    std::function<void()> onPrivacy;
    std::function<void()> onMore;

    HeaderCallbacks() = default;
    HeaderCallbacks (HeaderCallbacks&&) noexcept = default;
    HeaderCallbacks& operator= (HeaderCallbacks&&) noexcept = default;
    HeaderCallbacks (const HeaderCallbacks&) = delete;
    HeaderCallbacks& operator= (const HeaderCallbacks&) = delete;
};

// The strip across the top of the editor: wordmark, product name and version, preset stepping
// and drop-down, save, import, export, privacy and "..." buttons, and for themes without the
// hardware panel an output trim with a meter. It knows nothing about presets, files or menus:
// each button calls one of its HeaderCallbacks, and the editor pushes the preset list and the
// output levels in. Message thread only.
class OrvaneProductHeader : public juce::Component
{
public:
    static constexpr const char* componentId = "orvane-product-header";

    // Of the theme the header keeps only what it reads: the layout flag and the accent colour.
    OrvaneProductHeader (OrvanePluginProcessor& processor, ProductDescriptor descriptor, const EditorTheme& theme);
    ~OrvaneProductHeader() override;

    // Replaces every callback; the editor hands in an empty record before it tears itself down.
    void setCallbacks (HeaderCallbacks newCallbacks);

    // Refills the drop-down without calling onSelectPreset. An empty name shows "Edited".
    void setPresetList (const juce::StringArray& names, int currentIndex, const juce::String& currentName);

    // Output levels for the meter, each clamped to 0..1.
    void setLevels (float left, float right);

    // The two menus the header's buttons open.
    enum class Menu
    {
        privacy,
        more
    };

    // Where a menu opens: at its own button while that is shown, else at the other one.
    juce::Component& getMenuAnchor (Menu menu) noexcept;

    // Menus shown at the header are drawn with this; set it on each menu before showing it.
    OrvaneHeaderLookAndFeel& getHeaderLookAndFeel() noexcept { return *headerLookAndFeel; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void connectButtons();
    void paintMeterBlock (juce::Graphics&);

    OrvanePluginProcessor& processor;
    ProductDescriptor descriptor;
    juce::Colour accentColour;
    bool hardwareMode = false;
    HeaderCallbacks callbacks;
    std::unique_ptr<OrvaneHeaderLookAndFeel> headerLookAndFeel;
    juce::Image wordmarkImage;

    juce::TextButton previousButton { "<" };
    juce::TextButton nextButton { ">" };
    juce::ComboBox presetBox;
    juce::TextButton saveButton { "+" };
    juce::TextButton importButton { "IN" };
    juce::TextButton exportButton { "OUT" };
    juce::TextButton privacyButton { "P" };
    juce::TextButton moreButton { "..." };
    juce::Slider trimSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> trimAttachment;

    juce::Rectangle<int> titleArea;
    juce::Rectangle<int> wordmarkArea;
    juce::Rectangle<int> meterArea;
    float levelLeft = 0.0f;
    float levelRight = 0.0f;
    bool updatingPresetList = false;
    bool trimAttached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvaneProductHeader)
};

} // namespace orvane::dsp
