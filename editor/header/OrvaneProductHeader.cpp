/*
 * A component that shows the product name and version, the wordmark, preset stepping and
 * selection, the file, privacy and "..." buttons, and, without the hardware panel, a trim read-out
 * over a level meter. resized gets every rectangle from HeaderLayout::compute and stores the
 * title, wordmark and meter areas for paint to use. Button clicks and preset choices go to
 * whatever HeaderCallbacks was last given to setCallbacks. The owner pushes the preset list
 * through setPresetList and meter levels through setLevels. Every child draws with a look-and-feel
 * that the header owns and detaches again in its destructor.
 */
#include "OrvaneProductHeader.h"

#include "EmbeddedResources.h"
#include "HeaderLayout.h"
#include "HeaderMeter.h"
#include "OrvanePluginProcessor.h"

#include <algorithm>

namespace orvane::dsp
{
namespace
{
// When the processor has no parameter with this id, the trim stays unattached and the meter block
// reads "OUTPUT" and "--".
constexpr const char* trimParameterId = "outputTrim";

juce::Image decodeWordmark()
{
    const auto png = resources::findResource ("tarn_wordmark_png");
    // A missing resource or data that fails to decode leaves an invalid image, and paint then
    // skips the wordmark.
    auto image = png.empty() ? juce::Image() : juce::ImageFileFormat::loadFrom (png.data, png.size);
    if (image.isValid())
        return juce::SoftwareImageType().convert (image);
    return image;
}

float clampLevel (float level) noexcept
{
    // Upper bound first: a NaN becomes 1 instead of passing through.
    return std::max (0.0f, std::min (1.0f, level));
}
} // namespace

OrvaneProductHeader::OrvaneProductHeader (OrvanePluginProcessor& processorToUse, ProductDescriptor descriptorToUse,
                                          const EditorTheme& theme)
    : processor (processorToUse),
      descriptor (std::move (descriptorToUse)),
      accentColour (theme.accentColour),
      hardwareMode (theme.hardwareMode),
      headerLookAndFeel (std::make_unique<OrvaneHeaderLookAndFeel>())
{
    setComponentID (componentId);
    setTitle ("Orvane DSP product header");

    wordmarkImage = decodeWordmark();

    // These role tags are what the look-and-feel's drawButtonText reads to choose each icon; the
    // drop-down and the slider get none.
    const std::pair<juce::TextButton*, const char*> roles[] {
        { &previousButton, "previous" },
        { &nextButton, "next" },
        { &saveButton, "save" },
        { &importButton, "import" },
        { &exportButton, "export" },
        { &privacyButton, "privacy" },
        { &moreButton, "more" },
    };
    for (const auto& [button, role] : roles)
        button->getProperties().set (OrvaneHeaderLookAndFeel::roleProperty, juce::String (role));

    for (auto* child : std::initializer_list<juce::Component*> { &previousButton, &nextButton, &presetBox, &saveButton,
                                                                 &importButton, &exportButton, &privacyButton,
                                                                 &moreButton, &trimSlider })
    {
        // Each child points at the header's look-and-feel, which the destructor undoes before that
        // object is destroyed.
        child->setLookAndFeel (headerLookAndFeel.get());
        addAndMakeVisible (child);
    }

    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    saveButton.setTooltip ("Save a user preset");
    importButton.setTooltip ("Import a Orvane .ovn preset");
    exportButton.setTooltip ("Export the current state as .ovn");
    privacyButton.setTooltip ("Privacy and diagnostics consent");
    moreButton.setTooltip ("Preset files and privacy");
    presetBox.setTooltip ("Current preset");

    trimSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    trimSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    trimSlider.setTooltip ("Output trim");
    // Only the meter area is repainted, so the dB read-out follows the trim value.
    trimSlider.onValueChange = [this] { repaint (meterArea); };

    if (processor.getValueTreeState().getParameter (trimParameterId) != nullptr)
    {
        // trimAttached also chooses the block's label, the read-out text and its brightness in
        // paintMeterBlock.
        trimAttached = true;
        trimAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.getValueTreeState(), trimParameterId, trimSlider);
    }
    else
    {
        trimSlider.setVisible (false);
    }

    connectButtons();
}

OrvaneProductHeader::~OrvaneProductHeader()
{
    // The callbacks are cleared first, so nothing that fires during teardown reaches the owner.
    callbacks = HeaderCallbacks();

    for (auto* button : { &previousButton, &nextButton, &saveButton, &importButton, &exportButton, &privacyButton,
                          &moreButton })
        button->onClick = nullptr;
    presetBox.onChange = nullptr;
    trimSlider.onValueChange = nullptr;

    // The attachment is dropped here, while the slider it is bound to still exists.
    trimAttachment.reset();

    // The look-and-feel is destroyed after the children; none may still point at it.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

void OrvaneProductHeader::connectButtons()
{
    // Each click handler looks the callback up through the member pointer at click time, so a
    // later setCallbacks takes effect without reconnecting, and an empty callback is skipped.
    const auto call = [this] (std::function<void()> HeaderCallbacks::*member) {
        return [this, member] {
            if (const auto& callback = callbacks.*member)
                callback();
        };
    };

    previousButton.onClick = call (&HeaderCallbacks::onPrevious);
    nextButton.onClick = call (&HeaderCallbacks::onNext);
    saveButton.onClick = call (&HeaderCallbacks::onSave);
    importButton.onClick = call (&HeaderCallbacks::onImport);
    exportButton.onClick = call (&HeaderCallbacks::onExport);
    privacyButton.onClick = call (&HeaderCallbacks::onPrivacy);
    moreButton.onClick = call (&HeaderCallbacks::onMore);

    presetBox.onChange = [this] {
        const auto selectedId = presetBox.getSelectedId();
        // Item ids are indices plus one: id 0 means nothing is selected or only text is shown, and
        // changes made inside setPresetList are ignored. Picking the third name (id 3) reports
        // index 2.
        if (updatingPresetList || selectedId <= 0)
            return;
        if (callbacks.onSelectPreset)
            callbacks.onSelectPreset (selectedId - 1);
    };
}

void OrvaneProductHeader::setCallbacks (HeaderCallbacks newCallbacks)
{
    callbacks = std::move (newCallbacks);
}

void OrvaneProductHeader::setPresetList (const juce::StringArray& names, int currentIndex,
                                         const juce::String& currentName)
{
    // The flag is set for the whole rebuild and goes back to its earlier value when this function
    // returns.
    const juce::ScopedValueSetter<bool> updating (updatingPresetList, true);

    presetBox.clear (juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        presetBox.addItem (names[i], i + 1);

    // An index of -1 gives id 0, which clears the selection; an empty current name is then shown
    // as "Edited".
    presetBox.setSelectedId (currentIndex < 0 ? 0 : currentIndex + 1, juce::dontSendNotification);
    // A name equal to an item's text selects that item.
    presetBox.setText (currentName.isEmpty() ? juce::String ("Edited") : currentName, juce::dontSendNotification);
}

void OrvaneProductHeader::setLevels (float left, float right)
{
    // Both levels are stored in 0..1, and paintMeterBlock shows the louder of the two.
    levelLeft = clampLevel (left);
    levelRight = clampLevel (right);
    repaint (meterArea);
}

juce::Component& OrvaneProductHeader::getMenuAnchor (Menu menu) noexcept
{
    // Each menu opens from its own button while that button is visible, otherwise from the other
    // one; for example, in the compact layout the privacy button is hidden, so the privacy menu
    // opens from "...".
    auto& own = menu == Menu::privacy ? privacyButton : moreButton;
    auto& other = menu == Menu::privacy ? moreButton : privacyButton;
    return own.isVisible() ? own : other;
}

void OrvaneProductHeader::resized()
{
    const auto layout = HeaderLayout::compute (getWidth(), getHeight(), hardwareMode);

    titleArea = layout.titleArea;
    wordmarkArea = layout.wordmarkArea;
    meterArea = layout.meterArea;

    previousButton.setBounds (layout.previousButton);
    nextButton.setBounds (layout.nextButton);
    presetBox.setBounds (layout.presetBox);
    saveButton.setBounds (layout.saveButton);

    // A hidden child keeps its old bounds; only visible children are moved.
    const auto place = [] (juce::Component& child, juce::Rectangle<int> bounds, bool visible) {
        if (visible)
            child.setBounds (bounds);
        child.setVisible (visible);
    };
    place (importButton, layout.importButton, layout.importVisible);
    place (exportButton, layout.exportButton, layout.exportVisible);
    place (privacyButton, layout.privacyButton, layout.privacyVisible);
    place (moreButton, layout.moreButton, layout.moreVisible);
    place (trimSlider, layout.trimSlider, layout.trimVisible);
}

void OrvaneProductHeader::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    // The bar is the fixed bar height, or the header's height when that is smaller; the rows below
    // paint use it.
    const auto bar = std::min (HeaderLayout::barHeight, getHeight());
    const auto barHeight = static_cast<float> (bar);
    const juce::Colour white (juce::Colours::white);
    const juce::Colour black (juce::Colours::black);

    g.setColour (juce::Colour (0xff1a1a1c));
    g.fillRect (0.0f, 0.0f, width, barHeight);

    // A faint sheen over the top 8 px, fading out with one midpoint stop at 40%.
    juce::ColourGradient sheen (white.withAlpha (0.045f), 0.0f, 0.0f, white.withAlpha (0.0f), 0.0f, 8.0f, false);
    sheen.addColour (0.4, white.withAlpha (0.022f));
    g.setGradientFill (sheen);
    g.fillRect (0.0f, 0.0f, width, 8.0f);

    g.setColour (white.withAlpha (0.075f));
    g.drawLine (0.0f, 0.35f, width, 0.35f, 0.5f);

    g.setColour (juce::Colour (headerPalette::rim).withAlpha (0.78f));
    g.drawLine (0.0f, barHeight - 0.35f, width, barHeight - 0.35f, 0.65f);

    // The shadow falls over the top of whatever lies below the header.
    juce::ColourGradient shadow (black.withAlpha (0.44f), 0.0f, 59.5f, black.withAlpha (0.0f), 0.0f, 77.0f, false);
    // The gradient runs from y 59.5 to 77 inside a fill from y 58 to 86, so the first rows take
    // the full 0.44 alpha and the rows below 77 are transparent.
    shadow.addColour (0.46, black.withAlpha (0.17f));
    shadow.addColour (0.78, black.withAlpha (0.04f));
    g.setGradientFill (shadow);
    g.fillRect (0, HeaderLayout::barHeight, getWidth(), 28);

    if (wordmarkImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (0.94f);
        g.drawImage (wordmarkImage, wordmarkArea.toFloat(), juce::RectanglePlacement::centred, false);
        g.setOpacity (1.0f);
    }

    // The name takes the first 19 px of the title area: in the wide layout's 32 px title area,
    // that leaves a 3 px accent dot 2 px below the name and 13 px for the version line.
    const auto titleLine = std::min (19, titleArea.getHeight());

    g.setColour (juce::Colour (headerPalette::text));
    g.setFont (headerFont (13.4f, true));
    g.drawFittedText (juce::String::fromUTF8 (descriptor.displayName.c_str()), titleArea.withHeight (titleLine),
                      juce::Justification::centredLeft, 1, 0.7f);

    g.setColour (accentColour.withAlpha (0.92f));
    g.fillRoundedRectangle (static_cast<float> (titleArea.getX()),
                            static_cast<float> (titleArea.getY() + titleLine + 2), 3.0f, 3.0f, 1.0f);

    // The version line is indented 7 px so it starts to the right of the accent dot.
    const auto versionIndent = std::min (7, titleArea.getWidth());
    g.setColour (juce::Colour (headerPalette::neutral));
    g.setFont (headerFont (7.8f, false));
    g.drawFittedText (juce::String::fromUTF8 (descriptor.version.c_str()) + "  /  ORVANE DSP",
                      titleArea.withTrimmedLeft (versionIndent).withTrimmedTop (titleLine),
                      juce::Justification::centredLeft, 1, 0.62f);

    // The compact layout and the hardware-panel wide layout leave the meter area empty, so the
    // block is painted only without the hardware panel.
    if (meterArea.getWidth() > 0 && meterArea.getHeight() > 0)
        paintMeterBlock (g);
}

// The block is split top to bottom into a 9 px label, a 7 px segment band, and the remaining
// height for the dB read-out, which is 16 px in a 32 px meter area.
void OrvaneProductHeader::paintMeterBlock (juce::Graphics& g)
{
    auto area = meterArea;

    g.setColour (juce::Colour (headerPalette::neutral));
    g.setFont (headerFont (7.8f, true));
    g.drawText (trimAttached ? "TRIM" : "OUTPUT", area.removeFromTop (9), juce::Justification::centredLeft, true);

    const auto band = area.removeFromTop (7);
    const auto x0 = static_cast<float> (band.getX() + 1);
    const auto y0 = static_cast<float> (band.getY() + 1);
    const auto innerWidth = static_cast<float> (std::max (band.getWidth() - 2, 0));
    const auto innerHeight = static_cast<float> (std::max (band.getHeight() - 2, 0));

    g.setColour (juce::Colour (headerPalette::rim).withAlpha (0.34f));
    g.fillRoundedRectangle (x0, static_cast<float> (band.getY()), innerWidth, innerHeight + 2.0f, 1.5f);

    const auto level = std::max (levelLeft, levelRight);
    // Twenty segments with 1 px gaps between them share the band: a 128 px block gives an inner
    // width of 126 and segments 5.35 px wide.
    const auto segmentWidth = std::max ((innerWidth - 19.0f) / 20.0f, 1.0f);
    const auto dark = juce::Colour (headerPalette::neutral).withAlpha (0.31f);
    const auto lit = juce::Colour (0xff78d889).withAlpha (0.88f);
    for (int i = 0; i < HeaderMeter::segmentCount; ++i)
    {
        // A level of 0.53 lights 10.6 segments, so segments 0 to 9 are fully lit and segment 10 is
        // mixed 60% of the way to the lit colour.
        g.setColour (dark.interpolatedWith (lit, HeaderMeter::segmentFill (level, i)));
        g.fillRoundedRectangle (x0 + static_cast<float> (i) * (segmentWidth + 1.0f), y0, segmentWidth, innerHeight,
                                0.65f);
    }

    g.setColour (juce::Colour (headerPalette::text).withAlpha (trimAttached ? 0.88f : 0.42f));
    g.setFont (headerFont (8.2f, true));
    // HeaderMeter::trimText shows -3.456 as "-3.46 dB" and -12.3 as "-12.3 dB".
    g.drawFittedText (trimAttached ? HeaderMeter::trimText (trimSlider.getValue()) : juce::String ("--"), area,
                      juce::Justification::centred, 1, 0.72f);
}

} // namespace orvane::dsp
