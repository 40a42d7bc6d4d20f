/*
 * Runs the host tool as a child process and collects each output line until reading stops, then
 * its exit status and elapsed time. The returned ToolRun answers prefix queries over those lines.
 * writeWav makes 24-bit WAV inputs for such runs.
 */
#include "ToolRun.h"

#include "ChildProcess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sys/wait.h>

namespace tarn::test
{

namespace
{
// The tool path comes from the TARN_HOST_TOOL macro, so it is fixed when the tests are built.
const std::string hostTool { TARN_HOST_TOOL };
constexpr int childTimeoutMs = 120000;
} // namespace

bool ToolRun::printed (const std::string& prefix) const
{
    // rfind from position 0 can only match at the start, so this is a starts-with test; an empty
    // prefix matches any line.
    return std::any_of (lines.begin(), lines.end(), [&] (const auto& line) { return line.rfind (prefix, 0) == 0; });
}

std::string ToolRun::after (const std::string& prefix) const
{
    for (const auto& line : lines)
        if (line.rfind (prefix, 0) == 0)
            return line.substr (prefix.size());

    return {};
}

ToolRun runTool (const std::vector<std::string>& arguments)
{
    ToolRun run;
    ChildProcess child;
    const auto start = std::chrono::steady_clock::now();

    // If the tool cannot start, the run keeps exitCode -1, no lines and zero seconds.
    if (! child.start (hostTool, arguments, true))
        return run;

    while (auto line = child.readLine (childTimeoutMs))
        run.lines.push_back (*line);

    // exitCode stays -1 unless the child exited normally, so a run ended by a signal reads as -1.
    if (const auto status = child.waitForExit (childTimeoutMs); status.has_value() && WIFEXITED (*status))
        run.exitCode = WEXITSTATUS (*status);

    run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    return run;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::WavAudioFormat wav;
    ASSERT_TRUE (file.deleteFile()); // an output stream appends to an existing file
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.release(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

} // namespace tarn::test
