// Every committed fuzz corpus input, replayed through the fuzz targets' own entry points.
#include "FuzzEntries.h"
#include "OrvanePluginProcessor.h"
#include "TarnModule.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
// Returns the files directly inside the target's subfolder of TARN_FUZZ_CORPUS_DIR, sorted so
// inputs run in a fixed order.
juce::Array<juce::File> corpus (const char* target)
{
    const auto folder = juce::File (juce::String (TARN_FUZZ_CORPUS_DIR)).getChildFile (target);
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}

TEST (FuzzCorpus, PresetFileInputsKeepEveryProperty)
{
    const auto files = corpus ("preset_file");
    // An empty or missing corpus folder fails the test instead of letting it pass with nothing
    // checked.
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // An empty string means the fuzz entry found every property held; any other text describes
        // the failure.
        EXPECT_EQ (tarn::test::fuzzPresetFile (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize()), "")
            << file.getFileName();
    }
}

TEST (FuzzCorpus, PluginStateInputsKeepEveryProperty)
{
    tarn::test::TemporaryHome home;
    // One processor is reused for every input, so each input starts from whatever state the
    // previous one left.
    orvane::dsp::OrvanePluginProcessor processor (std::make_unique<orvane::dsp::products::tarn::TarnModule>());
    const auto files = corpus ("plugin_state");
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (tarn::test::fuzzPluginState (processor, static_cast<const uint8_t*> (bytes.getData()), bytes.getSize()), "")
            << file.getFileName();
    }
}

} // namespace
