#pragma once

#include "OrvaneControlsPanel.h"
#include "OrvaneProductHeader.h"
#include "OrvaneWorkspaceComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvane::dsp
{

class EditorSettingsFile;
class OrvanePluginProcessor;

// The plug-in's editor window: the product header over the workspace (and, for themes without
// the hardware panel, the controls panel and three text lines). It refreshes the meters at
// 30 Hz, follows the preset manager, the privacy settings and the hub client, and carries out
// everything the user starts in the header: preset stepping and selection, the save dialog,
// import and export, the privacy and "..." menus. The host owns it; it may be closed at any
// moment, so every menu, dialog and chooser result checks that the editor is still there and
// not closing before it acts. Message thread only.
class OrvanePluginEditor : public juce::AudioProcessorEditor,
                           private juce::Timer,
                           private juce::ChangeListener
{
public:
    static constexpr int maximumWidth = 1440;
    static constexpr int maximumHeight = 980;
    static constexpr int headerHeight = 86;

    // Item IDs of the privacy menu.
    enum PrivacyMenuItem
    {
        privacyLocalHub = 1,
        privacyProductDiscovery = 2,
        privacyAnnouncements = 3,
        privacyShareCrashReports = 4,
        privacyAnonymousTelemetry = 5,
        privacyOpenDiagnostics = 6
    };

    // Item IDs of the "..." menu.
    enum MoreMenuItem
    {
        moreImportPreset = 1,
        moreExportPreset = 2,
        morePrivacy = 3,
        moreFinishFirst = 10,
        moreFinishLast = 12,
        moreChassisArtwork = 20,
        moreMainKnobStrip = 21,
        moreSecondaryKnobStrip = 22,
        moreRestoreArtwork = 23,
        moreLoadAppearancePack = 24,
        moreExportAppearancePack = 25
    };

    explicit OrvanePluginEditor (OrvanePluginProcessor& processor);
    ~OrvanePluginEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    void refreshPresetDisplay();
    void refreshStatusLine();

    // Header commands.
    void onPreviousPreset();
    void onNextPreset();
    void onSelectPreset (int index);
    void onSavePreset();
    void onImportPreset();
    void onExportPreset();
    void onPrivacy();
    void onMore();

    // Menus, dialog and choosers: each returns at once, its result arrives later.
    void showPrivacyMenu();
    void showMoreMenu();
    void showSavePresetDialog();
    void chooseImportFile();
    void chooseExportFile();

    // What the results do; they act only while the editor is open and not closing.
    void handlePrivacyMenuResult (int itemId);
    void handleMoreMenuResult (int itemId);
    void handleSavePresetResult (int result, juce::AlertWindow& dialog);
    void handleImportChosen (const juce::FileChooser& chooser);
    void handleExportChosen (const juce::FileChooser& chooser);

    // The menus as they are shown now (rebuilt from the stored state each time).
    juce::PopupMenu createPrivacyMenu() const;
    juce::PopupMenu createMoreMenu() const;

    // Applies a finish of the hardware panel: the accent of the dials and the workspace.
    void setFinish (int newFinish, bool save);
    int getFinish() const noexcept { return finish; }

    // The per-user settings shared by every editor of the process; null without the hardware panel.
    EditorSettingsFile* getSettings() const;

    OrvaneProductHeader& getHeader() noexcept { return *header; }
    OrvaneWorkspaceComponent& getWorkspace() noexcept { return *workspace; }
    const juce::Label& getStatusLabel() const noexcept { return statusLabel; }
    const juce::Label& getProductLabel() const noexcept { return productLabel; }
    const juce::Label& getMeterLabel() const noexcept { return meterLabel; }
    juce::FileChooser* getPendingFileChooser() const noexcept { return fileChooser.get(); }
    bool isClosing() const noexcept { return closing; }

private:
    class DeferredRendererMessage;

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void connectHeader();
    void layoutHardwarePanel();
    void layoutPlainView();
    void showHeaderMenu (juce::PopupMenu menu, OrvaneProductHeader::Menu anchor, void (OrvanePluginEditor::*handler) (int));
    void dismissOwnMenus();
    static constexpr int openChooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    static constexpr int saveChooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
        | juce::FileBrowserComponent::warnAboutOverwriting;
    using ChooserHandler = std::function<void (OrvanePluginEditor&, const juce::FileChooser&)>;
    void launchFileChooser (std::unique_ptr<juce::FileChooser> chooser, int chooserFlags, ChooserHandler handler);
    void exportPresetTo (const juce::File& file);
    // Asks whether to replace the file a changed extension led to, then writes it on "Replace".
    void askBeforeReplacing (const juce::String& title, const juce::File& target, void (OrvanePluginEditor::*write) (const juce::File&));
    void openDiagnosticsFolder();

    // The saved finish and artwork, applied when the editor opens with the hardware panel.
    void restoreSavedAppearance();

    // Artwork and appearance-pack commands of the "..." menu (hardware panel only).
    void chooseArtworkFile (int slot);
    void handleArtworkChosen (const juce::FileChooser& chooser, int slot);
    void restoreBuiltInArtwork();
    void chooseAppearancePackFile (bool exporting);
    void handleAppearancePackChosen (const juce::FileChooser& chooser, bool exporting);
    void exportAppearancePackTo (const juce::File& manifest);

    static void showWarning (const juce::String& title, const juce::String& message);

    bool closing = false;
    OrvanePluginProcessor& processor;
    juce::LookAndFeel_V4 lookAndFeel;
    std::unique_ptr<OrvaneProductHeader> header;
    juce::Label statusLabel;
    juce::Label productLabel;
    juce::Label meterLabel;
    int tickCounter = 0;
    std::unique_ptr<OrvaneWorkspaceComponent> workspace;
    std::unique_ptr<OrvaneControlsPanel> controlsPanel;
    juce::Viewport viewport;
    std::unique_ptr<juce::FileChooser> fileChooser;
    int finish = 0;
    // The menu windows this editor opened that may still be showing. They are closed with the
    // editor (they refer to the header's button and look-and-feel, which go with it); the menus
    // of other instances' editors in the same process stay open.
    std::vector<juce::Component::SafePointer<juce::Component>> openMenus;
    // Shows the tooltips of the header and the panel; without one JUCE shows none.
    juce::TooltipWindow tooltipWindow { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvanePluginEditor)
};

} // namespace orvane::dsp
