// The artwork commands of the "..." menu through a real editor and JUCE's own file choosers:
// what each stores in the settings file, what a new editor (and a new process) shows from it,
// refused files with their messages, appearance packs loaded and exported, and stored artwork
// that no longer loads.
#include "EditorSettingsFile.h"
#include "EditorStage.h"
#include "SettingsTestSupport.h"
#include "SharedImageCache.h"
#include "ThemeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tarn::test;
using orvane::dsp::OrvanePluginEditor;

namespace
{

// Solid colours make each image easy to recognise: the middle pixel alone tells which file the
// workspace shows, and the pack colours differ from the single-file ones, so pack art and
// single-file art can't be mistaken for each other.
const juce::Colour chassisRed (0xffc02020), mainGreen (0xff20c020), smallBlue (0xff2020c0);
const juce::Colour packChassis (0xff806040), packMain (0xff408060), packSmall (0xff604080);

// Indexed by slot (0 chassis, 1 main strip, 2 small strip), in the same order as chooserTitles and
// as the offsets from OrvanePluginEditor::moreChassisArtwork used by chooseArtwork.
constexpr const char* artworkKeys[] = { "panelArtPath", "mainKnobPath", "smallKnobPath" };
constexpr const char* chooserTitles[] = { "Choose Tarn chassis artwork", "Choose Tarn main knob strip", "Choose Tarn secondary knob strip" };

// Returns false if the folder or the file can't be written, so callers can assert on it; the
// written image is opaque RGB filled with one colour.
bool writeSolidPng (const juce::File& file, int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, width, height, false);
    image.clear (image.getBounds(), colour);
    const auto bytes = encodePng (image);
    // The parent folder is created first so writePack can write straight into a new "-assets"
    // folder; createDirectory also succeeds when the folder already exists.
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (bytes.data(), bytes.size());
}

// The colour at the middle of an image, or transparent for an invalid one.
juce::Colour middleColour (const juce::Image& image)
{
    // A default juce::Colour is transparent black, so a missing image never equals any of the
    // opaque test colours.
    return image.isValid() ? image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2) : juce::Colour();
}

class EditorArtwork : public EditorSettings
{
protected:
    void SetUp() override
    {
        EditorSettings::SetUp();
        // The folder is wiped before it is created, so files left by an earlier run can't satisfy
        // a test.
        folder = juce::File (settingsHomePath().string()).getChildFile ("artwork");
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());

        chassis = folder.getChildFile ("chassis.png");
        mainStrip = folder.getChildFile ("main strip.png");
        smallStrip = folder.getChildFile ("small.png");
        ASSERT_TRUE (writeSolidPng (chassis, 500, 300, chassisRed));
        // The strips are sized exactly to what the refusal messages below require: 65 and 145
        // frames of 256 pixels, giving 16640 × 256 and 37120 × 256.
        ASSERT_TRUE (writeSolidPng (mainStrip, 16640, 256, mainGreen));
        ASSERT_TRUE (writeSolidPng (smallStrip, 37120, 256, smallBlue));
    }

    void TearDown() override
    {
        // The base tear-down runs before the folder is deleted.
        EditorSettings::TearDown();
        folder.deleteRecursively();
    }

    orvane::dsp::OrvaneWorkspaceComponent& workspace() { return stage->editor().getWorkspace(); }

    // Picks the "..." menu item and answers its chooser with the file.
    void choose (int itemId, const juce::String& chooserTitle, const juce::File& file)
    {
        // The stage gets the focus before the menu command is handled, as it would in a window the
        // user is working in.
        stage->focus();
        stage->editor().handleMoreMenuResult (itemId);
        // The pump lets the chooser that the command starts actually open; completeChooser then
        // finds it by its title and answers it with the file.
        pumpMessages (30);
        completeChooser (chooserTitle, file);
    }

    void chooseArtwork (int slot, const juce::File& file)
    {
        // This relies on the three artwork commands having consecutive ids starting at
        // moreChassisArtwork.
        choose (OrvanePluginEditor::moreChassisArtwork + slot, chooserTitles[slot], file);
    }

    // What the workspace shows now: the colours at the middle of the chassis and of both strips.
    struct Shown
    {
        juce::Colour chassis, main, small;
        bool mainBuiltIn, smallBuiltIn;
    };

    Shown shown()
    {
        auto& w = workspace();
        // Because every test file is one solid colour, the middle pixel is enough to identify the
        // chassis and both strips.
        return { middleColour (w.getPanelArt()), middleColour (w.getMainDialLookAndFeel()->getStrip()),
                 middleColour (w.getSmallDialLookAndFeel().getSharedStrip()), w.getMainDialLookAndFeel()->isStripBuiltIn(),
                 w.getSmallDialLookAndFeel().isSmallStripBuiltIn() };
    }

    void expectUserArt (juce::Colour expectedChassis, juce::Colour expectedMain, juce::Colour expectedSmall)
    {
        const auto now = shown();
        EXPECT_EQ (now.chassis, expectedChassis);
        EXPECT_EQ (now.main, expectedMain);
        EXPECT_EQ (now.small, expectedSmall);
        EXPECT_FALSE (now.mainBuiltIn);
        EXPECT_FALSE (now.smallBuiltIn);
    }

    void expectBuiltInArt()
    {
        // Pixel-data pointers are compared, not colours, so this passes only when the workspace
        // holds the very image the cache decodes from the theme, not just one that looks the same.
        const auto builtInChassis = orvane::dsp::ui::SharedImageCache::decode (stage->processor().getEditorTheme().panelImage);
        EXPECT_EQ (workspace().getPanelArt().getPixelData(), builtInChassis.getPixelData());
        EXPECT_TRUE (shown().mainBuiltIn);
        EXPECT_TRUE (shown().smallBuiltIn);
    }

    // A pack as a user's tool would write it: the manifest and its assets folder.
    juce::File writePack (const juce::String& stem, const juce::String& finishMember)
    {
        const auto assets = folder.getChildFile (stem + "-assets");
        EXPECT_TRUE (writeSolidPng (assets.getChildFile ("tarn-panel.png"), 1000, 600, packChassis));
        EXPECT_TRUE (writeSolidPng (assets.getChildFile ("tarn-main-knob.png"), 16640, 256, packMain));
        EXPECT_TRUE (writeSolidPng (assets.getChildFile ("tarn-small-knob.png"), 37120, 256, packSmall));
        const auto manifest = folder.getChildFile (stem + ".json");
        const auto a = stem + "-assets/";
        // The asset paths are relative to the manifest's folder; finishMember goes in as raw text,
        // so callers pass either an empty string or a member with a leading comma.
        EXPECT_TRUE (manifest.replaceWithText ("{\"format\":\"orvane.tarn.appearance.v1\"" + finishMember + ",\"panel\":\"" + a
                                               + "tarn-panel.png\",\"mainKnob\":\"" + a + "tarn-main-knob.png\",\"smallKnob\":\"" + a
                                               + "tarn-small-knob.png\"}"));
        return manifest;
    }

    juce::File folder, chassis, mainStrip, smallStrip;
};

TEST_F (EditorArtwork, EachArtworkCommandIsStoredAndShownByANewEditor)
{
    openEditor();
    expectBuiltInArt();

    const juce::File files[] = { chassis, mainStrip, smallStrip };
    for (int slot = 0; slot < 3; ++slot)
    {
        SCOPED_TRACE (artworkKeys[slot]);
        chooseArtwork (slot, files[slot]);
        // No modal left open means the file was accepted without a warning.
        EXPECT_EQ (countModals(), 0);
        EXPECT_EQ (storedValue (artworkKeys[slot]), files[slot].getFullPathName());
        // Single artwork commands write no manifest path; only loading a pack does.
        EXPECT_EQ (storedValue ("manifestPath"), "<missing>");
    }
    expectUserArt (chassisRed, mainGreen, smallBlue);
    EXPECT_EQ (storedValue ("finish"), "<missing>") << "artwork commands leave the finish alone";

    openEditor();
    expectUserArt (chassisRed, mainGreen, smallBlue);

    // A file changed on disk shows its new content at the next opening.
    ASSERT_TRUE (writeSolidPng (chassis, 500, 300, packChassis));
    openEditor();
    EXPECT_EQ (shown().chassis, packChassis);
}

TEST_F (EditorArtwork, RefusedFilesNameTheirRequirementAndChangeNothing)
{
    openEditor();
    chooseArtwork (0, chassis);

    const auto write = [this] (const char* name, int width, int height) {
        const auto file = folder.getChildFile (name);
        EXPECT_TRUE (writeSolidPng (file, width, height, smallBlue));
        return file;
    };
    const auto text = folder.getChildFile ("notes.png");
    ASSERT_TRUE (text.replaceWithText ("not an image"));
    // JPEG bytes under a .png name, so the extension alone can't pass the check.
    const auto jpeg = folder.getChildFile ("photo.png");
    {
        juce::Image image (juce::Image::RGB, 500, 300, true);
        juce::FileOutputStream out (jpeg);
        ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (image, out));
    }

    // Indexed by slot: each slot refuses with its own message, whatever is wrong with the file.
    const juce::String requirements[] = {
        "Choose a readable PNG chassis at a 5:3 aspect ratio. The current artwork remains active.",
        juce::String::fromUTF8 ("Choose a 65-frame 256-pixel square PNG strip (16640 \xc3\x97 256). The current artwork remains active."),
        juce::String::fromUTF8 ("Choose a 145-frame 256-pixel square PNG strip (37120 \xc3\x97 256). The current artwork remains active."),
    };
    // Each entry misses a slot's rule by a little: 16:9 instead of 5:3, a 5:3 chassis that is
    // still refused, text, JPEG, a strip one pixel off, or the other slot's strip.
    const std::pair<int, juce::File> refused[] = {
        { 0, write ("wide.png", 1920, 1080) },
        { 0, write ("tiny.png", 100, 60) },
        { 0, text },
        { 0, jpeg },
        { 1, write ("tall.png", 16640, 257) },
        { 1, smallStrip },
        { 2, write ("short.png", 37120, 255) },
        { 2, mainStrip },
    };

    // After each refusal the state must still be exactly what the one accepted chassis left, so
    // refusals can't build up changes over the loop.
    for (const auto& [slot, file] : refused)
    {
        SCOPED_TRACE (file.getFileName() + " as " + artworkKeys[slot]);
        chooseArtwork (slot, file);
        expectWarning ("Tarn Artwork", requirements[slot]);
        EXPECT_EQ (storedValue ("panelArtPath"), chassis.getFullPathName());
        EXPECT_EQ (storedValue ("mainKnobPath"), "<missing>");
        EXPECT_EQ (storedValue ("smallKnobPath"), "<missing>");
        EXPECT_EQ (shown().chassis, chassisRed);
        EXPECT_TRUE (shown().mainBuiltIn);
        EXPECT_TRUE (shown().smallBuiltIn);
    }
}

TEST_F (EditorArtwork, RestoreBringsTheBuiltInArtworkBackAndKeepsTheFinish)
{
    // Finish 1 is chosen first so the test can show that restoring the artwork leaves the finish
    // alone.
    openEditor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
    chooseArtwork (0, chassis);
    chooseArtwork (1, mainStrip);
    chooseArtwork (2, smallStrip);
    auto other = otherProcessSettings();
    // Another process stores a manifest path to a file that doesn't exist; restoring must remove
    // that key too, not only the keys this editor wrote.
    other->store ("manifestPath", folder.getChildFile ("gone.json").getFullPathName());

    stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreRestoreArtwork);
    EXPECT_EQ (countModals(), 0);
    expectBuiltInArt();
    expectFinish (stage->editor(), 1);
    for (const auto* key : { "manifestPath", "panelArtPath", "mainKnobPath", "smallKnobPath" })
        EXPECT_EQ (storedValue (key), "<missing>") << key;
    EXPECT_EQ (storedValue ("finish"), "1");

    openEditor();
    expectBuiltInArt();
    expectFinish (stage->editor(), 1);
}

TEST_F (EditorArtwork, APackReplacesTheSingleFilesAndLaterFilesGoOverIt)
{
    openEditor();
    chooseArtwork (0, chassis);
    chooseArtwork (2, smallStrip);
    const auto manifest = writePack ("My Pack", ",\"finish\":2,\"note\":\"extra keys are fine\"");

    choose (OrvanePluginEditor::moreLoadAppearancePack, "Load Tarn appearance pack", manifest);
    EXPECT_EQ (countModals(), 0);
    expectUserArt (packChassis, packMain, packSmall);
    expectFinish (stage->editor(), 2);
    EXPECT_EQ (storedValue ("finish"), "2");
    EXPECT_EQ (storedValue ("manifestPath"), manifest.getFullPathName());
    // Loading a pack removes the single-file keys, so the pack alone now describes all three
    // images.
    for (const auto* key : artworkKeys)
        EXPECT_EQ (storedValue (key), "<missing>") << key;

    // A single strip chosen after the pack goes over its part, now and at the next opening.
    chooseArtwork (1, mainStrip);
    // The pack's path stays stored, and the single strip's key is added next to it, so at the next
    // opening the strip goes over the pack's part.
    EXPECT_EQ (storedValue ("manifestPath"), manifest.getFullPathName());
    EXPECT_EQ (storedValue ("mainKnobPath"), mainStrip.getFullPathName());
    expectUserArt (packChassis, mainGreen, packSmall);

    openEditor();
    expectUserArt (packChassis, mainGreen, packSmall);
    expectFinish (stage->editor(), 2);
}

TEST_F (EditorArtwork, AFinishChosenAfterAPackWinsAtTheNextOpening)
{
    openEditor();
    // The pack names finish 5, and the editor ends up showing finish 2.
    choose (OrvanePluginEditor::moreLoadAppearancePack, "Load Tarn appearance pack", writePack ("warm", ",\"finish\":5"));
    expectFinish (stage->editor(), 2);

    stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 0);
    openEditor();
    // Finish 0, chosen after the pack, is what the new editor shows, while the pack's artwork
    // stays.
    expectFinish (stage->editor(), 0);
    expectUserArt (packChassis, packMain, packSmall);

    // Without a finish the pack brings the first one.
    stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
    choose (OrvanePluginEditor::moreLoadAppearancePack, "Load Tarn appearance pack", writePack ("plain", {}));
    expectFinish (stage->editor(), 0);
    EXPECT_EQ (storedValue ("finish"), "0");
}

TEST_F (EditorArtwork, BadPacksAreReportedAndChangeNothing)
{
    openEditor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 1);
    chooseArtwork (0, chassis);
    const auto good = writePack ("good", ",\"finish\":2");

    const auto renamed = folder.getChildFile ("renamed.json");
    ASSERT_TRUE (good.copyFileTo (renamed));
    // The two strips are swapped through x.png, so each strip file now has the other slot's size.
    const auto swapped = writePack ("swapped", {});
    ASSERT_TRUE (folder.getChildFile ("swapped-assets/tarn-main-knob.png").moveFileTo (folder.getChildFile ("swapped-assets/x.png")));
    ASSERT_TRUE (folder.getChildFile ("swapped-assets/tarn-small-knob.png").moveFileTo (folder.getChildFile ("swapped-assets/tarn-main-knob.png")));
    ASSERT_TRUE (folder.getChildFile ("swapped-assets/x.png").moveFileTo (folder.getChildFile ("swapped-assets/tarn-small-knob.png")));
    const auto outside = folder.getChildFile ("outside.json");
    // The ".." leads back into the same folder, so the file exists; this manifest must still be
    // refused.
    ASSERT_TRUE (outside.replaceWithText (good.loadFileAsString().replace ("good-assets/tarn-panel.png", "good-assets/../good-assets/tarn-panel.png")));

    for (const auto& manifest : { renamed, swapped, outside })
    {
        SCOPED_TRACE (manifest.getFileName());
        choose (OrvanePluginEditor::moreLoadAppearancePack, "Load Tarn appearance pack", manifest);
        // All three bad packs get the same message; the single chassis chosen before and finish 1
        // both stay.
        expectWarning ("Tarn Appearance", "The pack is invalid or an artwork file is missing. Current artwork remains active.");
        EXPECT_EQ (shown().chassis, chassisRed);
        EXPECT_TRUE (shown().mainBuiltIn);
        expectFinish (stage->editor(), 1);
        EXPECT_EQ (storedValue ("manifestPath"), "<missing>");
        EXPECT_EQ (storedValue ("panelArtPath"), chassis.getFullPathName());
    }
}

TEST_F (EditorArtwork, ExportAddsJsonAndAsksBeforeReplacingWhatThatLeadsTo)
{
    openEditor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 2);
    chooseArtwork (0, chassis);
    const auto exportTitle = "Export Tarn appearance pack";

    // With no extension, ".json" is added to the name, and the assets folder is named after the
    // stem.
    choose (OrvanePluginEditor::moreExportAppearancePack, exportTitle, folder.getChildFile ("mine"));
    EXPECT_EQ (countModals(), 0);
    const auto manifest = folder.getChildFile ("mine.json");
    ASSERT_TRUE (manifest.existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("mine-assets/tarn-panel.png").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("mine-assets/tarn-main-knob.png").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("mine-assets/tarn-small-knob.png").existsAsFile());
    // The name typed in the chooser is never created itself.
    EXPECT_FALSE (folder.getChildFile ("mine").exists());

    // The same name again: mine.json exists, which the save dialog did not ask about.
    ASSERT_TRUE (manifest.replaceWithText ("keep me"));
    choose (OrvanePluginEditor::moreExportAppearancePack, exportTitle, folder.getChildFile ("mine"));
    auto* question = findAlert ("Tarn Appearance");
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (alertMessage (*question), "mine.json already exists. Do you want to replace it?");
    ASSERT_TRUE (clickButton (*question, "Cancel"));
    pumpMessages (40);
    EXPECT_EQ (manifest.loadFileAsString(), "keep me");

    choose (OrvanePluginEditor::moreExportAppearancePack, exportTitle, folder.getChildFile ("mine"));
    ASSERT_TRUE (clickButton (*findAlert ("Tarn Appearance"), "Replace"));
    pumpMessages (40);
    EXPECT_EQ (countModals(), 0);
    const auto written = juce::JSON::parse (manifest.loadFileAsString());
    EXPECT_EQ (written.getProperty ("format", {}).toString(), "orvane.tarn.appearance.v1");
    EXPECT_EQ (static_cast<int> (written.getProperty ("finish", {})), 2);

    // Another extension is kept; a folder name taken by a file fails with a message.
    choose (OrvanePluginEditor::moreExportAppearancePack, exportTitle, folder.getChildFile ("look.txt"));
    EXPECT_TRUE (folder.getChildFile ("look.txt").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("look-assets").isDirectory());
    // A file already sits where the assets folder would go, so the export fails and writes no
    // manifest either.
    ASSERT_TRUE (folder.getChildFile ("blocked-assets").replaceWithText ("a file"));
    choose (OrvanePluginEditor::moreExportAppearancePack, exportTitle, folder.getChildFile ("blocked.json"));
    expectWarning ("Tarn Appearance", "The appearance pack could not be written.");
    EXPECT_FALSE (folder.getChildFile ("blocked.json").exists());

    // The exported pack loads back, also after being moved with its folder.
    stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreRestoreArtwork);
    stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 0);
    const auto moved = folder.getChildFile ("moved");
    ASSERT_TRUE (moved.createDirectory());
    ASSERT_TRUE (manifest.moveFileTo (moved.getChildFile ("mine.json")));
    ASSERT_TRUE (folder.getChildFile ("mine-assets").moveFileTo (moved.getChildFile ("mine-assets")));
    choose (OrvanePluginEditor::moreLoadAppearancePack, "Load Tarn appearance pack", moved.getChildFile ("mine.json"));
    EXPECT_EQ (countModals(), 0);
    EXPECT_EQ (shown().chassis, chassisRed);
    EXPECT_FALSE (shown().mainBuiltIn);
    expectFinish (stage->editor(), 2);
}

TEST_F (EditorArtwork, StoredArtworkThatNoLongerLoadsIsSkippedQuietly)
{
    const auto broken = folder.getChildFile ("broken.png");
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (chassis.loadFileAsData (bytes));
        // Only the first half of a valid PNG is kept, so its header reads but the image data is
        // cut short.
        ASSERT_TRUE (broken.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    }
    // Eight kilobytes that claim an image of 60000 x 36000 pixels.
    const auto huge = folder.getChildFile ("huge.png");
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (chassis.loadFileAsData (bytes));
        auto* header = static_cast<unsigned char*> (bytes.getData());
        const unsigned char size[] = { 0, 0, 0xea, 0x60, 0, 0, 0x8c, 0xa0 };
        std::memcpy (header + 16, size, sizeof (size));
        // The file is cut to at most 8192 bytes, so its data is far smaller than the header
        // claims.
        ASSERT_TRUE (huge.replaceWithData (bytes.getData(), std::min<size_t> (bytes.getSize(), 8192)));
    }
    const auto swapped = writePack ("swapped", ",\"finish\":2");
    ASSERT_TRUE (folder.getChildFile ("swapped-assets/tarn-small-knob.png").deleteFile());

    // Each row holds manifestPath, then the chassis, main and small strip paths: missing files, a
    // folder, a relative path, a pack with a deleted asset, broken or oversized images, and strips
    // in each other's slots.
    const std::vector<std::array<juce::String, 4>> stored = {
        { folder.getChildFile ("gone.json").getFullPathName(), folder.getChildFile ("gone.png").getFullPathName(), mainStrip.getParentDirectory().getFullPathName(), "relative/small.png" },
        { swapped.getFullPathName(), huge.getFullPathName(), smallStrip.getFullPathName(), mainStrip.getFullPathName() },
        { folder.getFullPathName(), broken.getFullPathName(), broken.getFullPathName(), huge.getFullPathName() },
    };

    for (const auto& paths : stored)
    {
        SCOPED_TRACE (paths[1]);
        auto other = otherProcessSettings();
        other->update ([&] (orvane::dsp::EditorSettingsFile::Changes& s) {
            s.setValue ("finish", 1);
            s.setValue ("manifestPath", paths[0]);
            for (int i = 0; i < 3; ++i)
                s.setValue (artworkKeys[i], paths[(size_t) i + 1]);
            s.setValue ("hostNote", "kept");
        });

        // Every stored path fails to load, so the editor opens with the built-in art and no
        // warning, keeping only finish 1.
        openEditor();
        EXPECT_EQ (countModals(), 0);
        expectFinish (stage->editor(), 1);
        expectBuiltInArt();

        // Nothing was written back, and the next save keeps every other key.
        EXPECT_EQ (storedValue ("panelArtPath"), paths[1]);
        // Choosing a finish forces a save; the file must still be valid XML that keeps the failed
        // paths and the unrelated hostNote key.
        stage->editor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 2);
        EXPECT_TRUE (fileIsSoundXml());
        EXPECT_EQ (storedValue ("manifestPath"), paths[0]);
        EXPECT_EQ (storedValue ("smallKnobPath"), paths[3]);
        EXPECT_EQ (storedValue ("hostNote"), "kept");
    }
}

TEST_F (EditorArtwork, ArtworkIsRestoredByANewProcess)
{
    openEditor().handleMoreMenuResult (OrvanePluginEditor::moreFinishFirst + 2);
    chooseArtwork (0, chassis);
    chooseArtwork (1, mainStrip);
    // The editor is destroyed before the second process starts, so only the settings file carries
    // the state across.
    stage.reset();

    // The second process gets the expected chassis colour through an environment variable and
    // checks the stored artwork there.
    EXPECT_TRUE (runInSecondProcess ("EditorArtworkSecondProcess.ShowsTheStoredArtwork",
                                     { { expectedChassisColourVariable, chassisRed.toString() } }));
}

} // namespace
