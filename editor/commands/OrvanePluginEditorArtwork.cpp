// The "..." menu's artwork commands of the hardware panel: single pictures from PNG files, the
// built-in artwork back, and appearance packs loaded and exported. What is chosen is stored in
// the editor settings so the next opening, in this process or after a restart, shows it again.
#include "AppearancePack.h"
#include "EditorSettingsFile.h"
#include "OrvanePluginEditor.h"
#include "UserArtwork.h"

#include <algorithm>

namespace orvane::dsp
{

namespace
{
// Titles of the warning boxes shown when a single picture or an appearance pack fails.
constexpr const char* artworkTitle = "Tarn Artwork";
constexpr const char* appearanceTitle = "Tarn Appearance";

// The arguments ask for the native dialog, with file packages not treated as folders and no parent
// component, starting in no particular folder.
std::unique_ptr<juce::FileChooser> makeChooser (const juce::String& title, const juce::String& pattern)
{
    return std::make_unique<juce::FileChooser> (title, juce::File(), pattern, true, false, nullptr);
}
} // namespace

void OrvanePluginEditor::chooseArtworkFile (int slot)
{
    // Clamping keeps the index into UserArtwork's tables within slots 0 to 2: 5 becomes 2 and -1
    // becomes 0.
    slot = std::clamp (slot, 0, 2);
    // The clamped slot is captured by value, so the answer is handled for the same slot the dialog
    // title named.
    launchFileChooser (makeChooser (UserArtwork::chooserTitles[(size_t) slot], "*.png"), openChooserFlags,
                       [slot] (OrvanePluginEditor& editor, const juce::FileChooser& chooser) { editor.handleArtworkChosen (chooser, slot); });
}

void OrvanePluginEditor::handleArtworkChosen (const juce::FileChooser& chooser, int slot)
{
    const auto file = chooser.getResult();

    // An empty file means the chooser was cancelled. A closing editor or a missing workspace also
    // ends the handling here.
    if (closing || file == juce::File() || workspace == nullptr)
        return;

    // The chassis slot sets the panel picture. Any other slot loads a knob strip, the main one
    // when the slot is mainKnobStrip and the secondary one otherwise.
    const bool ok = slot == UserArtwork::chassis ? workspace->setPanelArtFromFile (file)
                                                 : workspace->setKnobStripFromFile (file, slot == UserArtwork::mainKnobStrip);

    if (! ok)
    {
        showWarning (artworkTitle, "Choose " + juce::String::fromUTF8 (UserArtwork::requirements[(size_t) slot]) + ". The current artwork remains active.");
        return;
    }

    // The path is stored only after the workspace accepted the file, so the settings never name a
    // picture that failed to load.
    if (auto* settings = getSettings())
        settings->store (UserArtwork::settingsKeys[(size_t) slot], file.getFullPathName());
}

void OrvanePluginEditor::restoreBuiltInArtwork()
{
    if (workspace != nullptr)
        workspace->restoreBuiltInArtwork();

    // One update removes the pack path and every single-picture path, so no user artwork is stored
    // any longer.
    if (auto* settings = getSettings())
        settings->update ([] (EditorSettingsFile::Changes& s) {
            s.removeValue (EditorSettingsFile::manifestPathKey);
            for (const auto* key : UserArtwork::settingsKeys)
                s.removeValue (key);
        });
}

void OrvanePluginEditor::chooseAppearancePackFile (bool exporting)
{
    launchFileChooser (makeChooser (exporting ? "Export Tarn appearance pack" : "Load Tarn appearance pack", "*.json"),
                       exporting ? saveChooserFlags : openChooserFlags,
                       [exporting] (OrvanePluginEditor& editor, const juce::FileChooser& chooser) {
                           editor.handleAppearancePackChosen (chooser, exporting);
                       });
}

void OrvanePluginEditor::handleAppearancePackChosen (const juce::FileChooser& chooser, bool exporting)
{
    const auto chosen = chooser.getResult();

    if (closing || chosen == juce::File() || workspace == nullptr)
        return;

    if (exporting)
    {
        // A name typed with any extension is written as it stands, because the dialog already
        // asked about that exact file.
        if (chosen.getFileExtension().isNotEmpty())
        {
            exportAppearancePackTo (chosen);
            return;
        }

        // The save dialog asked about the name as typed; adding ".json" may lead to another
        // file, which is not replaced without asking.
        const auto manifest = chosen.withFileExtension ("json");
        if (! manifest.exists())
        {
            exportAppearancePackTo (manifest);
            return;
        }

        // exportAppearancePackTo runs only if the user answers Replace.
        askBeforeReplacing (appearanceTitle, manifest, &OrvanePluginEditor::exportAppearancePackTo);
        return;
    }

    // loadAppearancePack takes this by reference and starts from the current finish; the value it
    // holds after a successful load is applied.
    int packFinish = finish;

    if (! workspace->loadAppearancePack (chosen, packFinish))
    {
        showWarning (appearanceTitle, "The pack is invalid or an artwork file is missing. Current artwork remains active.");
        return;
    }

    setFinish (packFinish, true);

    if (auto* settings = getSettings())
        settings->update ([&chosen] (EditorSettingsFile::Changes& s) {
            s.setValue (EditorSettingsFile::manifestPathKey, chosen.getFullPathName());
            for (const auto* key : UserArtwork::settingsKeys)
                s.removeValue (key);
        });
}

void OrvanePluginEditor::exportAppearancePackTo (const juce::File& manifest)
{
    // This can run from the asynchronous replace question, so the editor's state is checked again.
    if (closing || workspace == nullptr)
        return;

    // The pack is written with the finish currently shown.
    if (! workspace->exportAppearancePack (manifest, finish))
        showWarning (appearanceTitle, "The appearance pack could not be written.");
}

} // namespace orvane::dsp
