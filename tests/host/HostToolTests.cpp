// The tarn-host command line tool end to end: rendering WAV files through the built plug-in.
#include "TemporaryHome.h"
#include "ToolRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
using tarn::test::runTool;
using tarn::test::writeWav;

// Returns an empty buffer and leaves sampleRate unchanged when the file cannot be read. The reader
// takes the input stream whether or not opening succeeds.
juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return {};

    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

class HostToolTest : public ::testing::Test
{
protected:
    // Files go under the temporary home, which each test gets anew.
    juce::File folder() const { return juce::File (home.path().string()); }

    tarn::test::TemporaryHome home;
};

TEST_F (HostToolTest, BypassedRenderReturnsTheInputAlignedForTheLatency)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        // Seeded noise, so every run writes the same 20000 samples to each channel.
        juce::AudioBuffer<float> input (channels, 20000);
        juce::Random random (7);

        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < input.getNumSamples(); ++n)
                input.setSample (c, n, random.nextFloat() - 0.5f);

        const auto in = folder().getChildFile ("in.wav");
        const auto out = folder().getChildFile ("rendered/out.wav");
        // Writing and then reading back gives the values after WAV quantisation. The rendered
        // output is compared against those values, not against the original floats.
        writeWav (in, input, 44100.0);
        double quantisedRate = 0.0;
        const auto quantised = readWav (in, quantisedRate);

        // A block size of 300 does not divide the 1024-sample latency, so latency compensation is
        // exercised across block edges.
        const auto run = runTool ({ "render", "--input", in.getFullPathName().toStdString(), "--output",
                                    out.getFullPathName().toStdString(), "--bypass", "--block-size", "300" });
        ASSERT_EQ (run.exitCode, 0);
        EXPECT_TRUE (run.printed ("latency: 1024 samples"));
        EXPECT_TRUE (run.printed ("output: " + out.getFullPathName().toStdString()));
        EXPECT_TRUE (run.printed ("output peaks: channel 1 "));

        double sampleRate = 0.0;
        const auto output = readWav (out, sampleRate);
        EXPECT_EQ (sampleRate, 44100.0);
        ASSERT_EQ (output.getNumChannels(), channels);
        // The output has the input's length, and each sample must match the input at the same
        // index, so the tool removes the 1024-sample delay.
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples());

        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < output.getNumSamples(); ++n)
                ASSERT_EQ (output.getSample (c, n), quantised.getSample (c, n)) << "channel " << c << " sample " << n;
    }
}

TEST_F (HostToolTest, RendersTheGeneratedSignalWithParametersAndAProgram)
{
    const auto out = folder().getChildFile ("generated.wav");
    // No --input, so the tool renders its own signal. The parameters are named once by id and once
    // by display name, with values given as text.
    const auto run = runTool ({ "render", "--output", out.getFullPathName().toStdString(), "--program", "1",
                                "--param", "outputTrim=-6", "--param", "Flavour=Saturation", "--sample-rate", "44100" });
    ASSERT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.printed ("program: 1 \"Open Highs\""));
    EXPECT_TRUE (run.printed ("parameter: Output Trim = -6.0 dB"));
    EXPECT_TRUE (run.printed ("parameter: Flavour = Saturation"));

    double sampleRate = 0.0;
    const auto output = readWav (out, sampleRate);
    EXPECT_EQ (sampleRate, 44100.0);
    ASSERT_EQ (output.getNumChannels(), 2);
    // Longer than one second at 44100 Hz, and not silent.
    EXPECT_GT (output.getNumSamples(), 44100);
    EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.01f);
}

TEST_F (HostToolTest, RefusesWhatItCannotDo)
{
    const auto out = folder().getChildFile ("never.wav").getFullPathName().toStdString();

    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
    };

    // Exit code 1 means the request was valid but failed, such as an unknown parameter or program,
    // or a missing file. Exit code 2 means the command line itself was refused.
    const Case cases[] {
        { { "render", "--output", out, "--param", "noSuchParameter=1" }, 1 },
        { { "render", "--output", out, "--program", "99" }, 1 },
        { { "render", "--output", out, "--input", "/nonexistent/in.wav" }, 1 },
        { { "render", "--output", out, "--plugin", "/nonexistent/Tarn.vst3" }, 1 },
        { { "render", "--output", out, "--block-size", "0" }, 2 },
        { { "render", "--frobnicate" }, 2 },
        { { "transmogrify" }, 2 },
    };

    for (const auto& c : cases)
    {
        const auto run = runTool (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.arguments.back();
    }

    // None of the failed runs may leave an output file behind.
    EXPECT_FALSE (juce::File (out).exists());
}

} // namespace
