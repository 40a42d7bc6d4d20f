// The preset manager: the preset list, loading and stepping, saving, import, export, delete and
// the preset information restored with the plug-in state.
#include "AllocationCounter.h"
#include "OrvanePresetManager.h"
#include "PresetCodec.h"
#include "PresetTestSupport.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <tuple>

namespace
{
using namespace orvane::dsp;
using namespace tarn::test;

// Each test gets its own temporary home, session log, parameter host and manager. Members are
// constructed in declaration order, so `home`, `log` and `host` already exist when the `manager`
// initializer calls `makeManager`.
class PresetManagerTest : public ::testing::Test
{
protected:
    // Builds a manager over the host's parameter state with the demo product, parameters and
    // payload defaults. Passing `{}` as `factory` gives a manager whose list holds only user
    // presets.
    std::unique_ptr<OrvanePresetManager> makeManager (std::vector<FactoryPreset> factory = demoFactoryPresets())
    {
        return std::make_unique<OrvanePresetManager> (host.state, demoDescriptor(), demoParameters(), std::move (factory),
                                                      demoPayloadDefaults(), &log);
    }

    juce::File applicationData() const { return juce::File (home.applicationDataDirectory().string()); }
    // The folder the tests expect user presets to live in, below the temporary application data
    // directory.
    juce::File userDirectory() const { return applicationData().getChildFile ("Orvane DSP/Demo/Presets"); }

    // A minimal preset that sets only `gain`. The product id defaults to "demo", matching
    // `demoDescriptor`; passing another id builds a preset of a foreign product.
    static PresetDocument document (const std::string& presetName, float gain, const std::string& productId = "demo")
    {
        PresetDocument result;
        result.productId = productId;
        result.presetName = presetName;
        result.parameters = { { "gain", gain } };
        return result;
    }

    // Writes a valid preset through the codec, bypassing the manager. The file name and the name
    // stored inside may differ. The manager only lists the file after `rescanUserPresets`.
    juce::File writeUserPreset (const juce::String& fileName, const PresetDocument& content)
    {
        const auto file = userDirectory().getChildFile (fileName + ".ovn");
        EXPECT_TRUE (userDirectory().createDirectory().wasOk());
        juce::String error;
        EXPECT_TRUE (savePresetFile (file, content, error)) << error;
        return file;
    }

    // Text that is not a complete preset file. The manager reports it as "Truncated OVN file" when
    // it tries to load it.
    void writeBrokenUserPreset (const juce::String& fileName)
    {
        EXPECT_TRUE (userDirectory().createDirectory().wasOk());
        EXPECT_TRUE (userDirectory().getChildFile (fileName + ".ovn").replaceWithText ("OVN1 but not really"));
    }

    bool load (int index)
    {
        juce::String error;
        return manager->loadPreset (index, error);
    }

    // Exports the current state and reads back the name stored in the file. This shows which name
    // the manager still holds even when its current index is -1.
    juce::String exportedName()
    {
        const auto file = applicationData().getChildFile ("exported.ovn");
        juce::String error;
        EXPECT_TRUE (manager->exportPreset (file, error)) << error;
        return juce::String::fromUTF8 (loadPresetFile (file, "demo").document.presetName.c_str());
    }

    TemporaryHome home;
    OrvaneSessionLog log { demoDescriptor() };
    ParameterHost host;
    // Must stay the last member, because its initializer uses `host.state` and `log`.
    std::unique_ptr<OrvanePresetManager> manager = makeManager();
};

// Factory presets come first in their given order, then user presets named by file name and sorted
// naturally without regard to case. "pad 2" precedes "Pad 10" because 2 < 10, and "Bass" precedes
// "Bass 1". Dot-prefixed names sort ahead of letters. The text file and the directory named
// "Folder.ovn" are skipped, but the bare ".ovn" file is listed. "Bass 1" is listed by its file
// name even though its document is named "x".
TEST_F (PresetManagerTest, ListsFactoryPresetsThenUserPresetsInNaturalOrder)
{
    writeUserPreset ("Pad 10", document ("Pad 10", 1.0f));
    writeUserPreset ("pad 2", document ("pad 2", 1.0f));
    writeUserPreset ("Bass", document ("Bass", 1.0f));
    writeUserPreset ("Bass 1", document ("x", 1.0f));
    ASSERT_TRUE (userDirectory().getChildFile ("notes.txt").replaceWithText ("not a preset"));
    ASSERT_TRUE (userDirectory().getChildFile (".ovn").replaceWithText ("hidden, named .ovn"));
    ASSERT_TRUE (userDirectory().getChildFile ("Folder.ovn").createDirectory().wasOk());
    writeUserPreset (".Hidden", document ("Hidden", 1.0f));

    manager->rescanUserPresets();

    // 5 factory names plus 6 user names gives the 11 counted below.
    const juce::StringArray expected { "Alpha", "Beta", "Gamma", "Delta", "Epsilon", ".Hidden", ".ovn", "Bass", "Bass 1", "pad 2", "Pad 10" };
    EXPECT_EQ (manager->getPresetNames().joinIntoString ("|"), expected.joinIntoString ("|"));
    EXPECT_EQ (manager->getNumPresets(), 11);
    EXPECT_EQ (manager->getNumFactoryPresets(), 5);
    // A rescan leaves no preset current: the index is -1 and the name is empty.
    EXPECT_EQ (manager->getCurrentPresetIndex(), -1);
    EXPECT_EQ (manager->getCurrentPresetName(), "");
}

TEST_F (PresetManagerTest, NextAndPreviousWrapAround)
{
    struct Case
    {
        int start;
        bool next;
        int expected;
    };

    // Starting from -1 (nothing current), next goes to the first preset and previous to the last.
    // Index 4 is the last of the five factory presets, so next from 4 wraps to 0 and previous from
    // 0 wraps to 4.
    const Case cases[] = { { -1, true, 0 }, { -1, false, 4 }, { 4, true, 0 }, { 0, false, 4 }, { 2, true, 3 }, { 2, false, 1 } };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (juce::String (testCase.start) + (testCase.next ? " next" : " previous"));
        manager->setCurrentPreset (testCase.start, {});

        if (testCase.next)
            manager->loadNextPreset();
        else
            manager->loadPreviousPreset();

        EXPECT_EQ (manager->getCurrentPresetIndex(), testCase.expected);
        EXPECT_EQ (manager->getCurrentPresetName(), manager->getPresetNames()[testCase.expected]);
        // Each successful step clears any earlier error.
        EXPECT_EQ (manager->getLastError(), "");
    }
}

// Beta lists gain 30 and mix -1, which are clamped to gain's maximum 12 and mix's minimum 0. Beta
// omits mode and frequency, so they return to their defaults 0 and 1000 instead of keeping Alpha's
// 1 and 500.
TEST_F (PresetManagerTest, LoadingAFactoryPresetSetsClampedValuesDefaultsAndPayload)
{
    host.setValue ("hidden", 0.7f);

    ASSERT_TRUE (load (0));
    EXPECT_FLOAT_EQ (host.value ("gain"), -6.0f);
    EXPECT_FLOAT_EQ (host.value ("mix"), 0.25f);
    EXPECT_FLOAT_EQ (host.value ("mode"), 1.0f);
    EXPECT_NEAR (host.value ("frequency"), 500.0f, 0.01f);
    EXPECT_EQ (manager->getCurrentPresetIndex(), 0);
    EXPECT_EQ (manager->getCurrentPresetName(), "Alpha");

    ASSERT_TRUE (load (1));
    EXPECT_FLOAT_EQ (host.value ("gain"), 12.0f);
    EXPECT_FLOAT_EQ (host.value ("mix"), 0.0f);
    EXPECT_FLOAT_EQ (host.value ("mode"), 0.0f);
    EXPECT_NEAR (host.value ("frequency"), 1000.0f, 0.01f);

    ASSERT_TRUE (load (3));
    // Delta's own payload is laid over the defaults: "view" is replaced, "extra" is added and
    // "topology" is kept from the defaults.
    const std::map<std::string, std::string> deltaPayload { { "extra", "e" }, { "topology", "v2" }, { "view", "delta" } };
    EXPECT_EQ (manager->copyCurrentPayload(), deltaPayload);

    ASSERT_TRUE (load (4));
    EXPECT_EQ (manager->copyCurrentPayload(), demoPayloadDefaults());
    // Epsilon lists hidden = 0.9 and an unknown id. Neither is applied, because hidden is not
    // preset-relevant, so the value set before the first load survives.
    EXPECT_FLOAT_EQ (host.value ("hidden"), 0.7f);

    // Each successful load logs one "preset" event whose detail is "load " plus the preset name.
    const juce::StringArray expectedEvents { "load Alpha", "load Beta", "load Delta", "load Epsilon" };
    EXPECT_EQ (sessionEventDetails (log, "preset"), expectedEvents);
}

// The document's productVersion comes from the descriptor and its author is fixed. The parameters
// are only those the factory preset lists, with no defaults filled in. The payload is the overlay
// of Delta's entries on the defaults.
TEST_F (PresetManagerTest, FactoryDocumentsCarryTheProductAndTheOverlaidPayload)
{
    const auto delta = manager->createFactoryDocument (3);
    EXPECT_EQ (delta.productId, "demo");
    EXPECT_EQ (delta.productVersion, "2.3.4");
    EXPECT_EQ (delta.presetName, "Delta");
    EXPECT_EQ (delta.author, "Orvane DSP");
    EXPECT_EQ (delta.tags, (std::vector<std::string> { "x", "y" }));
    EXPECT_EQ (delta.parameters, (std::map<std::string, float> { { "mix", 0.75f }, { "mode", 3.0f } }));
    EXPECT_EQ (delta.payload.at ("view"), "delta");
    EXPECT_EQ (delta.payload.at ("topology"), "v2");
}

// Gain's range is -24 to 12. NaN ends at the maximum 12, not the minimum, which pins the order:
// the upper bound is applied first and the lower bound second.
TEST_F (PresetManagerTest, ApplyingClampsWithTheUpperBoundFirst)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> cases[] = {
        { 5.0f, 5.0f },
        { 13.0f, 12.0f },
        { inf, 12.0f },
        { std::numeric_limits<float>::quiet_NaN(), 12.0f },
        { -30.0f, -24.0f },
        { -inf, -24.0f },
    };

    for (const auto& [value, expected] : cases)
    {
        SCOPED_TRACE (value);
        // Resetting gain to 0 before each case stops a value left from the previous case from
        // passing.
        host.setValue ("gain", 0.0f);
        juce::String error;
        ASSERT_TRUE (manager->applyDocument (document ("Clamp", value), error));
        EXPECT_EQ (error, "");
        EXPECT_FLOAT_EQ (host.value ("gain"), expected);
    }
}

// A foreign product is refused before anything is applied: gain keeps the 4 set by hand and
// Delta's payload stays. This message differs from the one given when a foreign file is loaded or
// imported.
TEST_F (PresetManagerTest, ADocumentOfAnotherProductChangesNothing)
{
    ASSERT_TRUE (load (3));
    host.setValue ("gain", 4.0f);
    const auto payload = manager->copyCurrentPayload();

    juce::String error;
    EXPECT_FALSE (manager->applyDocument (document ("Foreign", -20.0f, "other"), error));
    EXPECT_EQ (error, "Preset belongs to another Orvane DSP product");
    EXPECT_FLOAT_EQ (host.value ("gain"), 4.0f);
    EXPECT_EQ (manager->copyCurrentPayload(), payload);
}

TEST_F (PresetManagerTest, IndicesOutsideTheListFail)
{
    ASSERT_TRUE (load (2));

    // With no user presets the list holds indices 0 to 4, so 5 is one past the end. A failed load
    // leaves the current index at 2.
    for (const auto index : { -1, 5, 1000 })
    {
        juce::String error;
        EXPECT_FALSE (manager->loadPreset (index, error));
        EXPECT_EQ (error, "Preset index is out of range");
        EXPECT_EQ (manager->getCurrentPresetIndex(), 2);
    }
}

// Editing the preset-relevant `gain` makes the preset "edited": the index drops to -1, the name
// empties and listeners are told. Editing `hidden` does not. The export still names "Alpha", so
// the loaded preset's name is kept for saving and exporting.
TEST_F (PresetManagerTest, EditingAPresetRelevantParameterMarksThePresetEdited)
{
    ChangeCounter changes;
    manager->addChangeListener (&changes);
    ASSERT_TRUE (load (0));
    // Delivers the change messages from the load first, so `before` counts only those.
    dispatchMessages();
    const auto before = changes.count.load();

    host.setValue ("hidden", 0.1f);
    EXPECT_EQ (manager->getCurrentPresetIndex(), 0);

    host.setValue ("gain", 3.0f);
    EXPECT_EQ (manager->getCurrentPresetIndex(), -1);
    EXPECT_EQ (manager->getCurrentPresetName(), "");
    dispatchMessages();
    EXPECT_GT (changes.count.load(), before);

    EXPECT_EQ (exportedName(), "Alpha");
    manager->removeChangeListener (&changes);
}

// With nothing ever loaded the export is named "Untitled". It holds the current preset-relevant
// values (hidden is left out), the payload defaults and the descriptor's version.
TEST_F (PresetManagerTest, AFreshManagerExportsUntitledWithTheCurrentState)
{
    host.setValue ("gain", -3.5f);
    EXPECT_EQ (exportedName(), "Untitled");

    const auto exported = loadPresetFile (applicationData().getChildFile ("exported.ovn"), "demo");
    ASSERT_EQ (exported.status, 1);
    EXPECT_FLOAT_EQ (exported.document.parameters.at ("gain"), -3.5f);
    EXPECT_EQ (exported.document.parameters.count ("hidden"), 0u);
    EXPECT_EQ (exported.document.payload, demoPayloadDefaults());
    EXPECT_EQ (exported.document.productVersion, "2.3.4");

    juce::String error;
    // Export does not create missing parent directories, so writing into "missing/" fails with the
    // codec's I/O error.
    EXPECT_FALSE (manager->exportPreset (applicationData().getChildFile ("missing/x.ovn"), error));
    EXPECT_EQ (error, "OVN file I/O failed");
}

// Names are cut down to file names. Outer spaces are trimmed; "/", ":", "\", "*", "?" and the
// control characters tab, newline and DEL are removed; leading dots and spaces are stripped. So
// "../../escape" becomes "escape" and ".." becomes empty. An empty result makes the save fail. The
// last three cases show the length cut is not a plain character count: 64 ASCII or é characters
// are kept, but only 50 of the emoji, which take four bytes each in UTF-8.
TEST_F (PresetManagerTest, PresetNamesBecomeFileNamesInsideTheUserFolder)
{
    const juce::String smile = juce::String::charToString (static_cast<juce::juce_wchar> (0x1F600));
    const juce::String acute = juce::String::charToString (static_cast<juce::juce_wchar> (0xE9));

    struct Case
    {
        juce::String name;
        juce::String fileName; // empty when the save fails
    };

    const Case cases[] = {
        { "  Warm Pad  ", "Warm Pad" },
        { "a/b:c\\d*e?", "abcde" },
        { "../../escape", "escape" },
        { "..", "" },
        { ".hidden", "hidden" },
        { " . . spaced", "spaced" },
        { "tab\there\nnew\x7f"
          "line",
          "tabherenewline" },
        { "   ", "" },
        { "///", "" },
        { juce::String::repeatedString ("x", 100), juce::String::repeatedString ("x", 64) },
        { juce::String::repeatedString (acute, 80), juce::String::repeatedString (acute, 64) },
        { juce::String::repeatedString (smile, 64), juce::String::repeatedString (smile, 50) },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        EXPECT_EQ (manager->makePresetFileName (testCase.name), testCase.fileName);

        juce::String error;
        const auto saved = manager->saveUserPreset (testCase.name, error);

        if (testCase.fileName.isEmpty())
        {
            EXPECT_FALSE (saved);
            EXPECT_EQ (error, "Preset name is empty");
            continue;
        }

        ASSERT_TRUE (saved) << error;
        EXPECT_EQ (error, "");
        EXPECT_TRUE (userDirectory().getChildFile (testCase.fileName + ".ovn").existsAsFile());
        // After a save the new preset is current under its file name, and the list entry at the
        // current index matches.
        EXPECT_EQ (manager->getCurrentPresetName(), testCase.fileName);
        EXPECT_EQ (manager->getPresetNames()[manager->getCurrentPresetIndex()], testCase.fileName);
    }

    // Nothing was written anywhere but directly inside the user preset folder.
    for (const auto& file : applicationData().findChildFiles (juce::File::findFiles, true, "*"))
    {
        // The session log writes its diagnostics under application data, so those files are
        // excluded from the check.
        if (! file.isAChildOf (log.getDiagnosticsDirectory()))
        {
            EXPECT_EQ (file.getParentDirectory(), userDirectory()) << file.getFullPathName();
        }
    }
}

// Saving "Same" twice gives one user preset after the five factory ones: count 6, index 5. The
// file holds the second gain, 2, and the log records both saves.
TEST_F (PresetManagerTest, SavingTwiceUnderOneNameReplacesTheFile)
{
    juce::String error;
    host.setValue ("gain", 1.0f);
    ASSERT_TRUE (manager->saveUserPreset ("Same", error));
    host.setValue ("gain", 2.0f);
    ASSERT_TRUE (manager->saveUserPreset ("Same", error));

    EXPECT_EQ (manager->getNumPresets(), 6);
    EXPECT_EQ (manager->getCurrentPresetIndex(), 5);
    EXPECT_EQ (manager->getCurrentPresetName(), "Same");

    const auto saved = loadPresetFile (userDirectory().getChildFile ("Same.ovn"), "demo");
    ASSERT_EQ (saved.status, 1);
    EXPECT_FLOAT_EQ (saved.document.parameters.at ("gain"), 2.0f);
    EXPECT_EQ (saved.document.presetName, "Same");

    const juce::StringArray expectedEvents { "save Same", "save Same" };
    EXPECT_EQ (sessionEventDetails (log, "preset"), expectedEvents);
}

// A 70000-character payload value makes encoding fail. This happens both when overwriting "Keep"
// and when creating "Fresh". The current preset, the count and Keep.ovn's bytes are unchanged, and
// only one entry remains in the folder, so no temporary file is left behind.
TEST_F (PresetManagerTest, AFailedSaveChangesNothingAndKeepsTheOldFile)
{
    juce::String error;
    host.setValue ("gain", 1.0f);
    ASSERT_TRUE (manager->saveUserPreset ("Keep", error));
    const auto file = userDirectory().getChildFile ("Keep.ovn");
    juce::MemoryBlock original;
    ASSERT_TRUE (file.loadFileAsData (original));

    ASSERT_TRUE (load (2));
    // Name "Gamma" and index 2 match, so Gamma stays current while the oversized payload is
    // installed.
    manager->setCurrentPresetInfo ("Gamma", { { "huge", std::string (70000, 'h') } }, 2);

    for (const auto* name : { "Keep", "Fresh" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (manager->saveUserPreset (name, error));
        EXPECT_EQ (error, "OVN payload is too large");
        EXPECT_EQ (manager->getCurrentPresetIndex(), 2);
        EXPECT_EQ (manager->getCurrentPresetName(), "Gamma");
        EXPECT_EQ (manager->getNumPresets(), 6);
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, original);
    EXPECT_FALSE (userDirectory().getChildFile ("Fresh.ovn").exists());
    EXPECT_EQ (userDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// Temporary files of the form ".<name>.ovn.<six characters>.tmp" are removed by the next save when
// old enough. Ages of 61 and 3600 seconds are removed; 5 seconds is kept, so the age threshold
// lies between the two. A name without the random part, or without ".ovn", is never touched. None
// of them appears in the preset list, and Kept.ovn still loads.
TEST_F (PresetManagerTest, SavingRemovesTemporaryFilesThatKilledSavesLeft)
{
    writeUserPreset ("Kept", document ("Kept", 1.5f));

    const struct
    {
        const char* name;
        int ageSeconds;
        bool removed;
    } cases[] = {
        { ".Warm Pad.ovn.Ab12Cd.tmp", 61, true },
        { ".Kept.ovn.Zz9Yy8.tmp", 3600, true },
        { ".Warm Pad.ovn.Ef34Gh.tmp", 5, false },
        { ".Warm Pad.ovn.tmp", 3600, false },
        { ".notes.txt.Ab12Cd.tmp", 3600, false },
    };

    for (const auto& c : cases)
    {
        const auto file = userDirectory().getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("partial"));
        ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (c.ageSeconds)));
    }

    juce::String error;
    ASSERT_TRUE (manager->saveUserPreset ("Other", error)) << error;

    for (const auto& c : cases)
        EXPECT_EQ (userDirectory().getChildFile (c.name).exists(), ! c.removed) << c.name;

    EXPECT_EQ (manager->getPresetNames().joinIntoString ("|"), "Alpha|Beta|Gamma|Delta|Epsilon|Kept|Other");
    EXPECT_EQ (loadPresetFile (userDirectory().getChildFile ("Kept.ovn"), "demo").status, 1);
}

// A plain file sits where the user folder belongs, so the folder cannot be created and the save
// fails without making anything current.
TEST_F (PresetManagerTest, SavingFailsWhenTheUserFolderCannotBeCreated)
{
    ASSERT_TRUE (userDirectory().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (userDirectory().replaceWithText ("a file where the folder belongs"));

    juce::String error;
    EXPECT_FALSE (manager->saveUserPreset ("Anything", error));
    EXPECT_EQ (error, "Could not create the user preset directory");
    EXPECT_EQ (manager->getCurrentPresetIndex(), -1);
}

// The list shows the file name "Y", but loading makes the name stored inside, "X", current. When
// restoring, the index is checked against the list's file name: "X" with index 5 does not match,
// while "Y" does.
TEST_F (PresetManagerTest, AUserPresetKeepsTheNameInsideItsFile)
{
    writeUserPreset ("Y", document ("X", -2.0f));
    manager->rescanUserPresets();

    ASSERT_TRUE (load (5));
    EXPECT_EQ (manager->getCurrentPresetIndex(), 5);
    EXPECT_EQ (manager->getCurrentPresetName(), "X");
    EXPECT_FLOAT_EQ (host.value ("gain"), -2.0f);

    manager->setCurrentPresetInfo ("X", {}, 5);
    EXPECT_EQ (manager->getCurrentPresetIndex(), -1);

    manager->setCurrentPresetInfo ("Y", {}, 5);
    EXPECT_EQ (manager->getCurrentPresetIndex(), 5);
}

// From "A good" at index 5, next tries the broken file at 6, records why it failed, and goes on to
// 7. Listeners are notified. Previous from 7 passes 6 again, landing on 5 with the failure still
// reported. Previous from 5 reaches Epsilon at 4 cleanly, which clears the error.
TEST_F (PresetManagerTest, SteppingMovesPastBrokenUserPresetsAndKeepsTheFailure)
{
    writeUserPreset ("A good", document ("A good", 1.0f));
    writeBrokenUserPreset ("B broken");
    writeUserPreset ("C good", document ("C good", 3.0f));
    manager->rescanUserPresets();
    ASSERT_TRUE (load (5));

    ChangeCounter changes;
    manager->addChangeListener (&changes);

    manager->loadNextPreset();
    EXPECT_EQ (manager->getCurrentPresetIndex(), 7);
    EXPECT_FLOAT_EQ (host.value ("gain"), 3.0f);
    // The error quotes the listed name, followed by the codec's message.
    EXPECT_EQ (manager->getLastError(), "Could not load preset \"B broken\": Truncated OVN file");
    dispatchMessages();
    EXPECT_GT (changes.count.load(), 0);

    manager->loadPreviousPreset();
    EXPECT_EQ (manager->getCurrentPresetIndex(), 5);
    EXPECT_TRUE (manager->getLastError().contains ("B broken"));

    manager->loadPreviousPreset();
    EXPECT_EQ (manager->getCurrentPresetIndex(), 4);
    EXPECT_EQ (manager->getLastError(), "");

    manager->removeChangeListener (&changes);
}

// With no factory presets, one truncated file and one foreign file, stepping tries each once and
// then stays at -1 without touching gain. The errors are joined with newlines in list order. A
// file of another product gives this message, which differs from `applyDocument`'s.
TEST_F (PresetManagerTest, SteppingWithOnlyBrokenPresetsStaysPut)
{
    writeBrokenUserPreset ("One");
    writeUserPreset ("Two", document ("Two", 1.0f, "other"));
    manager = makeManager ({});
    host.setValue ("gain", 7.0f);

    manager->loadNextPreset();
    EXPECT_EQ (manager->getCurrentPresetIndex(), -1);
    EXPECT_FLOAT_EQ (host.value ("gain"), 7.0f);
    EXPECT_EQ (manager->getLastError(), "Could not load preset \"One\": Truncated OVN file\n"
                                        "Could not load preset \"Two\": Preset belongs to other, not demo");

    // With no presets at all, stepping either way does nothing and reports no error.
    auto empty = makeManager ({});
    std::ignore = userDirectory().deleteRecursively();
    empty->rescanUserPresets();
    empty->loadNextPreset();
    empty->loadPreviousPreset();
    EXPECT_EQ (empty->getCurrentPresetIndex(), -1);
    EXPECT_EQ (empty->getLastError(), "");
}

// Import applies the file but does not add it to the list: the count stays 5 and the index is -1.
// The export still names "Imported". mix returns to its default 0.5 instead of Alpha's 0.25,
// because the file lists only gain.
TEST_F (PresetManagerTest, ImportingAppliesTheFileWithoutCopyingIt)
{
    ASSERT_TRUE (load (0));
    const auto outside = applicationData().getChildFile ("outside.ovn");
    auto content = document ("Imported", 9.0f);
    content.payload = { { "view", "imported" }, { "own", "1" } };
    juce::String error;
    ASSERT_TRUE (savePresetFile (outside, content, error));

    ASSERT_TRUE (manager->importPreset (outside, error)) << error;
    EXPECT_EQ (error, "");
    EXPECT_EQ (manager->getCurrentPresetIndex(), -1);
    EXPECT_FLOAT_EQ (host.value ("gain"), 9.0f);
    EXPECT_FLOAT_EQ (host.value ("mix"), 0.5f);
    EXPECT_EQ (manager->copyCurrentPayload().at ("view"), "imported");
    EXPECT_EQ (manager->getNumPresets(), 5);
    EXPECT_EQ (exportedName(), "Imported");
    // Event 0 is the load of Alpha and event 1 is the import.
    EXPECT_EQ (sessionEventDetails (log, "preset")[1], "load Imported");
}

// These files are written as raw envelopes around JSON, which skips the codec's save-side checks.
// The manager must refuse them on reading. Each refusal leaves gain at 4 and Delta's payload
// unchanged.
TEST_F (PresetManagerTest, RefusedImportsChangeNothing)
{
    ASSERT_TRUE (load (3));
    host.setValue ("gain", 4.0f);
    const auto payload = manager->copyCurrentPayload();

    auto badKey = document ("BadKey", 1.0f);
    badKey.payload = { { "not a name", "v" } };

    struct Case
    {
        const char* name;
        PresetDocument content;
        const char* error;
    };

    const Case cases[] = {
        { "other product", document ("Foreign", -20.0f, "other"), "Preset belongs to other, not demo" },
        { "payload key that is not a name", badKey, "Preset payload has a key that is not a valid name" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        const auto file = applicationData().getChildFile ("refused.ovn");
        ASSERT_TRUE (file.replaceWithText (""));
        OvnEnvelope envelope;
        envelope.payload = presetToJson (testCase.content).toStdString();
        ASSERT_EQ (writeEnvelopeFile (file.getFullPathName().toStdString(), envelope), EnvelopeResult::ok);

        juce::String error;
        EXPECT_FALSE (manager->importPreset (file, error));
        EXPECT_EQ (error, testCase.error);
        EXPECT_FLOAT_EQ (host.value ("gain"), 4.0f);
        EXPECT_EQ (manager->copyCurrentPayload(), payload);
    }

    juce::String error;
    EXPECT_FALSE (manager->importPreset (applicationData().getChildFile ("absent.ovn"), error));
    EXPECT_EQ (error, "OVN file I/O failed");
}

TEST_F (PresetManagerTest, DeletingRemovesOnlyUserPresets)
{
    writeUserPreset ("Mine", document ("Mine", 1.0f));
    manager->rescanUserPresets();
    ASSERT_TRUE (load (5));

    // Indices 0 and 4 are factory presets. 6 lies past the end of the list and -1 means no preset.
    // All four are refused with the same message.
    for (const auto index : { 0, 4, 6, -1 })
    {
        juce::String error;
        EXPECT_FALSE (manager->deleteUserPreset (index, error));
        EXPECT_EQ (error, "Factory presets cannot be deleted");
    }

    juce::String error;
    // Deleting the current user preset removes its file and shrinks the list back to 5. It also
    // forgets the current name, so the export falls back to "Untitled".
    ASSERT_TRUE (manager->deleteUserPreset (5, error));
    EXPECT_EQ (manager->getNumPresets(), 5);
    EXPECT_EQ (manager->getCurrentPresetIndex(), -1);
    EXPECT_FALSE (userDirectory().getChildFile ("Mine.ovn").exists());
    EXPECT_EQ (exportedName(), "Untitled");
}

TEST_F (PresetManagerTest, RestoredPresetInformationKeepsOnlyStorableKeys)
{
    // Keys that are not valid names ("bad key" with its space, and "") are dropped. The new key
    // "new" is kept, and "topology" is filled in from the defaults.
    manager->setCurrentPresetInfo ("Gamma", { { "view", "x" }, { "bad key", "y" }, { "new", "z" }, { "", "e" } }, 2);
    EXPECT_EQ (manager->getCurrentPresetIndex(), 2);
    EXPECT_EQ (manager->getCurrentPresetName(), "Gamma");

    const std::map<std::string, std::string> expected { { "new", "z" }, { "topology", "v2" }, { "view", "x" } };
    EXPECT_EQ (manager->copyCurrentPayload(), expected);

    // The name must match the entry at the index exactly: a different case, another preset's
    // index, an index past the list, or -1 each leave no preset current.
    const std::pair<const char*, int> mismatches[] = { { "gamma", 2 }, { "Gamma", 3 }, { "Gamma", 5 }, { "Gamma", -1 } };

    for (const auto& [name, index] : mismatches)
    {
        manager->setCurrentPresetInfo (name, {}, index);
        EXPECT_EQ (manager->getCurrentPresetIndex(), -1) << name << " " << index;
        EXPECT_EQ (manager->copyCurrentPayload(), demoPayloadDefaults());
    }
}

TEST_F (PresetManagerTest, AnEditOnTheAudioThreadAllocatesNothingAndStillNotifies)
{
    ChangeCounter changes;
    manager->addChangeListener (&changes);
    ASSERT_TRUE (load (1));
    dispatchMessages();
    const auto before = changes.count.load();

    // Starts at 1, so a thread that never stores its count would fail the check.
    std::size_t allocations = 1;
    const juce::String gain ("gain"), mix ("mix");
    std::thread audioThread ([&] {
        ScopedAllocationCounter counter;
        // Changes made from another thread must neither allocate on the heap nor lose the change.
        // The index drops to -1 at once, and the listener is told later on the message thread.
        manager->parameterChanged (gain, 1.0f);
        manager->parameterChanged (mix, 0.2f);
        allocations = counter.allocations();
    });
    audioThread.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (manager->getCurrentPresetIndex(), -1);

    // Pumps the message loop for up to 50 rounds until the notification arrives.
    for (int wait = 0; wait < 50 && changes.count.load() == before; ++wait)
        dispatchMessages();

    EXPECT_GT (changes.count.load(), before);
    manager->removeChangeListener (&changes);
}

} // namespace
