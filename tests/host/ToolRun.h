#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace tarn::test
{

// One run of the built tarn-host: its exit code, its output and error lines, how long it took.
struct ToolRun
{
    int exitCode = -1;
    std::vector<std::string> lines;
    double seconds = 0.0;

    bool printed (const std::string& prefix) const;

    // The rest of the first line that starts with the prefix, or empty.
    std::string after (const std::string& prefix) const;
};

ToolRun runTool (const std::vector<std::string>& arguments);

// Writes a 24-bit WAV file, replacing the file.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

} // namespace tarn::test
