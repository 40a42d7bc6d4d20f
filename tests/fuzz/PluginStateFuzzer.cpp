// libFuzzer target: bytes as a host state blob restored into a Tarn processor.
#include "FuzzEntries.h"
#include "OrvanePluginProcessor.h"
#include "TarnModule.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace
{
// Kept until the process ends and never destroyed: at exit JUCE's own statics may already be
// gone, and libFuzzer can exit from anywhere.
juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;
orvane::dsp::OrvanePluginProcessor* processor = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The processor's session log and presets live under HOME: keep them out of the real one.
    auto home = (std::filesystem::temp_directory_path() / "tarn-fuzz-home-XXXXXX").string();

    if (::mkdtemp (home.data()) == nullptr)
        std::abort();

    ::setenv ("HOME", home.c_str(), 1);

    juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    processor = new orvane::dsp::OrvanePluginProcessor (std::make_unique<orvane::dsp::products::tarn::TarnModule>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto failure = tarn::test::fuzzPluginState (*processor, data, size);

    if (! failure.empty())
    {
        std::fprintf (stderr, "plugin state: %s\n", failure.c_str());
        std::abort();
    }

    return 0;
}
