// What the user starts from the header: preset stepping and selection, the save dialog, import
// and export through file choosers, the privacy and "..." menus, and the warning boxes that
// report failures. Every asynchronous result holds only a safe pointer to the editor and does
// nothing once the editor is gone or closing.
#include "DesktopFolderOpener.h"
#include "ExportTarget.h"
#include "OrvanePluginEditor.h"
#include "OrvanePluginProcessor.h"
#include "OrvanePresetManager.h"
#include "OrvanePrivacySettings.h"
#include "OrvaneSessionLog.h"
#include "PlatformServices.h"

namespace orvane::dsp
{

namespace
{
// Indexed by finish 0 to 2; the "..." menu shows them as items moreFinishFirst to moreFinishFirst
// + 2.
const char* const finishNames[] = { "Moss enamel", "Oxide green", "Warm graphite" };

// Any id not listed, privacyAnonymousTelemetry included, maps to anonymousTelemetry. The caller
// therefore accepts only ids from privacyLocalHub to privacyAnonymousTelemetry before toggling.
bool& privacyFlagForItem (PrivacyFlags& privacyFlags, int itemId)
{
    switch (itemId)
    {
        case OrvanePluginEditor::privacyLocalHub: return privacyFlags.localHubCommunication;
        case OrvanePluginEditor::privacyProductDiscovery: return privacyFlags.productDiscovery;
        case OrvanePluginEditor::privacyAnnouncements: return privacyFlags.announcements;
        case OrvanePluginEditor::privacyShareCrashReports: return privacyFlags.shareCrashReports;
        default: return privacyFlags.anonymousTelemetry;
    }
}

std::unique_ptr<juce::FileChooser> makeChooser (const juce::String& title, const juce::File& initialFile)
{
    return std::make_unique<juce::FileChooser> (title, initialFile, "*.ovn", true, false, nullptr);
}
} // namespace

// Routes each header button to the editor method for that action.
void OrvanePluginEditor::connectHeader()
{
    HeaderCallbacks callbacks;
    callbacks.onPrevious = [this] { onPreviousPreset(); };
    callbacks.onNext = [this] { onNextPreset(); };
    callbacks.onSelectPreset = [this] (int index) { onSelectPreset (index); };
    callbacks.onSave = [this] { onSavePreset(); };
    callbacks.onImport = [this] { onImportPreset(); };
    callbacks.onExport = [this] { onExportPreset(); };
    callbacks.onPrivacy = [this] { onPrivacy(); };
    callbacks.onMore = [this] { onMore(); };
    header->setCallbacks (std::move (callbacks));
}

void OrvanePluginEditor::onPreviousPreset() { processor.getPresetManager().loadPreviousPreset(); }
void OrvanePluginEditor::onNextPreset() { processor.getPresetManager().loadNextPreset(); }

// A failed load leaves the error text from the preset manager in a warning box.
void OrvanePluginEditor::onSelectPreset (int index)
{
    juce::String error;

    if (! processor.getPresetManager().loadPreset (index, error))
        showWarning ("Preset", error);
}

void OrvanePluginEditor::onSavePreset() { showSavePresetDialog(); }
void OrvanePluginEditor::onImportPreset() { chooseImportFile(); }
void OrvanePluginEditor::onExportPreset() { chooseExportFile(); }
void OrvanePluginEditor::onPrivacy() { showPrivacyMenu(); }
void OrvanePluginEditor::onMore() { showMoreMenu(); }

juce::PopupMenu OrvanePluginEditor::createPrivacyMenu() const
{
    // The ticks show the flags as stored when the menu is built; the result handler reads them
    // again before changing one.
    const auto stored = processor.getPlatformServices().getPrivacySettings().getFlags();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Orvane Product Platform");
    menu.addItem (privacyLocalHub, "Local Orvane Hub communication", true, stored.localHubCommunication);
    menu.addItem (privacyProductDiscovery, "Product discovery in Orvane Hub", true, stored.productDiscovery);
    menu.addItem (privacyAnnouncements, "Product announcements", true, stored.announcements);
    menu.addItem (privacyShareCrashReports, "Share crash reports with Orvane Hub", true, stored.shareCrashReports);
    menu.addItem (privacyAnonymousTelemetry, "Anonymous product telemetry", true, stored.anonymousTelemetry);
    menu.addSeparator();
    // This item is an action, not a flag, so it is never ticked.
    menu.addItem (privacyOpenDiagnostics, "Open diagnostics folder", true, false);
    return menu;
}

juce::PopupMenu OrvanePluginEditor::createMoreMenu() const
{
    juce::PopupMenu menu;

    // The finish and artwork items exist only in hardware mode; handleMoreMenuResult checks the
    // mode again before acting on them.
    if (processor.getEditorTheme().hardwareMode)
    {
        menu.addSectionHeader ("Tarn finish");

        for (int f = 0; f < 3; ++f)
            menu.addItem (moreFinishFirst + f, finishNames[f], true, finish == f);

        menu.addSeparator();
        menu.addSectionHeader ("Hardware artwork");
        menu.addItem (moreChassisArtwork, "Load chassis artwork...");
        menu.addItem (moreMainKnobStrip, "Load main knob strip...");
        menu.addItem (moreSecondaryKnobStrip, "Load secondary knob strip...");
        menu.addItem (moreRestoreArtwork, "Restore built-in artwork");
        menu.addItem (moreLoadAppearancePack, "Load appearance pack...");
        menu.addItem (moreExportAppearancePack, "Export appearance pack...");
        menu.addSeparator();
    }

    menu.addSectionHeader ("Orvane DSP");
    menu.addItem (moreImportPreset, "Import .ovn preset");
    menu.addItem (moreExportPreset, "Export .ovn preset");
    menu.addSeparator();
    menu.addItem (morePrivacy, "Privacy and diagnostics");
    return menu;
}

void OrvanePluginEditor::showPrivacyMenu()
{
    showHeaderMenu (createPrivacyMenu(), OrvaneProductHeader::Menu::privacy, &OrvanePluginEditor::handlePrivacyMenuResult);
}

void OrvanePluginEditor::showMoreMenu()
{
    showHeaderMenu (createMoreMenu(), OrvaneProductHeader::Menu::more, &OrvanePluginEditor::handleMoreMenuResult);
}

// Shows a menu under one of the header's anchors with the header's look, and records the menu's
// window so dismissOwnMenus can close it. The handler runs later, with the chosen item id.
void OrvanePluginEditor::showHeaderMenu (juce::PopupMenu menu, OrvaneProductHeader::Menu anchor, void (OrvanePluginEditor::*handler) (int))
{
    // JUCE 7 draws a menu with the default look unless the menu itself is given one.
    auto& look = header->getHeaderLookAndFeel();
    menu.setLookAndFeel (&look);

    // The look-and-feel is told of the menu's window as it is made (its first, and a submenu is
    // made only later, when the user opens one), so the handle is that window and no other
    // component, modal or not.
    juce::Component::SafePointer<juce::Component> window;
    // The callback writes to a local of this function, so it must not outlive it; the guard below
    // removes it when the function returns.
    look.onMenuWindow = [&window] (juce::Component& made) {
        if (window == nullptr)
            window = &made;
    };
    const juce::ScopeGuard stopWatching { [&look] { look.onMenuWindow = nullptr; } };

    // Held as a safe pointer because the menu answers after this call returns, possibly when the
    // editor no longer exists.
    juce::Component::SafePointer<OrvanePluginEditor> editor (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&header->getMenuAnchor (anchor)),
                        [editor, handler] (int itemId) {
                            // A result that arrives after the editor is deleted or while it is
                            // closing is dropped.
                            if (auto* target = editor.getComponent(); target != nullptr && ! target->closing)
                                (target->*handler) (itemId);
                        });

    // Entries whose windows JUCE has already deleted are removed first, so the list does not grow
    // with every menu shown.
    std::erase_if (openMenus, [] (const auto& open) { return open == nullptr; });
    // The window stays null if no menu window was made before showMenuAsync returned; nothing is
    // recorded then.
    if (window != nullptr)
        openMenus.push_back (window);
}

void OrvanePluginEditor::dismissOwnMenus()
{
    for (auto& window : openMenus)
    {
        if (window == nullptr)
            continue;

        // The window is deleted later, by JUCE: it must not use the header's look-and-feel then.
        window->setLookAndFeel (nullptr);
        // Escape is how a menu dismisses itself: it leaves its modal state with no item chosen.
        window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    }
    // Every recorded window has been dismissed or was already gone, so the list starts empty
    // again.
    openMenus.clear();
}

void OrvanePluginEditor::handlePrivacyMenuResult (int itemId)
{
    // Item id 0 means the menu was closed without a choice.
    if (closing || itemId == 0)
        return;

    if (itemId == privacyOpenDiagnostics)
    {
        openDiagnosticsFolder();
        return;
    }

    // Ids outside the flag range are ignored, since privacyFlagForItem would map them to
    // anonymousTelemetry.
    if (itemId < privacyLocalHub || itemId > privacyAnonymousTelemetry)
        return;

    // Read again: another editor or instance may have changed the flags while the menu was open.
    auto& privacy = processor.getPlatformServices().getPrivacySettings();
    auto privacyFlags = privacy.getFlags();
    auto& flag = privacyFlagForItem (privacyFlags, itemId);
    // Only the chosen flag changes: with announcements on, choosing it turns it off, and the other
    // flags are written back as just read.
    flag = ! flag;
    privacy.setFlags (privacyFlags);
}

void OrvanePluginEditor::openDiagnosticsFolder()
{
    juce::String error;

    // On failure the opener's message, which gives the folder's path, is shown to the user.
    if (! DesktopFolderOpener::open (processor.getSessionLog().getDiagnosticsDirectory(), error))
        showWarning ("Open diagnostics folder", error);
}

void OrvanePluginEditor::handleMoreMenuResult (int itemId)
{
    if (closing)
        return;

    // The mode is read when the answer arrives, not when the menu was built.
    const bool hardwareMode = processor.getEditorTheme().hardwareMode;

    switch (itemId)
    {
        case moreImportPreset: chooseImportFile(); break;
        case moreExportPreset: chooseExportFile(); break;
        // Opens where the "..." menu was.
        case morePrivacy: showHeaderMenu (createPrivacyMenu(), OrvaneProductHeader::Menu::more, &OrvanePluginEditor::handlePrivacyMenuResult); break;
        default: break;
    }

    if (! hardwareMode)
        return;

    // The offset from moreFinishFirst is the finish: moreFinishFirst + 2 selects "Warm graphite".
    if (itemId >= moreFinishFirst && itemId <= moreFinishLast)
        setFinish (itemId - moreFinishFirst, true);
    else if (itemId >= moreChassisArtwork && itemId <= moreSecondaryKnobStrip)
        chooseArtworkFile (itemId - moreChassisArtwork);
    else if (itemId == moreRestoreArtwork)
        restoreBuiltInArtwork();
    else if (itemId == moreLoadAppearancePack || itemId == moreExportAppearancePack)
        chooseAppearancePackFile (itemId == moreExportAppearancePack);
}

void OrvanePluginEditor::showSavePresetDialog()
{
    const auto displayName = juce::String::fromUTF8 (processor.getProductDescriptor().displayName.c_str());

    // The dialog is made with new; the last true passed to enterModalState has JUCE delete it once
    // dismissed, after the callback has read the typed name.
    auto* dialog = new juce::AlertWindow ("Save Orvane Preset", "Name this " + displayName + " preset.",
                                          juce::MessageBoxIconType::NoIcon, nullptr);
    dialog->addTextEditor ("name", "New Preset", "Preset name", false);
    // Save returns 1 and Cancel 0; handleSavePresetResult saves only on 1, so Escape or Cancel
    // saves nothing.
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<OrvanePluginEditor> editor (this);
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create ([editor, dialog] (int result) {
                                 if (auto* target = editor.getComponent(); target != nullptr && ! target->closing)
                                     target->handleSavePresetResult (result, *dialog);
                             }),
                             true);
}

void OrvanePluginEditor::handleSavePresetResult (int result, juce::AlertWindow& dialog)
{
    if (closing || result != 1)
        return;

    juce::String error;

    // The name goes to the preset manager as typed; any error it reports is shown.
    if (! processor.getPresetManager().saveUserPreset (dialog.getTextEditorContents ("name"), error))
        showWarning ("Save Preset", error);
}

void OrvanePluginEditor::launchFileChooser (std::unique_ptr<juce::FileChooser> chooser, int chooserFlags, ChooserHandler handler)
{
    // Replacing the pending chooser closes it; its result never arrives.
    fileChooser = std::move (chooser);

    juce::Component::SafePointer<OrvanePluginEditor> editor (this);
    // The handler is moved into the callback, which reaches the editor through a safe pointer
    // only.
    fileChooser->launchAsync (chooserFlags, [editor, handler = std::move (handler)] (const juce::FileChooser& finished) {
        if (auto* target = editor.getComponent(); target != nullptr && ! target->closing)
            handler (*target, finished);
    });
}

void OrvanePluginEditor::chooseImportFile()
{
    // No initial file, so the dialog starts where the platform chooses.
    launchFileChooser (makeChooser ("Import Orvane Preset", {}), openChooserFlags, &OrvanePluginEditor::handleImportChosen);
}

void OrvanePluginEditor::chooseExportFile()
{
    const auto name = juce::String::fromUTF8 (processor.getProductDescriptor().name.c_str());
    // Suggests the product name plus ".ovn" in the user's documents folder.
    const auto initialFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (name + ".ovn");
    launchFileChooser (makeChooser ("Export Orvane Preset", initialFile), saveChooserFlags, &OrvanePluginEditor::handleExportChosen);
}

void OrvanePluginEditor::handleImportChosen (const juce::FileChooser& chooser)
{
    if (closing)
        return;

    const auto file = chooser.getResult();

    if (file == juce::File())
        return;

    juce::String error;

    if (! processor.getPresetManager().importPreset (file, error))
        showWarning ("Import Preset", error);
}

void OrvanePluginEditor::handleExportChosen (const juce::FileChooser& chooser)
{
    if (closing)
        return;

    const auto chosen = chooser.getResult();

    if (chosen == juce::File())
        return;

    // A name such as "Bright.txt" becomes "Bright.ovn", and "Bright" becomes "Bright.ovn".
    const auto target = ExportTarget::forChosenFile (chosen);

    // With no changed file that already exists, the preset is written without asking.
    if (! ExportTarget::needsOverwriteQuestion (chosen, target))
    {
        exportPresetTo (target);
        return;
    }

    askBeforeReplacing ("Export Preset", target, &OrvanePluginEditor::exportPresetTo);
}

// Asks whether to replace target, and calls write with it only when the user picks Replace.
void OrvanePluginEditor::askBeforeReplacing (const juce::String& title, const juce::File& target,
                                             void (OrvanePluginEditor::*write) (const juce::File&))
{
    juce::Component::SafePointer<OrvanePluginEditor> editor (this);
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::WarningIcon)
                             .withTitle (title)
                             .withMessage (target.getFileName() + " already exists. Do you want to replace it?")
                             .withButton ("Replace")
                             .withButton ("Cancel");

    // target is captured by value because the box answers after this call returns. With two
    // buttons the first, Replace, answers 1.
    juce::AlertWindow::showAsync (options, [editor, target, write] (int result) {
        if (auto* owner = editor.getComponent(); owner != nullptr && ! owner->closing && result == 1)
            (owner->*write) (target);
    });
}

void OrvanePluginEditor::exportPresetTo (const juce::File& file)
{
    juce::String error;

    if (! processor.getPresetManager().exportPreset (file, error))
        showWarning ("Export Preset", error);
}

void OrvanePluginEditor::showWarning (const juce::String& title, const juce::String& message)
{
    // Asynchronous, with no parent and no callback, so the box refers to nothing in the editor
    // once it is shown.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, {}, nullptr, nullptr);
}

} // namespace orvane::dsp
