// tarn-host view end to end: the built plug-in playing in real time with its editor open in a
// window, screenshots of it, parameter changes from the host's audio thread. Needs an X display
// (the tests run under xvfb-run).
#include "ChildProcess.h"
#include "HostedPlugin.h"
#include "TemporaryHome.h"
#include "ToolRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <sys/wait.h>

namespace
{
using tarn::test::runTool;

// The editor's size as the plug-in opens it, asked in-process without showing it.
juce::Rectangle<int> defaultEditorBounds()
{
    // Loads the plug-in in this process, only to ask for the editor's default size.
    juce::String error;
    auto plugin = tarn::host::HostedPlugin::load (juce::File (TARN_PLUGIN_BUNDLE), error);

    // An empty rectangle makes the calling test fail on its isEmpty check.
    if (plugin == nullptr)
        return {};

    // The editor is never shown. The unique_ptr destroys it before the plug-in goes out of scope.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->instance().createEditor());
    return editor != nullptr ? editor->getLocalBounds() : juce::Rectangle<int>();
}

// Formats a size as width, "x", height, for example "900x540", the same form the tool prints.
std::string sizeText (juce::Rectangle<int> bounds)
{
    return std::to_string (bounds.getWidth()) + "x" + std::to_string (bounds.getHeight());
}

// A picture that shows something: several colours, none covering nearly all of it.
void expectNotBlank (const juce::Image& image)
{
    // Counts pixels per exact ARGB value.
    std::map<juce::uint32, int> counts;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    int mostCommon = 0;

    for (const auto& [colour, count] : counts)
        mostCommon = std::max (mostCommon, count);

    // At least 16 distinct colours, and the most common covers under 98% of the pixels. For
    // 900x540 that means fewer than 476280 of 486000 pixels.
    EXPECT_GE (counts.size(), 16u);
    EXPECT_LT (mostCommon, image.getWidth() * image.getHeight() * 98 / 100);
}

class HostViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This is checked before each test, so a missing display fails with a clear message
        // instead of an editor error.
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "these tests need an X display: run them under xvfb-run";
    }

    juce::File file (const char* name) const { return juce::File (home.path().string()).getChildFile (name); }

    tarn::test::TemporaryHome home;
};

TEST_F (HostViewTest, PlaysInRealTimeAndScreenshotsTheEditorAtItsSize)
{
    const auto expected = defaultEditorBounds();
    ASSERT_FALSE (expected.isEmpty());

    struct Case
    {
        std::vector<std::string> sizeOption;
        std::string size;
    };

    // Without --size, the editor opens at the size the plug-in reports in-process. With --size,
    // the printed editor size must be exactly the requested one.
    const Case cases[] {
        { {}, sizeText (expected) },
        { { "--size", "900x540" }, "900x540" },
        { { "--size", "1400x900" }, "1400x900" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        const auto shot = file ("shots/editor.png");
        std::vector<std::string> arguments { "view", "--seconds", "1.5", "--screenshot", shot.getFullPathName().toStdString() };
        arguments.insert (arguments.end(), c.sizeOption.begin(), c.sizeOption.end());

        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0);
        // Compares the whole text after "editor: ", so any extra note in that line would fail the
        // test.
        EXPECT_EQ (run.after ("editor: "), c.size);
        // At these sizes the screenshot must come from reading the window back from the X server.
        EXPECT_NE (run.after ("screenshot: ").find ("XGetImage"), std::string::npos) << run.after ("screenshot: ");

        // Played at the sample rate's pace: as long as asked, never more than the time the process
        // took (the audio goes on while the tool waits for an editor that has not painted yet).
        const auto played = juce::String (run.after ("played: ")).getDoubleValue();
        EXPECT_GE (played, 1.5);
        EXPECT_LE (played, run.seconds + 0.5);
        EXPECT_GE (run.seconds, 1.5);

        // The saved image must have the same size as the editor and actually show something.
        const auto image = juce::ImageFileFormat::loadFrom (shot);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (sizeText (image.getBounds()), c.size);
        expectNotBlank (image);
        // Deleted so that the next case cannot pass with this case's file.
        shot.deleteFile();
    }
}

TEST_F (HostViewTest, AnEditorLargerThanTheScreenIsSnapshotInstead)
{
    // The X server keeps no pixels off the screen, so a window larger than the screen is painted
    // from its components instead; a plug-in whose limits keep it on the screen is read back.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    // The primary display's full area decides whether the requested size fits on screen.
    const auto screen = display->totalArea;

    const auto shot = file ("large.png");
    const auto run = runTool ({ "view", "--seconds", "0.5", "--size", "2400x1500", "--screenshot",
                                shot.getFullPathName().toStdString() });
    ASSERT_EQ (run.exitCode, 0);

    // The size is the text before the first space, in the form "WxH". Any note after it is ignored
    // here.
    const auto size = juce::String (run.after ("editor: ")).upToFirstOccurrenceOf (" ", false, false);
    const int width = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
    const int height = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
    ASSERT_GT (width, 0);
    ASSERT_GT (height, 0);
    // Only an editor that fits the screen in both dimensions can be read back from the X server.
    const bool onScreen = width <= screen.getWidth() && height <= screen.getHeight();
    // The editor line carries "asked for" exactly when the plug-in opened at a size other than
    // 2400x1500.
    EXPECT_EQ (size == "2400x1500", run.after ("editor: ").find ("asked for") == std::string::npos);
    EXPECT_NE (run.after ("screenshot: ").find (onScreen ? "XGetImage" : "component snapshot"), std::string::npos)
        << run.after ("screenshot: ");

    const auto image = juce::ImageFileFormat::loadFrom (shot);
    // The image always has the editor's actual size, whichever capture method was used.
    EXPECT_EQ (image.getWidth(), width);
    EXPECT_EQ (image.getHeight(), height);
}

TEST_F (HostViewTest, LoopsAShortMonoFileAndChangesParametersFromTheAudioThreadOnTime)
{
    // Shorter than one block, so every block wraps around it.
    juce::AudioBuffer<float> input (1, 100);

    // A sine at 0.3 radians per sample, at half amplitude.
    for (int n = 0; n < input.getNumSamples(); ++n)
        input.setSample (0, n, 0.5f * std::sin (0.3f * static_cast<float> (n)));

    const auto in = file ("short.wav");
    tarn::test::writeWav (in, input, 44100.0);

    // The timed changes are given out of time order, and the one at 30 s lies beyond the
    // one-second session.
    const auto run = runTool ({ "view", "--input", in.getFullPathName().toStdString(), "--seconds", "1",
                                "--param-at", "0.6:lowCut=200", "--param-at", "0.2:Body=50", "--param-at", "30:lowCut=20",
                                "--program", "1", "--param", "outputTrim=-3" });
    ASSERT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.printed ("program: 1 "));
    EXPECT_TRUE (run.printed ("parameter: Output Trim = -3.0 dB"));
    EXPECT_TRUE (run.printed ("input: " + in.getFullPathName().toStdString() + " (1 channels at 44100 Hz, looped)"));

    // Reported in time order, the one after the end not applied.
    std::vector<std::string> changes;

    // rfind with position 0 works as a prefix test.
    for (const auto& line : run.lines)
        if (line.rfind ("parameter at ", 0) == 0)
            changes.push_back (line);

    ASSERT_EQ (changes.size(), 3u);
    // Values are reported as the parameter shows them as text, and sorted by time.
    EXPECT_EQ (changes[0], "parameter at 0.20 s: Body = 50.00 % (applied)");
    EXPECT_EQ (changes[1], "parameter at 0.60 s: Low Cut = 200 Hz (applied)");
    EXPECT_EQ (changes[2], "parameter at 30.00 s: Low Cut = 20 Hz (not reached)");
    // Without --screenshot, no screenshot line is printed.
    EXPECT_FALSE (run.printed ("screenshot: "));
}

TEST_F (HostViewTest, ATerminationSignalEndsTheSessionCleanly)
{
    for (const bool withScreenshot : { false, true })
    {
        SCOPED_TRACE (withScreenshot);
        const auto shot = file ("never.png");
        // arguments[0] is the tool itself. The rest are passed as its arguments.
        std::vector<std::string> arguments { TARN_HOST_TOOL, "view", "--seconds", "600" };

        if (withScreenshot)
            arguments.insert (arguments.end(), { "--screenshot", shot.getFullPathName().toStdString() });

        tarn::test::ChildProcess child;
        // Standard error is merged into the pipe, so readLine sees every line the tool prints.
        ASSERT_TRUE (child.start (arguments[0], { arguments.begin() + 1, arguments.end() }, true));

        std::optional<std::string> line;

        // Skips lines until one starts with "playing". A timeout or closed output ends the loop
        // with no line.
        while ((line = child.readLine (60000)).has_value() && line->rfind ("playing", 0) != 0)
        {
        }

        ASSERT_TRUE (line.has_value()) << "the session did not start";
        // SIGTERM is only sent once playback has begun.
        ASSERT_TRUE (child.sendSignal (SIGTERM));

        std::vector<std::string> rest;

        // Collects everything up to the end of output, which must include "ended: terminated".
        while ((line = child.readLine (30000)).has_value())
            rest.push_back (*line);

        const auto status = child.waitForExit (30000);
        ASSERT_TRUE (status.has_value() && WIFEXITED (*status));
        // With a screenshot requested, the run must exit with status 1 and write no image. Without
        // one, it must exit with 0.
        EXPECT_EQ (WEXITSTATUS (*status), withScreenshot ? 1 : 0);
        EXPECT_NE (std::find (rest.begin(), rest.end(), "ended: terminated"), rest.end());
        EXPECT_FALSE (shot.exists());
    }
}

TEST_F (HostViewTest, RefusesWhatItCannotDo)
{
    const auto shot = file ("never.png").getFullPathName().toStdString();

    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };

    // Exit code 1 for valid requests that fail, and 2 for malformed options. printed is checked
    // with each case's message text.
    const Case cases[] {
        { { "view", "--plugin", "/nonexistent/Tarn.vst3", "--screenshot", shot }, 1, "tarn-host: No plug-in at /nonexistent/Tarn.vst3" },
        { { "view", "--param-at", "0.5:noSuchParameter=1", "--screenshot", shot }, 1, "tarn-host: the plug-in has no parameter 'noSuchParameter'" },
        { { "view", "--param", "noSuchParameter=1", "--screenshot", shot }, 1, "tarn-host: the plug-in has no parameter 'noSuchParameter'" },
        { { "view", "--program", "99", "--screenshot", shot }, 1, "tarn-host: program 99 does not exist" },
        { { "view", "--input", "/nonexistent/in.wav", "--screenshot", shot }, 1, "tarn-host: cannot read audio from /nonexistent/in.wav" },
        { { "view", "--size", "0x100" }, 2, "tarn-host: --size expects WxH" },
        { { "view", "--size", "100" }, 2, "tarn-host: --size expects WxH" },
        { { "view", "--size", "20000x100" }, 2, "tarn-host: --size expects WxH" },
        { { "view", "--seconds", "0" }, 2, "tarn-host: --seconds expects" },
        { { "view", "--seconds", "-1" }, 2, "tarn-host: --seconds expects" },
        { { "view", "--seconds", "soon" }, 2, "tarn-host: --seconds expects" },
        { { "view", "--param-at", "lowCut=200" }, 2, "tarn-host: --param-at expects seconds:id=value" },
        { { "view", "--param-at", "later:lowCut=200" }, 2, "tarn-host: --param-at expects seconds:id=value" },
        { { "view", "--param-at", "1:=200" }, 2, "tarn-host: --param-at expects seconds:id=value" },
        { { "view", "--screenshot" }, 2, "tarn-host: missing value after --screenshot" },
        { { "view", "--window", "big" }, 2, "tarn-host: unknown option --window" },
    };

    for (const auto& c : cases)
    {
        // The last argument identifies the failing case.
        SCOPED_TRACE (c.arguments.back());
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.printed (c.message));
    }

    // No case may write the screenshot file.
    EXPECT_FALSE (juce::File (shot).exists());
}

TEST_F (HostViewTest, SaysSoWithoutADisplay)
{
    // A display no server runs: with DISPLAY unset JUCE would try ":0", where another test's
    // private X server may be running.
    const std::string display = std::getenv ("DISPLAY");
    ::setenv ("DISPLAY", ":65000", 1);
    // SetUp already asserted that DISPLAY is set, so it can be copied above and restored right
    // after this run.
    const auto run = runTool ({ "view", "--seconds", "1" });
    ::setenv ("DISPLAY", display.c_str(), 1);

    // Having no display is a runtime failure, so the exit code is 1, not the usage code 2.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.printed ("tarn-host: no display to open the editor on"));
}

} // namespace
