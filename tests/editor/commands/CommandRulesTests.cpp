// The export file name rule and the desktop folder opener.
#include "DesktopFolderOpener.h"
#include "ExportTarget.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using orvane::dsp::DesktopFolderOpener;
using orvane::dsp::ExportTarget;

// Each case pairs a chosen name with the file forChosenFile must return in the same folder. A
// missing or other extension becomes .ovn ("preset" and "preset.txt" both give "preset.ovn"). Only
// the last extension is replaced ("my.preset.json" gives "my.preset.ovn"). A ".ovn" in any letter
// case is kept as typed ("preset.OVN" stays).
TEST (ExportTarget, PresetFilesEndInOvn)
{
    // Results are compared as File objects built from this folder, so forChosenFile must keep the
    // chosen file's folder and change only the name.
    const auto folder = juce::File ("/tmp/exports");
    const std::pair<const char*, const char*> cases[] = {
        { "preset", "preset.ovn" },
        { "preset.txt", "preset.ovn" },
        { "preset.ovn", "preset.ovn" },
        { "preset.OVN", "preset.OVN" },
        { "preset.Ovn", "preset.Ovn" },
        { "my.preset.json", "my.preset.ovn" },
        { "Tarn 2", "Tarn 2.ovn" },
    };

    // The streamed name labels whichever case fails.
    for (const auto& [chosen, expected] : cases)
        EXPECT_EQ (ExportTarget::forChosenFile (folder.getChildFile (chosen)), folder.getChildFile (expected)) << chosen;
}

// needsOverwriteQuestion gets the chosen file and the file forChosenFile turns it into.
// "taken.txt" and "taken" both become the existing taken.ovn, so they ask. "taken.ovn" is
// unchanged, so it does not ask again. "free.txt" becomes free.ovn, which does not exist, so it
// does not ask.
TEST (ExportTarget, AsksOnlyWhenTheChangedNameExists)
{
    // createTempFile names a fresh path that does not exist yet, and createDirectory turns it into
    // the folder.
    const auto folder = juce::File::createTempFile ("exports");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("taken.ovn").replaceWithText ("x"));

    const auto ask = [&] (const char* chosen) {
        const auto file = folder.getChildFile (chosen);
        return ExportTarget::needsOverwriteQuestion (file, ExportTarget::forChosenFile (file));
    };

    EXPECT_TRUE (ask ("taken.txt"));
    EXPECT_TRUE (ask ("taken"));
    EXPECT_FALSE (ask ("taken.ovn")); // the save dialog itself asked about this one
    EXPECT_FALSE (ask ("free.txt"));
    folder.deleteRecursively();
}

// A PATH holding only a stand-in xdg-open that writes its arguments, one per line, into a file
// that appears whole (renamed into place).
class FakeOpener : public ::testing::Test
{
protected:
    // PATH is saved so TearDown can restore it, and each test then sets its own PATH. The script
    // prints every argument on its own line into "<record>.part" and moves that file into place,
    // so recordedArguments never reads a half-written list.
    void SetUp() override
    {
        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        ASSERT_TRUE (bin.createDirectory());
        // The record sits beside bin rather than inside it, so TearDown removes it separately.
        record = bin.getParentDirectory().getChildFile (bin.getFileName() + "-arguments.txt");
        // The text is written without a Unicode header and with "\n" line endings, so the
        // "#!/bin/sh" line stays first and intact. Quoting "$@" keeps each argument whole, so a
        // path with spaces still gives one line.
        ASSERT_TRUE (bin.getChildFile ("xdg-open").replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.getFullPathName() + ".part' && /bin/mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n", false, false, "\n"));
        ASSERT_TRUE (bin.getChildFile ("xdg-open").setExecutePermission (true));
    }

    // PATH is restored before the folder the test's PATH pointed at is removed.
    void TearDown() override
    {
        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        bin.deleteRecursively();
        record.deleteFile();
    }

    // Polls every 10 ms for up to 60 s. If the record never appears, an empty file read gives no
    // lines, and the comparison fails instead of hanging.
    juce::StringArray recordedArguments()
    {
        // The opener is another process: waited for, with a generous deadline.
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (! record.existsAsFile() && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::Thread::sleep (10);
        juce::StringArray lines;
        lines.addLines (record.loadFileAsString());
        lines.removeEmptyStrings (false);
        return lines;
    }

    juce::String previousPath;
    // createTempFile only names the path; SetUp makes it a directory.
    juce::File bin = juce::File::createTempFile ("opener-bin");
    juce::File record;
};

// The relative entry comes first and /usr/bin comes last. Even so, the expected result is the
// xdg-open script in bin, found before any installed one.
TEST_F (FakeOpener, StartsXdgOpenWithThePathAsOneArgument)
{
    ::setenv ("PATH", ("relative/bin:" + bin.getFullPathName() + ":/usr/bin").toRawUTF8(), 1);
    EXPECT_EQ (DesktopFolderOpener::findOpener(), bin.getChildFile ("xdg-open"));

    // Spaces, quotes and shell syntax in the path reach the opener untouched.
    const auto folder = bin.getChildFile ("Diag nostics $(touch pwned) 'q' \"d\"; ls");
    ASSERT_TRUE (folder.createDirectory());

    juce::String error;
    ASSERT_TRUE (DesktopFolderOpener::open (folder, error)) << error;
    // The opener must receive exactly one argument: the folder's full path, unchanged.
    EXPECT_EQ (recordedArguments(), juce::StringArray { folder.getFullPathName() });
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
}

TEST_F (FakeOpener, WithoutAnOpenerSaysSoAndNamesTheFolder)
{
    // With its execute bit cleared, the only xdg-open on PATH no longer counts, so findOpener
    // returns a default File.
    ASSERT_TRUE (bin.getChildFile ("xdg-open").setExecutePermission (false));
    ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (DesktopFolderOpener::findOpener(), juce::File());

    juce::String error;
    EXPECT_FALSE (DesktopFolderOpener::open (juce::File ("/tmp/diagnostics"), error));
    // The message names the folder so the user can still reach it by hand.
    EXPECT_EQ (error, "No program to open folders was found (xdg-open). The folder is:\n/tmp/diagnostics");

    ::setenv ("PATH", "", 1);
    EXPECT_FALSE (DesktopFolderOpener::open (juce::File ("/tmp/diagnostics"), error));
}

} // namespace
