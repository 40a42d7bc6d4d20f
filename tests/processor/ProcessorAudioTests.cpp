// Block processing: the layout guard, the latency-matched dry path, the bypass crossfade and the
// final output sanitising, driven with a scripted engine whose output is a known constant.
#include "OrvanePluginProcessor.h"
#include "OrvaneSessionLog.h"
#include "ScriptedModule.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using orvane::dsp::OrvanePluginProcessor;
using tarn::test::EngineScript;
using tarn::test::ScriptedModule;

// The latency the scripted engine reports; the dry path is delayed by this many samples to line up
// with the engine's output.
constexpr int latency = 1024;
// The constant the scripted engine writes to every output sample, so any other value in the output
// came from the dry path or the ramp.
constexpr float wet = 0.25f;
// Bypass crossfade length in samples; the tests expect the mix to land exactly on its target at
// the 64th ramp sample.
constexpr int rampLength = 64;

// A deterministic input that differs from sample to sample and between channels.
float inputAt (int channel, int64_t n)
{
    // The modulus keeps the term in 0..996, so values lie in [-0.4, 0.596] and are always finite.
    // For example, channel 1 at n = 0 gives 0.001 × 101 − 0.4 = −0.299.
    return 0.001f * static_cast<float> ((n * 37 + channel * 101) % 997) - 0.4f;
}

struct LoggedEvent
{
    juce::String type;
    juce::String detail;
};

// Reads the session log back as JSON and keeps each event's type and detail in logged order; with
// no events array the list is empty.
std::vector<LoggedEvent> loggedEvents (OrvanePluginProcessor& processor)
{
    std::vector<LoggedEvent> events;
    const auto json = juce::JSON::parse (processor.getSessionLog().getSessionJson());

    if (auto* list = json["events"].getArray())
        for (const auto& event : *list)
            events.push_back ({ event["type"].toString(), event["detail"].toString() });

    return events;
}

// Keeps only dsp_anomaly details, in order, so tests can count them and read the running event
// number in the last one.
std::vector<juce::String> anomalyDetails (OrvanePluginProcessor& processor)
{
    std::vector<juce::String> details;

    for (const auto& event : loggedEvents (processor))
        if (event.type == "dsp_anomaly")
            details.push_back (event.detail);

    return details;
}

class ProcessorAudioTest : public ::testing::Test
{
public:
    // The script is shared with the module, so the test can set the engine's latency and wet value
    // here and later read back every call the processor made into it.
    ProcessorAudioTest()
    {
        script->latency = latency;
        script->wetValue = wet;
        processor = std::make_unique<OrvanePluginProcessor> (
            std::make_unique<ScriptedModule> (script, ScriptedModule::smallParameterSet()));
    }

    void prepare (int maximumBlockSize = 256, double sampleRate = 48000.0)
    {
        processor->prepareToPlay (sampleRate, maximumBlockSize);
        // A prepare clears the dry path, so the stream that dryAt models restarts at the current
        // position.
        streamStart = position;
    }

    // Runs n samples of the input (continuing where the previous block ended) through the
    // processor and returns the output.
    juce::AudioBuffer<float> run (int n, bool bypassed, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, n);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, inputAt (c, position + i));

        // Position advances before processing, so the next call continues the input where this
        // block ended.
        position += n;
        process (buffer, bypassed);
        return buffer;
    }

    void process (juce::AudioBuffer<float>& buffer, bool bypassed)
    {
        juce::MidiBuffer midi;

        if (bypassed)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);
    }

    // The dry signal at stream position n: the input delayed by the latency since the dry
    // path was last cleared.
    float dryAt (int channel, int64_t n) const
    {
        // With streamStart at 0, n = 1500 gives inputAt(c, 476), while n = 1000 falls before the
        // delay has filled and gives 0.
        return n - latency < streamStart ? 0.0f : inputAt (channel, n - latency);
    }

    // Members are built in declaration order before the constructor body runs, so this exists
    // before the processor is created.
    tarn::test::TemporaryHome home;
    std::shared_ptr<EngineScript> script = std::make_shared<EngineScript>();
    std::unique_ptr<OrvanePluginProcessor> processor;
    int64_t position = 0;
    int64_t streamStart = 0;
};

TEST_F (ProcessorAudioTest, PrepareHandsTheEngineTheSettingsAndLogsTheHostSetUp)
{
    prepare (512, 44100.0);

    EXPECT_EQ (script->prepareCalls, 1);
    // Prepare also resets the engine once.
    EXPECT_EQ (script->resetCalls, 1);
    EXPECT_DOUBLE_EQ (script->lastSettings.sampleRate, 44100.0);
    EXPECT_EQ (script->lastSettings.maxBlockSize, 512);
    EXPECT_EQ (script->lastSettings.numInputChannels, 2);
    EXPECT_EQ (script->lastSettings.numOutputChannels, 2);
    EXPECT_EQ (processor->getLatencySamples(), latency);

    // A second prepare, bypassing the helper, only to log a second host line. A whole-number rate
    // is logged without a decimal part, and a fractional one with it.
    processor->prepareToPlay (44100.5, 64);

    std::vector<juce::String> hostDetails;

    for (const auto& event : loggedEvents (*processor))
        if (event.type == "host")
            hostDetails.push_back (event.detail);

    ASSERT_EQ (hostDetails.size(), 2u);
    EXPECT_TRUE (hostDetails[0].startsWith ("44100 Hz / 512 samples / ")) << hostDetails[0];
    EXPECT_TRUE (hostDetails[1].startsWith ("44100.5 Hz / 64 samples / ")) << hostDetails[1];
}

TEST_F (ProcessorAudioTest, NotBypassedOutputsTheEngineAndPushesEveryParameterEveryBlock)
{
    prepare();
    // setValueNotifyingHost takes normalised values; the expected pushes show parameter 1 at 1.0
    // arriving at the engine as 2.0.
    processor->getParameters()[0]->setValueNotifyingHost (0.3f);
    processor->getParameters()[1]->setValueNotifyingHost (1.0f);

    for (int block = 1; block <= 2; ++block)
    {
        const auto out = run (200, false);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), wet);

        // Both parameters are pushed in every block, changed or not, so the count grows by two per
        // block.
        ASSERT_EQ (script->setParameterCalls, 2 * block);
    }

    // Indices 2 and 3 are the second block's pushes, in parameter order.
    EXPECT_STREQ (script->parameterIds[2], "gain");
    EXPECT_FLOAT_EQ (script->parameterValues[2], 0.3f);
    EXPECT_STREQ (script->parameterIds[3], "mode");
    EXPECT_FLOAT_EQ (script->parameterValues[3], 2.0f);
    EXPECT_EQ (script->processCalls, 2);
}

TEST_F (ProcessorAudioTest, BypassedFromTheFirstBlockOutputsTheDelayedDrySignalWithoutRamp)
{
    prepare (256);

    // 12 × 256 = 3072 samples covers the first 1024, which must be zero, and then the delayed
    // input.
    for (int block = 0; block < 12; ++block)
    {
        const auto start = position;
        const auto out = run (256, true);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (out.getSample (c, i), dryAt (c, start + i)) << "channel " << c << " sample " << start + i;
    }

    EXPECT_EQ (script->processCalls, 12) << "the engine keeps running while bypassed";
}

TEST_F (ProcessorAudioTest, SwitchingBypassOnRampsLinearlyToExactlyTheDrySignal)
{
    prepare (256);
    // 1500 samples fill the dry path past the latency, so the ramp blends wet with real input
    // rather than with zeros.
    run (1500, false);

    // Blocks shorter than the ramp: it carries on over the following blocks.
    const auto rampStart = position;

    for (int block = 0; block < 4; ++block)
    {
        const auto start = position;
        const auto out = run (48, true);

        for (int i = 0; i < 48; ++i)
        {
            const auto k = start + i - rampStart;
            // The mix after k + 1 ramp samples: k = 0 gives 1/64 and k = 63 gives 1. The first 48
            // ramp samples fall in block 0 and the last 16 in block 1.
            const float mix = std::min (1.0f, static_cast<float> (k + 1) / rampLength);

            for (int c = 0; c < 2; ++c)
            {
                const float dry = dryAt (c, start + i);

                // From the last ramp sample on, the output must equal the dry value exactly, not
                // just within tolerance.
                if (k >= rampLength - 1)
                    ASSERT_EQ (out.getSample (c, i), dry) << "ramp sample " << k;
                else
                    ASSERT_NEAR (out.getSample (c, i), (1.0f - mix) * wet + mix * dry, 1.0e-6f) << "ramp sample " << k;
            }
        }
    }
}

TEST_F (ProcessorAudioTest, SwitchingBackMidRampRestartsFromTheCurrentMix)
{
    prepare (256);
    // Longer than the latency, so the dry values mixed during both ramps are real input.
    run (1100, false);
    run (32, true); // the mix reaches 32/64

    const auto rampStart = position;

    for (int block = 0; block < 3; ++block)
    {
        const auto start = position;
        const auto out = run (32, false);

        for (int i = 0; i < 32; ++i)
        {
            const auto k = start + i - rampStart;
            // The ramp back starts from 0.5 and still spans 64 samples, falling by 0.5/64 per
            // sample: k = 31 gives 0.25 and k = 63 gives 0.
            const float mix = std::max (0.0f, 0.5f - 0.5f * static_cast<float> (k + 1) / rampLength);

            for (int c = 0; c < 2; ++c)
            {
                if (k >= rampLength - 1)
                    ASSERT_EQ (out.getSample (c, i), wet) << "ramp sample " << k;
                else
                    ASSERT_NEAR (out.getSample (c, i), (1.0f - mix) * wet + mix * dryAt (c, start + i), 1.0e-6f) << "ramp sample " << k;
            }
        }
    }
}

TEST_F (ProcessorAudioTest, AnOversizedBlockWhileBypassedRunsInPreparedSizeSubBlocks)
{
    prepare (256);
    // This first bypassed block latches the bypass state, so the 600-sample block that follows is
    // fully bypassed with no ramp.
    run (256, true);
    // Drops the latching block's counts, so the checks below see only the oversized block.
    script->clearObservations();

    const auto start = position;
    const auto out = run (600, true);

    // 600 = 256 + 256 + 88: while bypassed, the engine never receives more than the prepared 256
    // samples at once.
    ASSERT_EQ (script->processCalls, 3);
    EXPECT_EQ (script->processLengths[0], 256);
    EXPECT_EQ (script->processLengths[1], 256);
    EXPECT_EQ (script->processLengths[2], 88);
    EXPECT_EQ (script->setParameterCalls, 2) << "one parameter push for the whole host block";

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ (out.getSample (c, i), dryAt (c, start + i)) << "sample " << start + i;

    // Not bypassed and not ramping, the engine takes the whole block at once.
    run (600, false);
    // The run before this one ramps out of bypass, so only this second run is measured; its single
    // engine call takes all 600 samples.
    run (600, false);
    EXPECT_EQ (script->processLengths[static_cast<size_t> (script->processCalls - 1)], 600);
}

TEST_F (ProcessorAudioTest, AZeroSampleBlockChangesNothing)
{
    prepare (256);

    juce::AudioBuffer<float> empty (2, 0);
    process (empty, true);

    // An empty block does no engine work at all, not even a parameter push.
    EXPECT_EQ (script->processCalls, 0);
    EXPECT_EQ (script->setParameterCalls, 0);

    // Had the empty bypassed block latched the bypass state, this block would ramp.
    const auto out = run (128, false);

    for (int i = 0; i < 128; ++i)
        ASSERT_EQ (out.getSample (0, i), wet);
}

TEST_F (ProcessorAudioTest, ExtraBufferChannelsAreCleared)
{
    prepare (256);

    // Three buffer channels against the default stereo layout; channel 2 holds 0.9 and a NaN at
    // sample 7.
    juce::AudioBuffer<float> buffer (3, 100);

    for (int i = 0; i < 100; ++i)
    {
        buffer.setSample (0, i, inputAt (0, i));
        buffer.setSample (1, i, inputAt (1, i));
        buffer.setSample (2, i, i == 7 ? std::numeric_limits<float>::quiet_NaN() : 0.9f);
    }

    process (buffer, false);

    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ (buffer.getSample (2, i), 0.0f);
        ASSERT_EQ (buffer.getSample (0, i), wet);
    }

    // The cleared channel's NaN is not reported as an anomaly.
    EXPECT_TRUE (anomalyDetails (*processor).empty());
}

TEST_F (ProcessorAudioTest, BlocksThatBreakTheGuardBecomeSilence)
{
    struct Case
    {
        const char* name;
        std::function<void (ProcessorAudioTest&)> setUp;
        int bufferChannels;
    };

    // Each case leaves the processor unable to run a block normally: no prepare, a prepare
    // followed by a release, or a one-channel buffer for a two-channel layout.
    const Case cases[] {
        { "never prepared", [] (ProcessorAudioTest&) {}, 2 },
        { "released", [] (ProcessorAudioTest& t) { t.prepare(); t.processor->releaseResources(); }, 2 },
        { "too few buffer channels", [] (ProcessorAudioTest& t) { t.prepare(); }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh processor per case, so no earlier prepare carries over; the shared script keeps
        // its latency and wet value.
        processor = std::make_unique<OrvanePluginProcessor> (
            std::make_unique<ScriptedModule> (script, ScriptedModule::smallParameterSet()));
        c.setUp (*this);
        // Drops the calls made by the set-up's prepare, so the checks see only the guarded block.
        script->clearObservations();

        const auto out = run (64, false, c.bufferChannels);

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.0f);

        EXPECT_EQ (script->processCalls, 0);
        EXPECT_EQ (script->setParameterCalls, 0);
    }
}

TEST_F (ProcessorAudioTest, ResetClearsTheDryPathAndLatchesBypassAgain)
{
    prepare (256);
    run (2000, true);

    processor->reset();
    // One reset came from prepare and one from this call.
    EXPECT_EQ (script->resetCalls, 2);
    // Reset clears the dry path, so the dry model restarts here.
    streamStart = position;

    // Latched at once, so no ramp from the bypassed state.
    auto out = run (100, false);

    // Wet from the first sample, although the block before the reset was bypassed, so no ramp ran.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (out.getSample (1, i), wet);

    processor->reset();
    streamStart = position;
    const auto start = position;
    // After the second reset, the first 1024 output samples are zero and the rest are the input
    // delayed from the reset point.
    out = run (1200, true);

    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ (out.getSample (1, i), dryAt (1, start + i)) << "sample " << i;
}

TEST_F (ProcessorAudioTest, NonFiniteInputReachesTheDryPathAsZero)
{
    prepare (256);

    juce::AudioBuffer<float> buffer (2, 256);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (c, i, inputAt (c, position + i));

    // NaN on channel 0 at sample 10 and −infinity on channel 1 at sample 11.
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 11, -std::numeric_limits<float>::infinity());
    // Advanced by hand because this block is processed directly rather than through run.
    position += 256;
    process (buffer, true);

    bool sawPoisonedPosition = false;

    // Runs to 2048 so the delayed positions 1034 and 1035 are covered.
    while (position < 2048)
    {
        const auto start = position;
        const auto out = run (256, true);

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < 256; ++i)
            {
                const auto n = start + i;
                // These two positions carry the poisoned inputs after the 1024-sample delay and
                // must come out as 0, not as a non-finite value.
                const bool poisoned = (c == 0 && n == 10 + latency) || (c == 1 && n == 11 + latency);
                sawPoisonedPosition |= poisoned;
                ASSERT_EQ (out.getSample (c, i), poisoned ? 0.0f : dryAt (c, n)) << "channel " << c << " sample " << n;
            }
        }
    }

    EXPECT_TRUE (sawPoisonedPosition);
    // Non-finite input is replaced silently, without an anomaly event.
    EXPECT_TRUE (anomalyDetails (*processor).empty());
}

TEST_F (ProcessorAudioTest, NonFiniteEngineOutputIsReplacedAndCountedAcrossPrepares)
{
    const float poisons[] { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::infinity() };

    // As the expectations show, the scripted engine writes nonFiniteValue only at sample 3 of
    // channel 0.
    script->nonFiniteIndex = 3;
    prepare (256);
    int block = 0;

    for (const float poison : poisons)
    {
        script->nonFiniteValue = poison;
        const auto out = run (128, false);
        ++block;

        for (int i = 0; i < 128; ++i)
        {
            ASSERT_EQ (out.getSample (0, i), i == 3 ? 0.0f : wet);
            ASSERT_EQ (out.getSample (1, i), wet);
        }

        const auto details = anomalyDetails (*processor);
        ASSERT_EQ (details.size(), static_cast<size_t> (block));
        // One anomaly per block with a running count, so blocks 1, 2 and 3 log events 1, 2 and 3.
        EXPECT_EQ (details.back(), "Non-finite output sanitized, event " + juce::String (block));
    }

    // The count runs on across a new prepare; a ramp mixes the infinity in and is caught too.
    prepare (256);
    // Still the last poison, −infinity, which gives event 4.
    run (128, false);
    // Switching to bypass ramps. At sample 3 the engine still has weight 1 − 4/64, so the infinity
    // reaches the mix and becomes event 5. The 128 samples complete the ramp.
    run (128, true);

    const auto details = anomalyDetails (*processor);
    ASSERT_EQ (details.size(), 5u);
    EXPECT_EQ (details[3], "Non-finite output sanitized, event 4");
    EXPECT_EQ (details[4], "Non-finite output sanitized, event 5");

    // Fully bypassed, the engine's infinity never reaches the output.
    run (256, true);
    // No new event: the block after the completed ramp is fully dry.
    EXPECT_EQ (anomalyDetails (*processor).size(), 5u);
}

TEST_F (ProcessorAudioTest, MonoLayoutProcessesOneChannel)
{
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (mono));

    prepare (256);
    // The engine is prepared with the single channel of the accepted mono layout.
    EXPECT_EQ (script->lastSettings.numInputChannels, 1);
    EXPECT_EQ (script->lastSettings.numOutputChannels, 1);

    const auto start = position;
    // A one-channel buffer; 1500 samples cover both the zero stretch and the delayed input.
    const auto out = run (1500, true, 1);

    for (int i = 0; i < 1500; ++i)
        ASSERT_EQ (out.getSample (0, i), dryAt (0, start + i));
}

class FixedPlayHead final : public juce::AudioPlayHead
{
public:
    // Returns the same stored position on every query; a nullopt position models a host that
    // supplies none.
    explicit FixedPlayHead (juce::Optional<PositionInfo> p) : position (std::move (p)) {}
    juce::Optional<PositionInfo> getPosition() const override { return position; }

private:
    juce::Optional<PositionInfo> position;
};

TEST_F (ProcessorAudioTest, TheEngineGetsTheHostTempoOr120)
{
    // Builds a position with the given playing state, and a tempo only when one is given.
    auto positionWith = [] (std::optional<double> bpm, bool playing) {
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (playing);

        if (bpm.has_value())
            info.setBpm (*bpm);

        return juce::Optional<juce::AudioPlayHead::PositionInfo> (info);
    };

    struct Case
    {
        const char* name;
        std::unique_ptr<FixedPlayHead> playHead;
        double bpm;
        bool playing;
    };

    // The engine should get 120 whenever no tempo is available, and a playing state only when the
    // host reports one.
    Case cases[] {
        { "no play head", nullptr, 120.0, false },
        { "no position", std::make_unique<FixedPlayHead> (juce::nullopt), 120.0, false },
        { "tempo and playing", std::make_unique<FixedPlayHead> (positionWith (93.5, true)), 93.5, true },
        { "playing without tempo", std::make_unique<FixedPlayHead> (positionWith (std::nullopt, true)), 120.0, true },
    };

    prepare (256);

    for (auto& c : cases)
    {
        // The processor keeps only a raw pointer; the cases own the play heads.
        processor->setPlayHead (c.playHead.get());
        run (64, false);
        EXPECT_DOUBLE_EQ (script->lastBpm, c.bpm) << c.name;
        EXPECT_EQ (script->lastIsPlaying, c.playing) << c.name;
    }

    // Detached before the cases, which own the play heads, are destroyed at the end of the test,
    // so the processor keeps no pointer to a freed play head.
    processor->setPlayHead (nullptr);
}

} // namespace
