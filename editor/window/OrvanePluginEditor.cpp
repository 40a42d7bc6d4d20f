/*
 * Builds the plug-in window: the product header on top and the workspace below it, and in the
 * plain theme a scrolling controls panel and a three-label status strip. The constructor connects
 * the header and listens to the preset manager, the privacy settings and the hub client. A 30 Hz
 * timer feeds the workspace, the header meter and the meter line from one analysis snapshot per
 * tick. The hardware theme restores its finish and artwork from the shared per-user settings. The
 * closing flag is set first in the destructor and makes every callback return early while the
 * parts are torn down.
 */
#include "OrvanePluginEditor.h"

#include "AssetLibrary.h"
#include "EditorPalette.h"
#include "EditorReadouts.h"
#include "EditorSettingsFile.h"
#include "OrvaneHubClient.h"
#include "OrvanePluginProcessor.h"
#include "OrvanePresetManager.h"
#include "OrvanePrivacySettings.h"
#include "PanelPalette.h"
#include "PlatformServices.h"
#include "RendererPreference.h"
#include "SharedImageCache.h"
#include "UserArtwork.h"

#include <algorithm>

namespace orvane::dsp
{

namespace
{
// The fill paint uses instead of the palette background when the theme has the hardware panel.
constexpr juce::uint32 hardwareBackground = 0xff111714;
} // namespace

// Prefers the "GDI" engine once the host has put the editor in its window, which happens
// after the constructor has returned.
class OrvanePluginEditor::DeferredRendererMessage : public juce::MessageManager::MessageBase
{
public:
    // A SafePointer finds null once the editor is deleted, so a message delivered later does
    // nothing.
    explicit DeferredRendererMessage (OrvanePluginEditor& editor) : target (&editor) {}

    void messageCallback() override
    {
        // Also skipped while the destructor runs, because closing is set before the parts are
        // reset.
        if (auto* editor = target.getComponent(); editor != nullptr && ! editor->closing)
            preferGdiRenderer (*editor);
    }

private:
    juce::Component::SafePointer<OrvanePluginEditor> target;
};

juce::AudioProcessorEditor* OrvanePluginEditor::create (OrvanePluginProcessor& processor)
{
    return new OrvanePluginEditor (processor);
}

OrvanePluginEditor::OrvanePluginEditor (OrvanePluginProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner)
{
    const auto& theme = processor.getEditorTheme();

    // The header, workspace and controls panel must exist before setSize below, which triggers
    // resized and dereferences all three.
    header = std::make_unique<OrvaneProductHeader> (processor, processor.getProductDescriptor(), theme);
    workspace = std::make_unique<OrvaneWorkspaceComponent> (processor);
    controlsPanel = createControlsPanel (processor);

    // In hardware mode these accent-based slider colours are replaced further down, and then again
    // by setFinish.
    const juce::Colour accent (theme.accentColour);
    lookAndFeel.setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (editorPalette::background));
    lookAndFeel.setColour (juce::Label::textColourId, juce::Colour (editorPalette::text));
    lookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colour (editorPalette::surface));
    lookAndFeel.setColour (juce::TextButton::buttonOnColourId, juce::Colour (editorPalette::violet));
    lookAndFeel.setColour (juce::TextButton::textColourOffId, juce::Colour (editorPalette::text));
    lookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colour (editorPalette::surface));
    lookAndFeel.setColour (juce::ComboBox::textColourId, juce::Colour (editorPalette::text));
    lookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, accent);
    lookAndFeel.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (editorPalette::surface));
    lookAndFeel.setColour (juce::Slider::thumbColourId, accent);
    // Children without a look-and-feel of their own inherit these colours. The destructor clears
    // it while lookAndFeel is still alive.
    setLookAndFeel (&lookAndFeel);

    addAndMakeVisible (*header);
    addAndMakeVisible (statusLabel);
    addAndMakeVisible (productLabel);
    addAndMakeVisible (meterLabel);
    addAndMakeVisible (*workspace);
    addAndMakeVisible (viewport);

    // The viewport does not own the panel, so controlsPanel keeps ownership and the destructor
    // detaches the panel before resetting it.
    viewport.setVisible (! theme.hardwareMode);
    viewport.setViewedComponent (controlsPanel.get(), false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                               juce::Colour (editorPalette::violet).withAlpha (0.65f));

    statusLabel.setFont (juce::Font (10.0f));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (editorPalette::neutral));

    // The listeners are added before the first refresh, so no broadcast after this point is
    // missed.
    connectHeader();

    auto& services = processor.getPlatformServices();
    processor.getPresetManager().addChangeListener (this);
    services.getPrivacySettings().addChangeListener (this);
    services.getHubClient().addChangeListener (this);

    // These fill the drop-down and the text lines once; afterwards only change broadcasts and the
    // timer refresh them.
    refreshPresetDisplay();
    refreshStatusLine();

    setResizable (true, true);
    // setSize triggers resized, so the first layout runs at the theme's default size, within the
    // theme's minimums and the editor's maximums.
    setResizeLimits (theme.minimumWidth, theme.minimumHeight, maximumWidth, maximumHeight);
    setSize (theme.defaultWidth, theme.defaultHeight);

    if (theme.hardwareMode)
    {
        // restoreSavedAppearance then calls setFinish, which replaces the fill and thumb colours
        // with the saved finish's accent.
        lookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffd8d1b6));
        lookAndFeel.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff111714));
        lookAndFeel.setColour (juce::Slider::thumbColourId, juce::Colour (0xffd8d1b6));
        restoreSavedAppearance();
    }

    // Every 30th tick refreshes the status line, about once a second.
    startTimerHz (30);
    (new DeferredRendererMessage (*this))->post();
}

OrvanePluginEditor::~OrvanePluginEditor()
{
    // Set first, so timer, change and renderer callbacks that still arrive during teardown return
    // at once.
    closing = true;
    stopTimer();

    auto& services = processor.getPlatformServices();
    processor.getPresetManager().removeChangeListener (this);
    services.getPrivacySettings().removeChangeListener (this);
    services.getHubClient().removeChangeListener (this);

    // The header gets an empty callbacks record, so no button press reaches this editor while it
    // is being destroyed.
    header->setCallbacks ({});

    dismissOwnMenus();

    // The viewport is emptied before controlsPanel is reset, so it never points at a deleted
    // component.
    fileChooser.reset();
    viewport.setViewedComponent (nullptr, false);

    controlsPanel.reset();
    workspace.reset();
    header.reset();

    // A closed editor gives the decoded theme images back.
    ui::SharedImageCache::releaseUnused();

    setLookAndFeel (nullptr);
}

void OrvanePluginEditor::paint (juce::Graphics& g)
{
    if (closing)
        return;

    const auto& theme = processor.getEditorTheme();
    // After the fill, a 3-pixel accent bar at 80% opacity is drawn across the top.
    g.fillAll (juce::Colour (theme.hardwareMode ? hardwareBackground : editorPalette::background));
    g.setColour (juce::Colour (theme.accentColour).withAlpha (0.8f));
    g.fillRect (0, 0, getWidth(), 3);
}

void OrvanePluginEditor::resized()
{
    if (closing)
        return;

    if (processor.getEditorTheme().hardwareMode)
        layoutHardwarePanel();
    else
        layoutPlainView();
}

void OrvanePluginEditor::layoutHardwarePanel()
{
    auto area = getLocalBounds();
    // The header takes headerHeight, or the whole editor when that is shorter. Empty bounds keep
    // the labels from showing without changing their visibility.
    header->setBounds (area.removeFromTop (std::min (headerHeight, area.getHeight())));

    statusLabel.setBounds ({});
    meterLabel.setBounds ({});
    productLabel.setBounds ({});

    // Keeps the header above the workspace in z-order without taking keyboard focus.
    header->toFront (false);
    workspace->setBounds (area);
}

void OrvanePluginEditor::layoutPlainView()
{
    auto area = getLocalBounds();
    header->setBounds (area.removeFromTop (std::min (headerHeight, area.getHeight())));
    header->setVisible (true);

    // The bottom strip is up to 42 px high and inset 12 px at each side. Its top 18 px hold the
    // status line, its right 280 px the meter line, and the rest the product line. At 800 px wide
    // the product line gets 776 − 280 = 496 px.
    const auto outerStrip = area.removeFromBottom (std::min (42, area.getHeight()));
    auto strip = juce::Rectangle<int> (outerStrip.getX() + 12, outerStrip.getY(),
                                       std::max (0, outerStrip.getWidth() - 24), outerStrip.getHeight());
    statusLabel.setBounds (strip.removeFromTop (std::min (18, strip.getHeight())));
    meterLabel.setBounds (strip.removeFromRight (std::min (280, strip.getWidth())));
    productLabel.setBounds (strip);

    const auto available = area.getHeight();
    // The workspace takes 56% of the height left, clamped to 230..440 but never more than there
    // is. 600 px gives 336, 300 gives 230, and 200 gives 200. The viewport gets the rest.
    const auto workspaceHeight = std::min (std::clamp (available * 56 / 100, 230, 440), available);
    workspace->setBounds (area.removeFromTop (workspaceHeight));

    viewport.setBounds (area);
    // The panel is laid out 14 px narrower than the viewport but at least 320 px wide: a 600 px
    // viewport gives 586, a 300 px one gives 320.
    controlsPanel->layoutForWidth (std::max (viewport.getWidth() - 14, 320));
}

void OrvanePluginEditor::parentHierarchyChanged()
{
    // Runs each time the editor is put in or moved between parents, so the renderer preference is
    // applied again.
    juce::AudioProcessorEditor::parentHierarchyChanged();

    if (! closing)
        preferGdiRenderer (*this);
}

void OrvanePluginEditor::timerCallback()
{
    if (closing)
        return;

    // Repaints only when a value the panel paints itself changed, so a settled panel in
    // silence draws no frames.
    workspace->refreshPanelValues();
    // One snapshot feeds all three displays, so they show the same moment. The header meter gets
    // the output peaks only.
    const auto snapshot = processor.getAnalysisSnapshot();
    workspace->updateFromSnapshot (snapshot);
    header->setLevels (EditorReadouts::headerLevel (snapshot.outputPeakLeft),
                       EditorReadouts::headerLevel (snapshot.outputPeakRight));
    meterLabel.setText (EditorReadouts::meterLine (snapshot), juce::dontSendNotification);

    if (++tickCounter >= 30)
    {
        tickCounter = 0;
        refreshStatusLine();
    }
}

// One handler serves all three broadcasters, so any broadcast refreshes both the preset display
// and the status line.
void OrvanePluginEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (closing)
        return;

    refreshPresetDisplay();
    refreshStatusLine();
}

void OrvanePluginEditor::refreshPresetDisplay()
{
    auto& presets = processor.getPresetManager();
    const auto names = presets.getPresetNames();
    const auto index = presets.getCurrentPresetIndex();
    // The name passed is "Edited" whenever the index is negative, whatever the manager reports as
    // its current name.
    header->setPresetList (names, index, EditorReadouts::presetText (index, presets.getCurrentPresetName()));

    const auto version = juce::String::fromUTF8 (processor.getProductDescriptor().version.c_str());
    productLabel.setText (EditorReadouts::productLine (version, processor.getAssetLibrary().getStatusLabel()),
                          juce::dontSendNotification);
}

void OrvanePluginEditor::refreshStatusLine()
{
    auto& services = processor.getPlatformServices();
    statusLabel.setText (EditorReadouts::statusLine (services.getHubClient().getStatus(), services.getChannelIdentity()),
                         juce::dontSendNotification);
}

EditorSettingsFile* OrvanePluginEditor::getSettings() const
{
    // Only the hardware theme keeps per-user settings. The plain view gets null, so setFinish
    // never stores anything and restoreSavedAppearance returns at once.
    if (! processor.getEditorTheme().hardwareMode)
        return nullptr;

    return &EditorSettingsFile::get();
}

void OrvanePluginEditor::setFinish (int newFinish, bool save)
{
    // A stored 5 becomes 2 and -1 becomes 0, so the index into finishAccentColours stays in 0..2.
    finish = std::clamp (newFinish, 0, 2);
    const juce::Colour accent (panelPalette::finishAccentColours[finish]);
    lookAndFeel.setColour (juce::Slider::rotarySliderFillColourId, accent);
    lookAndFeel.setColour (juce::Slider::thumbColourId, accent);

    if (workspace != nullptr)
        workspace->applyFinish (finish, accent);

    // Restoring passes false, so a finish that was just read is not written back.
    if (auto* settings = save ? getSettings() : nullptr)
        settings->store (EditorSettingsFile::finishKey, finish);

    repaint();

    if (workspace != nullptr)
        workspace->repaint();
}

void OrvanePluginEditor::restoreSavedAppearance()
{
    auto* settings = getSettings();

    if (settings == nullptr)
        return;

    // Another host process may have written since this process last looked.
    settings->reload();
    // A missing or non-numeric finish reads as 0.
    setFinish (settings->getIntValue (EditorSettingsFile::finishKey, 0), false);

    if (workspace == nullptr)
        return;

    // A saved pack first, then single files chosen after it over its parts. Anything that no
    // longer loads is skipped without a word. The pack's own finish is not applied: loading it
    // stored that finish, and a finish chosen since then must win.
    const auto storedFile = [settings] (const char* key) {
        const auto path = settings->getValue (key);
        // A relative or empty path gives an empty File, which existsAsFile rejects, so the entry
        // is skipped.
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    };

    if (const auto manifest = storedFile (EditorSettingsFile::manifestPathKey); manifest.existsAsFile())
    {
        // A copy is passed, so whatever the call leaves in it never reaches finish.
        int packFinish = finish;
        workspace->loadAppearancePack (manifest, packFinish);
    }

    // The main strip comes first, then the secondary one, each read under its own key.
    for (const bool main : { true, false })
        if (const auto strip = storedFile (UserArtwork::settingsKeys[main ? UserArtwork::mainKnobStrip : UserArtwork::secondaryKnobStrip]);
            strip.existsAsFile())
            workspace->setKnobStripFromFile (strip, main);

    // The chassis art is applied last, after the pack and the strips.
    if (const auto chassis = storedFile (UserArtwork::settingsKeys[UserArtwork::chassis]); chassis.existsAsFile())
        workspace->setPanelArtFromFile (chassis);
}

} // namespace orvane::dsp
