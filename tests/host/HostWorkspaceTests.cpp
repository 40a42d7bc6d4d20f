// The workspace end to end: music played through the built plug-in in real time moves the
// spectral display in its window, and a low cut set by the host moves the display's handle.
// Needs an X display (the tests run under xvfb-run).
#include "ChildProcess.h"
#include "TemporaryHome.h"
#include "ToolRun.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <random>

namespace
{
using tarn::test::runTool;

// Four seconds of something like a mix: a plucked bass line with harmonics, a held chord, hats
// and a noise bed, the highs different left and right.
juce::AudioBuffer<float> musicLikeAudio (double sampleRate)
{
    const auto length = (int) (sampleRate * 4.0);
    juce::AudioBuffer<float> audio (2, length);
    std::minstd_rand random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const float roots[] { 55.0f, 55.0f, 73.42f, 65.41f };
    constexpr auto twoPi = 6.2831853f;

    for (int n = 0; n < length; ++n)
    {
        const auto t = (float) ((double) n / sampleRate);
        const auto root = roots[(int) (t * 2.0f) % 4];
        const auto pluck = std::exp (-std::fmod (t * 2.0f, 1.0f) * 3.0f);
        auto bass = 0.0f;
        for (int k = 1; k <= 3; ++k)
            bass += std::sin (twoPi * root * (float) k * t) / (float) k;
        auto chord = 0.0f;
        for (const auto f : { 261.6f, 329.6f, 392.0f, 523.2f })
            chord += std::sin (twoPi * f * t + f);
        const auto hat = std::exp (-std::fmod (t * 8.0f, 1.0f) * 30.0f) * 0.15f;

        const auto common = 0.35f * pluck * bass + 0.08f * chord;
        audio.setSample (0, n, common + hat * noise (random) + 0.03f * noise (random));
        audio.setSample (1, n, common + hat * noise (random) + 0.03f * noise (random));
    }
    return audio;
}

// Pictures are compared between runs, so no other test's window may lie over the editor's (the
// test runner runs windowed tests side by side on one X server): these runs get their own.
class PrivateXServer
{
public:
    bool start()
    {
        if (! server.start ("/usr/bin/Xvfb", { "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp" }))
            return false;

        const auto number = server.readLine (20000);
        if (! number.has_value() || number->empty())
            return false;

        if (const auto* current = std::getenv ("DISPLAY"))
            previousDisplay = current;
        ::setenv ("DISPLAY", (":" + *number).c_str(), 1);
        return true;
    }

    ~PrivateXServer()
    {
        if (previousDisplay.has_value())
            ::setenv ("DISPLAY", previousDisplay->c_str(), 1);
        if (server.pid() > 0)
        {
            server.sendSignal (SIGTERM);
            server.waitForExit (10000);
        }
    }

private:
    tarn::test::ChildProcess server;
    std::optional<std::string> previousDisplay;
};

class HostWorkspaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "these tests need an X display: run them under xvfb-run";
        ASSERT_TRUE (xServer.start()) << "cannot start Xvfb";
        juce::AudioBuffer<float> quiet (2, 4800);
        quiet.clear();
        tarn::test::writeWav (file ("silence.wav"), quiet, 48000.0);
        tarn::test::writeWav (file ("music.wav"), musicLikeAudio (48000.0), 48000.0);
    }

    juce::File file (const char* name) const { return juce::File (home.path().string()).getChildFile (name); }

    // The editor at its default size (450 x 360) after the given time, as the user sees it.
    juce::Image screenshot (const char* input, const char* seconds, std::vector<std::string> extra = {})
    {
        const auto shot = file ("shot.png");
        shot.deleteFile();
        std::vector<std::string> arguments { "view", "--input", file (input).getFullPathName().toStdString(), "--seconds", seconds,
                                             "--screenshot", shot.getFullPathName().toStdString() };
        arguments.insert (arguments.end(), extra.begin(), extra.end());
        const auto run = runTool (arguments);
        std::string said;
        for (const auto& line : run.lines)
            said += line + "\n";
        EXPECT_EQ (run.exitCode, 0) << said;
        EXPECT_EQ (run.after ("editor: "), "450x360");
        return juce::ImageFileFormat::loadFrom (shot);
    }

    static double difference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        double sum = 0.0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
            }
        return sum / (3.0 * area.getWidth() * area.getHeight());
    }

    // At 450 x 360 the workspace lies under the 86-pixel header and its panel is 450 x 270 at
    // y 88; the display window is (76, 70, 1648, 550) panel units of it.
    const juce::Rectangle<int> displayWindow { 19, 106, 412, 138 };
    // The low-cut handle's value text, below the centre of the display's baseline.
    const juce::Rectangle<int> handleText { 225 - 29, 106 + 77 + 8, 58, 14 };

    tarn::test::TemporaryHome home;
    PrivateXServer xServer;
};

TEST_F (HostWorkspaceTest, MusicMovesTheDisplay)
{
    const auto silent = screenshot ("silence.wav", "1.2");
    const auto early = screenshot ("music.wav", "1.2");
    const auto later = screenshot ("music.wav", "1.9");
    ASSERT_TRUE (silent.isValid() && early.isValid() && later.isValid());
    ASSERT_EQ (early.getWidth(), 450);

    EXPECT_GT (difference (silent, early, displayWindow), 2.0);
    EXPECT_GT (difference (early, later, displayWindow), 1.0);

    // The panel around the window stays where it is.
    EXPECT_LT (difference (silent, early, { 10, 300, 120, 10 }), 2.0);
}

TEST_F (HostWorkspaceTest, ALowCutFromTheHostMovesTheHandle)
{
    const auto off = screenshot ("silence.wav", "1.2");
    const auto offAgain = screenshot ("silence.wav", "1.2");
    const auto cut = screenshot ("silence.wav", "1.2", { "--param-at", "0.3:lowCut=300" });
    ASSERT_TRUE (off.isValid() && offAgain.isValid() && cut.isValid());

    EXPECT_LT (difference (off, offAgain, handleText), 1.0);
    EXPECT_GT (difference (off, cut, handleText), 4.0);
}

} // namespace
