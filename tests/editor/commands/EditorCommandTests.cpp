// The editor's commands on a real Tarn processor in a window (run under xvfb-run): the header's
// buttons driving the preset manager, the save dialog, import and export through JUCE's own
// file chooser with good and bad files, the privacy and "..." menus item by item, the warning
// boxes, and results that arrive after the editor has closed.
#include "EditorStage.h"
#include "MessageLoop.h"
#include "OrvanePresetManager.h"
#include "OrvanePrivacySettings.h"
#include "OrvaneSessionLog.h"
#include "PlatformServices.h"
#include "TarnModule.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using orvane::dsp::OrvanePluginEditor;
using orvane::dsp::PrivacyFlags;
using tarn::test::alertMessage;
using tarn::test::cancelChooser;
using tarn::test::chooseMenuItem;
using tarn::test::clickButton;
using tarn::test::completeChooser;
using tarn::test::countModals;
using tarn::test::EditorStage;
using tarn::test::expectWarning;
using tarn::test::findAlert;
using tarn::test::findBrowser;
using tarn::test::findMenuWindow;
using tarn::test::findModal;
using tarn::test::MenuRow;
using tarn::test::pumpMessages;
using tarn::test::rowsOf;

// Each test gets a new EditorStage, an editor sized 1000 by 600, and a "chosen" folder inside the
// stage's home for chooser results.
class EditorCommands : public ::testing::Test
{
protected:
    // TearDown resets the stage, so no editor, menu or dialog carries over between tests.
    void SetUp() override
    {
        stage = std::make_unique<EditorStage>();
        // Wide enough for the import, export and privacy buttons.
        stage->editor().setSize (1000, 600);
        pumpMessages (30);
        // home().path() is a std::filesystem path, turned into a string to build the juce::File.
        folder = juce::File (juce::String (stage->home().path().string())).getChildFile ("chosen");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { stage.reset(); }

    OrvanePluginEditor& editor() { return stage->editor(); }
    orvane::dsp::OrvanePresetManager& presets() { return stage->processor().getPresetManager(); }
    orvane::dsp::OrvanePrivacySettings& privacy() { return stage->processor().getPlatformServices().getPrivacySettings(); }
    juce::Component& header() { return editor().getHeader(); }

    // press fails at once if the header has no button with this text. It only records a failure if
    // the button is hidden, since the header hides some buttons at smaller widths. It gives the
    // stage focus before clicking.
    void press (const juce::String& buttonText)
    {
        auto* button = tarn::test::findTextButton (header(), buttonText);
        ASSERT_NE (button, nullptr) << buttonText;
        EXPECT_TRUE (button->isShowing()) << buttonText;
        stage->focus();
        ASSERT_TRUE (clickButton (header(), buttonText));
    }

    // Opens a menu from a header button and returns its window. The click is handled at once,
    // so the test can work the menu before a timer of JUCE's closes it for want of focus
    // (nothing hands the focus around without a window manager).
    juce::Component* openMenu (const juce::String& buttonText)
    {
        auto* button = tarn::test::findTextButton (header(), buttonText);
        EXPECT_NE (button, nullptr) << buttonText;
        // Without a button or a click handler there is no menu to return, so callers get null and
        // their ASSERT_NE stops the test.
        if (button == nullptr || button->onClick == nullptr)
            return nullptr;
        EXPECT_TRUE (button->isShowing()) << buttonText;
        stage->focus();
        // onClick is called directly rather than through a simulated mouse click.
        button->onClick();
        return findMenuWindow();
    }

    // getValue returns the parameter's normalised value, so comparisons do not depend on each
    // parameter's range.
    float parameterValue (const char* id) { return stage->processor().getValueTreeState().getParameter (id)->getValue(); }

    // Values are taken in descriptor order, so two snapshots can be compared element by element
    // with ==.
    std::vector<float> parameterValues()
    {
        std::vector<float> values;
        for (const auto& descriptor : stage->processor().getParameterDescriptors())
            values.push_back (parameterValue (descriptor.id.c_str()));
        return values;
    }

    std::unique_ptr<EditorStage> stage;
    juce::File folder;
};

TEST_F (EditorCommands, PreviousNextAndSelectDrivePresets)
{
    juce::String error;
    // Starting at preset 1 leaves room in both directions: ">" gives 2, then two "<" give 0.
    ASSERT_TRUE (presets().loadPreset (1, error));
    pumpMessages();

    press (">");
    EXPECT_EQ (presets().getCurrentPresetIndex(), 2);
    press ("<");
    press ("<");
    EXPECT_EQ (presets().getCurrentPresetIndex(), 0);

    auto* box = tarn::test::findDescendant<juce::ComboBox> (header());
    ASSERT_NE (box, nullptr);
    // sendNotificationSync runs the combo box's change handler before the next line reads the
    // index.
    box->setSelectedItemIndex (3, juce::sendNotificationSync);
    pumpMessages();
    EXPECT_EQ (presets().getCurrentPresetIndex(), 3);
    EXPECT_EQ (countModals(), 0);

    // A user preset whose file went away: the load fails and says why.
    ASSERT_TRUE (presets().saveUserPreset ("Vanishing", error)) << error;
    pumpMessages();
    const auto index = presets().getPresetNames().indexOf ("Vanishing");
    ASSERT_GE (index, 0);
    ASSERT_TRUE (presets().getUserPresetDirectory().getChildFile ("Vanishing.ovn").deleteFile());
    ASSERT_TRUE (presets().loadPreset (1, error));
    pumpMessages();

    box->setSelectedItemIndex (index, juce::sendNotificationSync);
    juce::String expected;
    // A direct load gives the error text the warning must show. Passing the test needs a failed
    // load to leave the current index at 1.
    EXPECT_FALSE (presets().loadPreset (index, expected));
    EXPECT_FALSE (expected.isEmpty());
    expectWarning ("Preset", expected);
    EXPECT_EQ (presets().getCurrentPresetIndex(), 1);

    // Navigation continues from the kept index, so ">" goes to 2 rather than past the vanished
    // preset.
    press (">");
    EXPECT_EQ (presets().getCurrentPresetIndex(), 2);
}

TEST_F (EditorCommands, SaveDialogStoresTheNamedPreset)
{
    press ("+");
    auto* dialog = findAlert ("Save Orvane Preset");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (alertMessage (*dialog), "Name this Tarn preset.");
    ASSERT_NE (dialog->getTextEditor ("name"), nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "New Preset");
    // The name field shows plain text, with no password character.
    EXPECT_FALSE (dialog->getTextEditor ("name")->getPasswordCharacter() != 0);
    // The dialog has two buttons: Save and Cancel.
    EXPECT_EQ (dialog->getNumButtons(), 2);

    ASSERT_TRUE (clickButton (*dialog, "Save"));
    // These messages let the dialog close and the save complete before the checks.
    pumpMessages (60);
    EXPECT_EQ (countModals(), 0);
    EXPECT_EQ (presets().getCurrentPresetName(), "New Preset");
    EXPECT_TRUE (presets().getUserPresetDirectory().getChildFile ("New Preset.ovn").existsAsFile());

    // Cancel and Escape store nothing.
    const auto count = presets().getNumPresets();
    press ("+");
    findAlert ("Save Orvane Preset")->getTextEditor ("name")->setText ("Cancelled");
    ASSERT_TRUE (clickButton (*findAlert ("Save Orvane Preset"), "Cancel"));
    press ("+");
    findAlert ("Save Orvane Preset")->getTextEditor ("name")->setText ("Escaped");
    // The key is sent through the Component interface, so the alert's own keyPressed override
    // handles Escape as if it were typed.
    static_cast<juce::Component*> (findAlert ("Save Orvane Preset"))->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (60);
    EXPECT_EQ (countModals(), 0);
    EXPECT_EQ (presets().getNumPresets(), count);
}

TEST_F (EditorCommands, BadPresetNamesAreReportedAndLoseNothing)
{
    juce::String error;
    // Keeper exists before any case runs, so each case can check that a save, failed or not,
    // removed nothing.
    ASSERT_TRUE (presets().saveUserPreset ("Keeper", error));
    pumpMessages();

    struct Case
    {
        juce::String typed;
        juce::String warning; // empty: the save succeeds
    };
    // Names that reduce to nothing (empty, blank, only slashes, "..") must warn "Preset name is
    // empty". The rest must save under a cleaned name of at most 64 characters, with no slash or
    // backslash and no character below 32. For example, 300 "n"s must come out 64 or shorter.
    const Case cases[] = {
        { "", "Preset name is empty" },
        { "   \t ", "Preset name is empty" },
        { "///", "Preset name is empty" },
        { "..", "Preset name is empty" },
        { "a/b\\c:d", {} },
        { juce::String::repeatedString ("n", 300), {} },
        { juce::String ("tab\there") + juce::String::charToString (1) + "bell" + juce::String::charToString (7), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed.quoted());
        const auto namesBefore = presets().getPresetNames();
        const auto indexBefore = presets().getCurrentPresetIndex();

        press ("+");
        auto* dialog = findAlert ("Save Orvane Preset");
        ASSERT_NE (dialog, nullptr);
        // The text is set without sending a change notification.
        dialog->getTextEditor ("name")->setText (c.typed, false);
        ASSERT_TRUE (clickButton (*dialog, "Save"));
        pumpMessages (60);

        // On a warning, the list of names and the current index must be exactly as before.
        if (c.warning.isNotEmpty())
        {
            expectWarning ("Save Preset", c.warning);
            EXPECT_EQ (presets().getPresetNames(), namesBefore);
            EXPECT_EQ (presets().getCurrentPresetIndex(), indexBefore);
        }
        else
        {
            EXPECT_EQ (countModals(), 0);
            const auto name = presets().getCurrentPresetName();
            EXPECT_LE (name.length(), 64);
            EXPECT_FALSE (name.containsAnyOf ("/\\"));
            for (auto character : name)
                EXPECT_GE (static_cast<int> (character), 32) << name;
        }

        EXPECT_TRUE (presets().getPresetNames().contains ("Keeper"));
    }

    // Still usable.
    press ("+");
    ASSERT_TRUE (clickButton (*findAlert ("Save Orvane Preset"), "Save"));
    EXPECT_EQ (presets().getCurrentPresetName(), "New Preset");
}

TEST_F (EditorCommands, ImportAndExportThroughTheChooser)
{
    juce::String error;
    // Preset 3's values are the ones every export below must carry.
    ASSERT_TRUE (presets().loadPreset (3, error));
    pumpMessages();
    const auto exported = parameterValues();

    // Export offers Tarn.ovn in the documents folder.
    press ("OUT");
    auto* dialog = findModal ("Export Orvane Preset");
    ASSERT_NE (dialog, nullptr);
    // The export chooser starts on Tarn.ovn in the user's documents folder, in save mode.
    EXPECT_EQ (findBrowser (*dialog)->getSelectedFile (0),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Tarn.ovn"));
    EXPECT_TRUE (findBrowser (*dialog)->isSaveMode());
    // "plain" has no extension, so the export must land in plain.ovn.
    completeChooser ("Export Orvane Preset", folder.getChildFile ("plain"));
    EXPECT_EQ (countModals(), 0);
    EXPECT_TRUE (folder.getChildFile ("plain.ovn").existsAsFile());

    // "other.txt" is written as other.ovn. "upper.OVN" keeps its upper-case extension.
    const std::pair<const char*, const char*> names[] = { { "other.txt", "other.ovn" }, { "upper.OVN", "upper.OVN" } };
    for (const auto& [chosen, written] : names)
    {
        press ("OUT");
        completeChooser ("Export Orvane Preset", folder.getChildFile (chosen));
        EXPECT_TRUE (folder.getChildFile (written).existsAsFile()) << written;
        // When the name changed, nothing may be written under the chosen name. For example,
        // other.txt must not exist next to other.ovn.
        EXPECT_FALSE (folder.getChildFile (chosen).getFileName() != written && folder.getChildFile (chosen).exists());
    }

    // Import brings the exported preset back.
    ASSERT_TRUE (presets().loadPreset (0, error));
    pumpMessages();
    const auto loaded = parameterValues();
    press ("IN");
    auto* importDialog = findModal ("Import Orvane Preset");
    ASSERT_NE (importDialog, nullptr);
    EXPECT_FALSE (findBrowser (*importDialog)->isSaveMode());
    // other.ovn was exported from preset 3, so after import the values must match the snapshot
    // taken then.
    completeChooser ("Import Orvane Preset", folder.getChildFile ("other.ovn"));
    EXPECT_EQ (countModals(), 0);
    EXPECT_EQ (parameterValues(), exported);
    EXPECT_NE (parameterValues(), loaded);

    // Cancelling does nothing.
    const auto index = presets().getCurrentPresetIndex();
    press ("IN");
    cancelChooser ("Import Orvane Preset");
    press ("OUT");
    cancelChooser ("Export Orvane Preset");
    EXPECT_EQ (countModals(), 0);
    EXPECT_EQ (presets().getCurrentPresetIndex(), index);
}

TEST_F (EditorCommands, BadImportsAreReportedAndChangeNothing)
{
    juce::String error;
    // A real export supplies valid bytes. Half of them makes a truncated file below.
    ASSERT_TRUE (presets().exportPreset (folder.getChildFile ("good.ovn"), error));
    const auto good = folder.getChildFile ("good.ovn");
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));

    const auto writeBytes = [&] (const char* name, const void* data, size_t size) {
        auto file = folder.getChildFile (name);
        file.replaceWithData (data, size);
        return file;
    };
    const char text[] = "These are my notes, not a preset.";
    const juce::File files[] = {
        writeBytes ("notes.ovn", text, sizeof (text) - 1),
        writeBytes ("broken.ovn", goodBytes.getData(), goodBytes.getSize() / 2),
        folder.getChildFile ("empty.ovn"),
        writeBytes ("json.ovn", "{\"schemaVersion\":1}", 19),
    };

    ASSERT_TRUE (folder.getChildFile ("empty.ovn").create());
    ASSERT_TRUE (presets().loadPreset (2, error));
    pumpMessages();
    // outputTrim is watched so that any value a failed import applied part-way would show.
    const auto trim = parameterValue ("outputTrim");

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::String expected;
        // The direct call supplies the expected message. Index and trim are checked only after the
        // chooser import too, so both paths must leave them unchanged.
        ASSERT_FALSE (presets().importPreset (file, expected));
        EXPECT_TRUE (expected.isNotEmpty());

        press ("IN");
        completeChooser ("Import Orvane Preset", file);
        expectWarning ("Import Preset", expected);
        EXPECT_EQ (presets().getCurrentPresetIndex(), 2);
        EXPECT_EQ (parameterValue ("outputTrim"), trim);
    }

    // The good file must import through the chooser with no warning or other modal left.
    press ("IN");
    completeChooser ("Import Orvane Preset", good);
    EXPECT_EQ (countModals(), 0);
}

TEST_F (EditorCommands, ExportAsksBeforeReplacingAFileTheExtensionLeadsTo)
{
    const auto taken = folder.getChildFile ("taken.ovn");
    ASSERT_TRUE (taken.replaceWithText ("keep me"));

    press ("OUT");
    // "taken.txt" becomes taken.ovn, which exists, so a question appears before anything is
    // written. Cancel must keep the old text.
    completeChooser ("Export Orvane Preset", folder.getChildFile ("taken.txt"));
    auto* question = findAlert ("Export Preset");
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (alertMessage (*question), "taken.ovn already exists. Do you want to replace it?");
    ASSERT_TRUE (clickButton (*question, "Cancel"));
    pumpMessages (40);
    EXPECT_EQ (countModals(), 0);
    EXPECT_EQ (taken.loadFileAsString(), "keep me");

    press ("OUT");
    completeChooser ("Export Orvane Preset", folder.getChildFile ("taken.txt"));
    // Replace overwrites taken.ovn. Importing it then shows that a complete preset was written.
    ASSERT_TRUE (clickButton (*findAlert ("Export Preset"), "Replace"));
    pumpMessages (40);
    EXPECT_EQ (countModals(), 0);
    EXPECT_NE (taken.loadFileAsString(), "keep me");
    juce::String error;
    EXPECT_TRUE (presets().importPreset (taken, error)) << error;
}

TEST_F (EditorCommands, ExportToAPlaceThatCannotBeWrittenIsReported)
{
    // Two unwritable targets are set up: a path below a plain file, and a .ovn name that is taken
    // by a folder.
    ASSERT_TRUE (folder.getChildFile ("afile").replaceWithText ("x"));
    ASSERT_TRUE (folder.getChildFile ("taken-by-folder.ovn").createDirectory());

    // Below a plain file.
    const auto belowFile = folder.getChildFile ("afile").getChildFile ("x.ovn");
    juce::String expected;
    // A direct export of the same target gives the message the warning must show.
    ASSERT_FALSE (presets().exportPreset (belowFile, expected));
    press ("OUT");
    auto* dialog = findModal ("Export Orvane Preset");
    ASSERT_NE (dialog, nullptr);
    // The path below a plain file is typed relative to folder and saved with the dialog's own Save
    // button.
    findBrowser (*dialog)->setRoot (folder);
    findBrowser (*dialog)->setFileName ("afile/x.ovn");
    ASSERT_TRUE (clickButton (*dialog, "Save"));
    expectWarning ("Export Preset", expected);

    // Onto a folder: the question comes first, then the failure.
    ASSERT_FALSE (presets().exportPreset (folder.getChildFile ("taken-by-folder.ovn"), expected));
    press ("OUT");
    completeChooser ("Export Orvane Preset", folder.getChildFile ("taken-by-folder"));
    ASSERT_TRUE (clickButton (*findAlert ("Export Preset"), "Replace"));
    expectWarning ("Export Preset", expected);
    EXPECT_TRUE (folder.getChildFile ("taken-by-folder.ovn").isDirectory());

    // A normal export afterwards shows that the failures left the command usable.
    press ("OUT");
    completeChooser ("Export Orvane Preset", folder.getChildFile ("fine.ovn"));
    EXPECT_TRUE (folder.getChildFile ("fine.ovn").existsAsFile());
}

// These are the rows the privacy menu must have. Items 1 to 5 carry a tick matching their flag.
// Item 6 opens the diagnostics folder and is never ticked.
std::vector<MenuRow> privacyRows (const PrivacyFlags& f)
{
    return {
        { MenuRow::header, 0, "Orvane Product Platform", false },
        { MenuRow::item, 1, "Local Orvane Hub communication", f.localHubCommunication },
        { MenuRow::item, 2, "Product discovery in Orvane Hub", f.productDiscovery },
        { MenuRow::item, 3, "Product announcements", f.announcements },
        { MenuRow::item, 4, "Share crash reports with Orvane Hub", f.shareCrashReports },
        { MenuRow::item, 5, "Anonymous product telemetry", f.anonymousTelemetry },
        { MenuRow::separator, 0, {}, false },
        { MenuRow::item, 6, "Open diagnostics folder", false },
    };
}

// id must be 1 to 5, in the same order as privacyRows: 1 is localHubCommunication and 5 is
// anonymousTelemetry.
bool& flagOf (PrivacyFlags& flags, int id)
{
    bool* all[] = { &flags.localHubCommunication, &flags.productDiscovery, &flags.announcements,
                    &flags.shareCrashReports, &flags.anonymousTelemetry };
    return *all[id - 1];
}

// For each item, the built menu must show the current ticks. Choosing the item must flip only that
// flag and write the settings file, and the rebuilt menu must show the new tick.
TEST_F (EditorCommands, PrivacyMenuItemByItem)
{
    for (int id = 1; id <= 5; ++id)
    {
        SCOPED_TRACE (id);
        auto flags = privacy().getFlags();
        EXPECT_EQ (rowsOf (editor().createPrivacyMenu()), privacyRows (flags));

        auto* menu = openMenu ("P");
        ASSERT_NE (menu, nullptr);
        // The popup must be drawn with the header's look and feel, not the default one.
        EXPECT_EQ (&menu->getLookAndFeel(), static_cast<juce::LookAndFeel*> (&editor().getHeader().getHeaderLookAndFeel()));
        ASSERT_TRUE (chooseMenuItem (id));
        pumpMessages (60);
        // After the choice the menu window must be gone.
        EXPECT_EQ (findMenuWindow(), nullptr);

        flagOf (flags, id) = ! flagOf (flags, id);
        EXPECT_EQ (privacy().getFlags(), flags);
        EXPECT_TRUE (privacy().getSettingsFile().loadFileAsString().isNotEmpty());
        EXPECT_EQ (rowsOf (editor().createPrivacyMenu()), privacyRows (flags));
    }

    // Dismissing the menu changes nothing.
    const auto flags = privacy().getFlags();
    ASSERT_NE (openMenu ("P"), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (60);
    EXPECT_EQ (privacy().getFlags(), flags);
    EXPECT_EQ (countModals(), 0);

    // The privacy flags are read again when the result arrives.
    ASSERT_NE (openMenu ("P"), nullptr);
    auto changed = flags;
    changed.announcements = ! changed.announcements;
    privacy().setFlags (changed);
    ASSERT_TRUE (chooseMenuItem (1));
    pumpMessages (60);
    changed.localHubCommunication = ! changed.localHubCommunication;
    EXPECT_EQ (privacy().getFlags(), changed);
}

// PathOverride restores PATH when its scope ends, including when an ASSERT leaves the scope early.
class PathOverride
{
public:
    explicit PathOverride (const juce::String& path) : previous (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        ::setenv ("PATH", path.toRawUTF8(), 1);
    }
    ~PathOverride() { ::setenv ("PATH", previous.toRawUTF8(), 1); }

private:
    juce::String previous;
};

TEST_F (EditorCommands, OpenDiagnosticsFolderRunsTheOpenerOrSaysThereIsNone)
{
    const auto bin = folder.getChildFile ("bin");
    const auto record = folder.getChildFile ("opened.txt");
    ASSERT_TRUE (bin.createDirectory());
    // This script records how many arguments it got and the first one, written to a .part file and
    // moved into place, so the record appears whole.
    ASSERT_TRUE (bin.getChildFile ("xdg-open").replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record.getFullPathName() + ".part' && /bin/mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (bin.getChildFile ("xdg-open").setExecutePermission (true));
    const auto diagnostics = stage->processor().getSessionLog().getDiagnosticsDirectory();

    {
        // With PATH holding only bin, the xdg-open script there is the opener the editor must
        // find.
        PathOverride path (bin.getFullPathName());
        ASSERT_NE (openMenu ("P"), nullptr);
        ASSERT_TRUE (chooseMenuItem (6));
        // xdg-open is another process: waited for, with a generous deadline.
        tarn::test::runMessageLoopUntil ([&] { return record.existsAsFile(); });
        juce::StringArray lines;
        // trimEnd drops the final newline, so the lines must be exactly "1" and the diagnostics
        // path: one argument, the folder itself.
        lines.addLines (record.loadFileAsString().trimEnd());
        EXPECT_EQ (lines, (juce::StringArray { "1", diagnostics.getFullPathName() }));
        EXPECT_EQ (countModals(), 0);
    }
    {
        // empty-bin is never created, so PATH leads to no opener, and the warning must name the
        // diagnostics folder.
        PathOverride path (folder.getChildFile ("empty-bin").getFullPathName());
        ASSERT_NE (openMenu ("P"), nullptr);
        ASSERT_TRUE (chooseMenuItem (6));
        pumpMessages (60);
        expectWarning ("Open diagnostics folder",
                       "No program to open folders was found (xdg-open). The folder is:\n" + diagnostics.getFullPathName());
    }
}

// These are the expected "..." menu rows for a given finish. Only the current finish among ids 10
// to 12 is ticked. chooseMenuItem counts items only, so positions are: finishes 1 to 3, artwork 4
// to 9, import 10, export 11, privacy 12.
std::vector<MenuRow> moreRows (int finish)
{
    return {
        { MenuRow::header, 0, "Tarn finish", false },
        { MenuRow::item, 10, "Moss enamel", finish == 0 },
        { MenuRow::item, 11, "Oxide green", finish == 1 },
        { MenuRow::item, 12, "Warm graphite", finish == 2 },
        { MenuRow::separator, 0, {}, false },
        { MenuRow::header, 0, "Hardware artwork", false },
        { MenuRow::item, 20, "Load chassis artwork...", false },
        { MenuRow::item, 21, "Load main knob strip...", false },
        { MenuRow::item, 22, "Load secondary knob strip...", false },
        { MenuRow::item, 23, "Restore built-in artwork", false },
        { MenuRow::item, 24, "Load appearance pack...", false },
        { MenuRow::item, 25, "Export appearance pack...", false },
        { MenuRow::separator, 0, {}, false },
        { MenuRow::header, 0, "Orvane DSP", false },
        { MenuRow::item, 1, "Import .ovn preset", false },
        { MenuRow::item, 2, "Export .ovn preset", false },
        { MenuRow::separator, 0, {}, false },
        { MenuRow::item, 3, "Privacy and diagnostics", false },
    };
}

TEST_F (EditorCommands, MoreMenuItemByItem)
{
    EXPECT_EQ (rowsOf (editor().createMoreMenu()), moreRows (0));

    // Finishes: positions 1 to 3.
    for (int finish : { 1, 2, 0, 0 })
    {
        auto* menu = openMenu ("...");
        ASSERT_NE (menu, nullptr);
        EXPECT_EQ (&menu->getLookAndFeel(), static_cast<juce::LookAndFeel*> (&editor().getHeader().getHeaderLookAndFeel()));
        ASSERT_TRUE (chooseMenuItem (finish + 1));
        pumpMessages (60);
        EXPECT_EQ (editor().getFinish(), finish);
        EXPECT_EQ (rowsOf (editor().createMoreMenu()), moreRows (finish));
        // The slider thumb colour must follow the finish. The array is indexed by finish number.
        EXPECT_EQ (editor().getLookAndFeel().findColour (juce::Slider::thumbColourId),
                   juce::Colour (std::array<juce::uint32, 3> { 0xffe87868, 0xffd3a35d, 0xff83a9a0 }[static_cast<size_t> (finish)]));
    }

    // Artwork and appearance packs (positions 4 to 9): their choosers, and the restore at once.
    const std::pair<int, const char*> artworkItems[] = {
        { 4, "Choose Tarn chassis artwork" },
        { 5, "Choose Tarn main knob strip" },
        { 6, "Choose Tarn secondary knob strip" },
        { 7, nullptr },
        { 8, "Load Tarn appearance pack" },
        { 9, "Export Tarn appearance pack" },
    };
    for (const auto& [position, chooserTitle] : artworkItems)
    {
        ASSERT_NE (openMenu ("..."), nullptr);
        ASSERT_TRUE (chooseMenuItem (position));
        pumpMessages (60);
        if (chooserTitle == nullptr)
        {
            EXPECT_EQ (countModals(), 0) << position;
            continue;
        }
        auto* dialog = findModal (chooserTitle);
        ASSERT_NE (dialog, nullptr) << chooserTitle;
        EXPECT_EQ (findBrowser (*dialog)->isSaveMode(), position == 9) << chooserTitle;
        cancelChooser (chooserTitle);
        EXPECT_EQ (countModals(), 0) << position;
    }

    // Import, export: their choosers.
    ASSERT_NE (openMenu ("..."), nullptr);
    ASSERT_TRUE (chooseMenuItem (10));
    pumpMessages (60);
    EXPECT_NE (findModal ("Import Orvane Preset"), nullptr);
    cancelChooser ("Import Orvane Preset");

    ASSERT_NE (openMenu ("..."), nullptr);
    ASSERT_TRUE (chooseMenuItem (11));
    pumpMessages (60);
    EXPECT_NE (findModal ("Export Orvane Preset"), nullptr);
    cancelChooser ("Export Orvane Preset");

    // "Privacy and diagnostics" opens the privacy menu at the same anchor.
    const juce::Component::SafePointer<juce::Component> moreMenu (openMenu ("..."));
    ASSERT_NE (moreMenu, nullptr);
    ASSERT_TRUE (chooseMenuItem (12));
    // The chosen menu goes first (it stays on screen until then), then the privacy menu opens.
    juce::Component* privacyMenu = nullptr;
    // The condition stores the new menu window only after the old one has gone, so privacyMenu
    // cannot be the "..." menu.
    tarn::test::runMessageLoopUntil ([&] { return moreMenu == nullptr && (privacyMenu = findMenuWindow()) != nullptr; });
    ASSERT_NE (privacyMenu, nullptr);
    const auto flags = privacy().getFlags();
    // Position 3 in the privacy menu is "Product announcements", so its flag must flip.
    ASSERT_TRUE (chooseMenuItem (3));
    pumpMessages (60);
    EXPECT_NE (privacy().getFlags().announcements, flags.announcements);
    EXPECT_EQ (countModals(), 0);
}

// Opening the export chooser while the import chooser is up must replace it. Exactly one modal
// remains, and that one completes the export.
TEST_F (EditorCommands, OnlyOneChooserAtATime)
{
    press ("IN");
    ASSERT_NE (findModal ("Import Orvane Preset"), nullptr);
    press ("OUT");
    pumpMessages (60);
    EXPECT_EQ (findModal ("Import Orvane Preset"), nullptr);
    EXPECT_NE (findModal ("Export Orvane Preset"), nullptr);
    EXPECT_EQ (countModals(), 1);
    completeChooser ("Export Orvane Preset", folder.getChildFile ("one.ovn"));
    EXPECT_TRUE (folder.getChildFile ("one.ovn").existsAsFile());
}

// Each menu drops from its own button, also where both buttons are shown; "Privacy and
// diagnostics" chosen in the "..." menu opens the privacy menu where the "..." menu was.
TEST_F (EditorCommands, EachMenuOpensUnderItsOwnButton)
{
    // The menu's left edge must line up with the button's. Its top may sit at most one pixel above
    // the button's bottom.
    const auto expectUnder = [this] (juce::Component* menu, const juce::String& buttonText) {
        ASSERT_NE (menu, nullptr) << buttonText;
        const auto button = tarn::test::findTextButton (header(), buttonText)->getScreenBounds();
        EXPECT_EQ (menu->getScreenX(), button.getX()) << buttonText;
        EXPECT_GE (menu->getScreenY(), button.getBottom() - 1) << buttonText;
    };
    const auto closeMenus = [] {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (60);
        EXPECT_EQ (findMenuWindow(), nullptr);
    };

    for (const int width : { 1000, 800 })
    {
        SCOPED_TRACE (width);
        editor().setSize (width, 600);
        pumpMessages (30);
        const auto privacyShown = tarn::test::findTextButton (header(), "P")->isShowing();
        // At 1000 wide the "P" button is expected to show; at 800 it is hidden. The "..." route to
        // the privacy menu is checked at both widths.
        EXPECT_EQ (privacyShown, width >= 930);

        if (privacyShown)
        {
            expectUnder (openMenu ("P"), "P");
            closeMenus();
        }

        const juce::Component::SafePointer<juce::Component> moreMenu (openMenu ("..."));
        expectUnder (moreMenu, "...");
        ASSERT_TRUE (chooseMenuItem (12));
        juce::Component* privacyMenu = nullptr;
        tarn::test::runMessageLoopUntil ([&] { return moreMenu == nullptr && (privacyMenu = findMenuWindow()) != nullptr; });
        // The privacy menu reached from "..." must open under the "..." button, even where "P" is
        // also shown.
        expectUnder (privacyMenu, "...");
        closeMenus();
    }
}

// Two instances' editors in one host process: closing one leaves the other's menu open and working.
TEST_F (EditorCommands, ClosingAnotherEditorLeavesThisEditorsMenuOpen)
{
    // A second processor with its own module and editor factory. It is prepared before its editor
    // is created, as the stage's processor is.
    auto other = std::make_unique<orvane::dsp::OrvanePluginProcessor> (std::make_unique<orvane::dsp::products::tarn::TarnModule>(),
                                                                       orvane::dsp::OrvanePluginEditor::create);
    other->prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> otherEditor (other->createEditorIfNeeded());
    ASSERT_NE (otherEditor, nullptr);
    // The second editor gets its own titled desktop window next to the stage's.
    otherEditor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    otherEditor->setVisible (true);
    otherEditor->setSize (1000, 600);
    pumpMessages (40);

    // A menu of each editor is open.
    auto* otherMore = tarn::test::findTextButton (*otherEditor, "...");
    ASSERT_NE (otherMore, nullptr);
    stage->focus();
    // Called directly, as openMenu does, so the menu is open before any focus timer can close it.
    otherMore->onClick();
    juce::Component::SafePointer<juce::Component> otherMenu (findMenuWindow());
    ASSERT_NE (otherMenu.getComponent(), nullptr);
    juce::Component::SafePointer<juce::Component> ownMenu (openMenu ("P"));
    ASSERT_NE (ownMenu.getComponent(), nullptr);
    ASSERT_NE (ownMenu.getComponent(), otherMenu.getComponent());

    // The other editor closes with its menu; this editor's menu stays and still works.
    otherEditor.reset();
    // The closed editor's menu must be deleted or at least hidden.
    EXPECT_TRUE (otherMenu == nullptr || ! otherMenu->isVisible());
    ASSERT_NE (ownMenu.getComponent(), nullptr);
    EXPECT_TRUE (ownMenu->isVisible());
    // The only menu window left must be this editor's.
    EXPECT_EQ (findMenuWindow(), ownMenu.getComponent());

    const auto flags = privacy().getFlags();
    // Position 3 is announcements, so this editor's menu must still deliver its result.
    ASSERT_TRUE (chooseMenuItem (3));
    pumpMessages (60);
    EXPECT_NE (privacy().getFlags().announcements, flags.announcements);
    EXPECT_EQ (countModals(), 0);

    // The processor's resources are released before it is destroyed, matching the prepareToPlay
    // above.
    other->releaseResources();
    other.reset();
    pumpMessages (20);
}

TEST (EditorCommandsPlainTheme, MoreMenuHoldsOnlyThePresetSection)
{
    // With the plain theme, the "..." menu has no finish or artwork sections, only the preset and
    // privacy rows.
    EditorStage stage (tarn::test::makePlainThemeModule());
    const std::vector<MenuRow> expected {
        { MenuRow::header, 0, "Orvane DSP", false },
        { MenuRow::item, 1, "Import .ovn preset", false },
        { MenuRow::item, 2, "Export .ovn preset", false },
        { MenuRow::separator, 0, {}, false },
        { MenuRow::item, 3, "Privacy and diagnostics", false },
    };
    EXPECT_EQ (rowsOf (stage.editor().createMoreMenu()), expected);
}

// Every result that arrives after the editor closed does nothing, and a new editor works.
class LateResults : public EditorCommands
{
protected:
    // Closing the stage's editor and running messages lets any pending result arrive while no
    // editor exists.
    void closeEditor()
    {
        stage->close();
        pumpMessages (100);
    }

    // Reopening at full width and pressing ">" must give a valid preset index, so a new editor
    // works after the late results.
    void expectUsableAgain()
    {
        stage->open();
        editor().setSize (1000, 600);
        pumpMessages (30);
        press (">");
        EXPECT_NE (presets().getCurrentPresetIndex(), -1);
    }
};

TEST_F (LateResults, MenuChosenJustBeforeClosing)
{
    const auto flags = privacy().getFlags();
    ASSERT_NE (openMenu ("P"), nullptr);
    // The choice is made but not yet delivered, so after the close the flags must be as before.
    ASSERT_TRUE (chooseMenuItem (1)); // the result is on its way
    closeEditor();
    EXPECT_EQ (privacy().getFlags(), flags);

    stage->open();
    editor().setSize (1000, 600);
    ASSERT_NE (openMenu ("..."), nullptr);
    // Closing with the "..." menu open must remove that menu window as well.
    closeEditor(); // the menu goes with it
    EXPECT_EQ (findMenuWindow(), nullptr);
    EXPECT_EQ (privacy().getFlags(), flags);
    expectUsableAgain();
}

TEST_F (LateResults, SaveDialogConfirmedAfterClosing)
{
    const auto count = presets().getNumPresets();
    press ("+");
    auto* dialog = findAlert ("Save Orvane Preset");
    ASSERT_NE (dialog, nullptr);
    // The SafePointer shows whether the save dialog outlived the editor. Clicking Save on it
    // afterwards must store no preset.
    juce::Component::SafePointer<juce::AlertWindow> open (dialog);
    closeEditor();
    ASSERT_NE (open.getComponent(), nullptr);
    ASSERT_TRUE (clickButton (*open, "Save"));
    pumpMessages (60);
    EXPECT_EQ (presets().getNumPresets(), count);
    EXPECT_EQ (countModals(), 0);
    expectUsableAgain();
}

TEST_F (LateResults, ChooserOpenWhenClosing)
{
    juce::String error;
    ASSERT_TRUE (presets().exportPreset (folder.getChildFile ("good.ovn"), error));
    ASSERT_TRUE (presets().loadPreset (0, error));
    press ("IN");
    ASSERT_NE (findModal ("Import Orvane Preset"), nullptr);
    closeEditor();
    // Closing the editor must also remove its chooser, and no import happens.
    EXPECT_EQ (findModal ("Import Orvane Preset"), nullptr);
    EXPECT_EQ (countModals(), 0);
    EXPECT_EQ (presets().getCurrentPresetIndex(), 0);
    expectUsableAgain();
}

TEST_F (LateResults, OverwriteQuestionAnsweredAfterClosing)
{
    const auto taken = folder.getChildFile ("taken.ovn");
    ASSERT_TRUE (taken.replaceWithText ("keep me"));
    press ("OUT");
    // "taken" becomes taken.ovn, which exists, so the Replace question is up when the editor
    // closes. Replace afterwards must leave the file untouched.
    completeChooser ("Export Orvane Preset", folder.getChildFile ("taken"));
    juce::Component::SafePointer<juce::AlertWindow> question (findAlert ("Export Preset"));
    ASSERT_NE (question.getComponent(), nullptr);
    closeEditor();
    ASSERT_NE (question.getComponent(), nullptr);
    ASSERT_TRUE (clickButton (*question, "Replace"));
    pumpMessages (60);
    EXPECT_EQ (taken.loadFileAsString(), "keep me");
    expectUsableAgain();
}

// The editor holds its menus by their own windows: closing it closes the menu it opened, and a
// component another part of the host made modal over that menu stays as it is.
TEST_F (LateResults, ClosingDismissesTheEditorsOwnMenuWindowOnly)
{
    juce::Component::SafePointer<juce::Component> menu (openMenu ("P"));
    ASSERT_NE (menu.getComponent(), nullptr);

    // HostDialog is a modal component the editor did not create. It swallows every key and counts
    // Escape presses, so the test can see the editor's close sent it none.
    struct HostDialog : juce::Component
    {
        bool keyPressed (const juce::KeyPress& key) override
        {
            escapes += key == juce::KeyPress::escapeKey ? 1 : 0;
            return true;
        }
        int escapes = 0;
    } dialog;
    dialog.setSize (200, 100);
    dialog.addToDesktop (0);
    dialog.setVisible (true);
    // false keeps the dialog from taking keyboard focus while it is made modal.
    dialog.enterModalState (false);
    ASSERT_TRUE (dialog.isCurrentlyModal());

    closeEditor();
    EXPECT_TRUE (menu == nullptr || ! menu->isVisible());
    EXPECT_EQ (findMenuWindow(), nullptr);
    // The host's dialog must still be modal and must have received no Escape.
    EXPECT_TRUE (dialog.isCurrentlyModal());
    EXPECT_EQ (dialog.escapes, 0);

    // Once the dialog leaves its modal state, no modal component may remain.
    dialog.exitModalState (0);
    pumpMessages (30);
    EXPECT_EQ (countModals(), 0);
    expectUsableAgain();
}

} // namespace
