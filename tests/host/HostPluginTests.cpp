// The built Tarn.vst3 as a host sees it: module identity, parameters, latency, bypass and bus
// layouts, driven through JUCE's VST3 hosting.
#include "HostedPlugin.h"
#include "ModuleFactory.h"
#include "TemporaryHome.h"
#include "TestSignal.h"

#include <gtest/gtest.h>

namespace
{
using tarn::host::HostedPlugin;

// Latency in samples that the plug-in must report. delayedInput shifts the dry input by this much,
// so every bypass comparison below depends on it.
constexpr int latency = 1024;
// Crossfade length the bypass tests expect. With the formulas below, the fade covers the 63
// samples starting at the switch, with mix 1/64 up to 63/64, and the 64th sample is already fully
// in the new state.
constexpr int rampLength = 64;
// Block length for prepare and render. Both bypass switch points are multiples of it, so each
// change lands on a block start.
constexpr int blockSize = 256;
constexpr double sampleRate = 48000.0;

// The bundle path comes from the TARN_PLUGIN_BUNDLE build definition.
const juce::File bundle { juce::String (TARN_PLUGIN_BUNDLE) };

// Uses EXPECT rather than ASSERT because GoogleTest's fatal assertions only work in void
// functions. A failed load is reported with its error text and returns null, so each caller still
// has to ASSERT_NE on the result.
std::unique_ptr<HostedPlugin> loadTarn()
{
    juce::String error;
    auto plugin = HostedPlugin::load (bundle, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// GoogleTest builds a new fixture object for each test, so each test gets its own TemporaryHome,
// created before the body and destroyed after it.
class HostPluginTest : public ::testing::Test
{
protected:
    tarn::test::TemporaryHome home;
};

// Reads the factory description straight from the bundle, without creating a plug-in instance.
TEST_F (HostPluginTest, ModuleDeclaresOneEffectAndOneControllerClass)
{
    juce::String error;
    const auto factory = tarn::host::readModuleFactory (bundle, error);
    ASSERT_TRUE (factory.has_value()) << error;

    EXPECT_EQ (factory->vendor, "Orvane DSP");
    EXPECT_TRUE (factory->exportsOnlyEntryPoints);
    // This is an ASSERT so that classes[0] and classes[1] below are never read from a shorter
    // list.
    ASSERT_EQ (factory->classes.size(), 2u);

    const auto& effect = factory->classes[0];
    EXPECT_EQ (effect.category, "Audio Module Class");
    EXPECT_EQ (effect.name, "Tarn");
    EXPECT_EQ (effect.subCategories, "Fx");
    EXPECT_EQ (effect.vendor, "Orvane DSP");
    EXPECT_EQ (effect.version, "1.0.0");
    EXPECT_EQ (effect.sdkVersion, "VST 3.7.2") << "the SDK that JUCE 7.0.5 bundles";
    EXPECT_EQ (effect.classFlags, 0u);
    EXPECT_EQ (effect.cardinality, 0x7FFFFFFF) << "any number of instances";

    const auto& controller = factory->classes[1];
    EXPECT_EQ (controller.category, "Component Controller Class");
    EXPECT_EQ (controller.name, "Tarn");
    // The processor and its controller must be registered under different class IDs.
    EXPECT_NE (controller.classId, effect.classId);

    // The class IDs carry the manufacturer and plug-in codes.
    EXPECT_TRUE (effect.classId.contains (juce::String::toHexString ("OvDpTrn1", 8, 0).toUpperCase())) << effect.classId;
}

TEST_F (HostPluginTest, HostSeesTheEightParametersInOrderThenTheBypass)
{
    auto plugin = loadTarn();
    ASSERT_NE (plugin, nullptr);

    struct Expected
    {
        const char* id;
        const char* name;
        const char* label;
    };

    // Expected in the order the host lists the parameters. The ids are compared after conversion
    // by HostedPlugin::vst3ParameterId, not as raw strings.
    const Expected expected[] {
        { "tarn", "Tarn", "" },
        { "outputTrim", "Output Trim", "dB" },
        { "body", "Body", "%" },
        { "bodyFrequency", "Body Frequency", "Hz" },
        { "bodyDecay", "Body Damping", "" },
        { "flavourMode", "Flavour", "" },
        { "flavourAmount", "Flavour Amount", "%" },
        { "lowCut", "Low Cut", "Hz" },
    };

    const auto parameters = plugin->getPluginParameters();
    // The bypass is not among these eight; it is checked separately below.
    ASSERT_EQ (parameters.size(), 8);

    for (int i = 0; i < 8; ++i)
    {
        // The cast gives access to the host-side parameter ID. The ASSERT ends the test at the
        // first parameter that is not of this type.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), HostedPlugin::vst3ParameterId (expected[i].id)) << expected[i].id;
        EXPECT_EQ (parameters[i]->getName (64), expected[i].name);
        EXPECT_EQ (parameters[i]->getLabel(), expected[i].label) << expected[i].id;
        EXPECT_TRUE (parameters[i]->isAutomatable()) << expected[i].id;
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (64), "Bypass");
    // The instance's full parameter list holds the bypass as its ninth entry, right after the
    // eight above.
    EXPECT_EQ (plugin->instance().getParameters()[8], bypass);

    // Percent parameters show and parse percent through the host.
    auto* body = plugin->findParameter ("body");
    ASSERT_NE (body, nullptr);
    // Normalised 0.5 reads as 50.00 and the text "42" parses to 0.42, so these two points agree
    // with a linear 0–100 percent mapping.
    EXPECT_EQ (body->getText (0.5f, 64), "50.00");
    EXPECT_FLOAT_EQ (body->getValueForText ("42"), 0.42f);
    // findParameter accepts a display name as well as an id: "Body Frequency" finds the fourth
    // parameter.
    EXPECT_EQ (plugin->findParameter ("Body Frequency"), parameters[3]);
}

TEST_F (HostPluginTest, ReportsTheLatencyBeforeAndAfterPrepare)
{
    auto plugin = loadTarn();
    ASSERT_NE (plugin, nullptr);

    // The latency is already reported right after loading, before any prepare call.
    EXPECT_EQ (plugin->getReportedLatency(), latency);

    plugin->prepare (sampleRate, blockSize);
    EXPECT_EQ (plugin->getHostLatency(), latency);
    EXPECT_EQ (plugin->getReportedLatency(), latency);
}

// Runs the signal through the plug-in block by block; bypassAt(blockStart) tells the bypass
// state to set before each block.
juce::AudioBuffer<float> render (HostedPlugin& plugin, const juce::AudioBuffer<float>& input,
                                 const std::function<bool (int)>& bypassAt)
{
    // The copy is processed in place, block by block, and returned.
    juce::AudioBuffer<float> output (input);

    // The last block may be shorter. For example, 1000 samples run as blocks of 256, 256, 256 and
    // 232.
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // Bypass is set before each block is processed, so a switch takes effect from that block's
        // first sample.
        plugin.setBypassed (bypassAt (start));
        // This buffer refers to the output's own channel memory at offset start, so processing it
        // writes straight into output.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                        std::min (blockSize, output.getNumSamples() - start));
        plugin.processBlock (block);
    }

    return output;
}

// The dry reference: silence for the first 1024 samples, then the input delayed by the latency.
// For example, n = 1500 returns input sample 476.
float delayedInput (const juce::AudioBuffer<float>& input, int channel, int n)
{
    return n < latency ? 0.0f : input.getSample (channel, n - latency);
}

TEST_F (HostPluginTest, BypassCrossfadesOver64SamplesAgainstTheInputDelayedBy1024)
{
    const auto input = tarn::host::makeTestSignal (sampleRate, 0.5);
    // The switch happens at sample 4096 and back at 12288. Both are block starts.
    constexpr int bypassOn = 16 * blockSize;
    constexpr int bypassOff = 48 * blockSize;

    // Two instances get the same settings and input. The reference is never bypassed, so its
    // output is the engine signal to compare against.
    auto reference = loadTarn();
    auto switched = loadTarn();
    ASSERT_TRUE (reference != nullptr && switched != nullptr);

    for (auto* plugin : { reference.get(), switched.get() })
    {
        // Set before prepare so that both instances start from the same state.
        plugin->setParameterFromText ("tarn", "0.9");
        plugin->prepare (sampleRate, blockSize);
    }

    const auto wet = render (*reference, input, [] (int) { return false; });
    // Bypassed for blocks 16 through 47.
    const auto out = render (*switched, input, [] (int start) { return start >= bypassOn && start < bypassOff; });

    int samplesThatDiffer = 0;

    // Only channels 0 and 1 are checked, so the test signal is expected to be stereo.
    for (int c = 0; c < 2; ++c)
    {
        for (int n = 0; n < input.getNumSamples(); ++n)
        {
            const float dry = delayedInput (input, c, n);
            const float engine = wet.getSample (c, n);
            const float actual = out.getSample (c, n);
            // Counts samples where the engine differs from the dry signal, to show that the
            // comparisons below really tell the two apart.
            samplesThatDiffer += engine != dry ? 1 : 0;

            if (n < bypassOn)
                ASSERT_EQ (actual, engine) << "before the switch, sample " << n;
            else if (n < bypassOn + rampLength - 1)
            {
                // At n = bypassOn the dry weight is 1/64, and at bypassOn + 62 it is 63/64. From
                // bypassOn + 63 the output must equal dry exactly.
                const float mix = static_cast<float> (n - bypassOn + 1) / rampLength;
                ASSERT_NEAR (actual, (1.0f - mix) * engine + mix * dry, 1.0e-5f) << "ramp on, sample " << n;
            }
            else if (n < bypassOff)
                ASSERT_EQ (actual, dry) << "bypassed, sample " << n;
            else if (n < bypassOff + rampLength - 1)
            {
                // The dry weight starts at 63/64 at bypassOff and falls to 1/64. After that the
                // output must match the reference exactly, which only holds if the engine kept
                // processing while bypassed.
                const float mix = 1.0f - static_cast<float> (n - bypassOff + 1) / rampLength;
                ASSERT_NEAR (actual, (1.0f - mix) * engine + mix * dry, 1.0e-5f) << "ramp off, sample " << n;
            }
            else
                ASSERT_EQ (actual, engine) << "the engine kept running while bypassed, sample " << n;
        }
    }

    // Counted over both channels, so the threshold is half of all checked samples.
    EXPECT_GT (samplesThatDiffer, input.getNumSamples()) << "the effect must change the signal for this test to mean anything";
}

TEST_F (HostPluginTest, BypassedFromTheStartOutputsExactlyTheDelayedInput)
{
    const auto input = tarn::host::makeTestSignal (sampleRate, 0.2);
    auto plugin = loadTarn();
    ASSERT_NE (plugin, nullptr);
    plugin->prepare (sampleRate, blockSize);

    // Every block is bypassed, including the first, so no ramp may appear anywhere.
    const auto out = render (*plugin, input, [] (int) { return true; });

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < input.getNumSamples(); ++n)
            ASSERT_EQ (out.getSample (c, n), delayedInput (input, c, n)) << "channel " << c << " sample " << n;
}

TEST_F (HostPluginTest, AcceptsMonoAndStereoAndRefusesOtherLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* name;
        Set input;
        Set output;
        bool accepted;
    };

    // Only matching mono-to-mono and stereo-to-stereo layouts are accepted. Mixed and multichannel
    // layouts are refused.
    const Case cases[] {
        { "stereo", Set::stereo(), Set::stereo(), true },
        { "mono", Set::mono(), Set::mono(), true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false },
        { "LCR", Set::createLCR(), Set::createLCR(), false },
        { "quadraphonic", Set::quadraphonic(), Set::quadraphonic(), false },
        { "5.1", Set::create5point1(), Set::create5point1(), false },
    };

    auto plugin = loadTarn();
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : cases)
        EXPECT_EQ (plugin->setMainBusLayout (c.input, c.output), c.accepted) << c.name;

    // Mono runs end to end: bypassed, the single channel is the delayed input.
    ASSERT_TRUE (plugin->setMainBusLayout (Set::mono(), Set::mono()));
    // Prepared after the layout change, so the instance runs with one channel.
    plugin->prepare (sampleRate, blockSize);
    EXPECT_EQ (plugin->getNumChannels(), 1);

    const auto stereo = tarn::host::makeTestSignal (sampleRate, 0.1);
    // The mono input is channel 0 of the stereo test signal.
    juce::AudioBuffer<float> mono (1, stereo.getNumSamples());
    mono.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());

    const auto out = render (*plugin, mono, [] (int) { return true; });

    for (int n = 0; n < mono.getNumSamples(); ++n)
        ASSERT_EQ (out.getSample (0, n), delayedInput (mono, 0, n)) << "sample " << n;
}

} // namespace
