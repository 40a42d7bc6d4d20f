/*
 * Tests the engine base through a probe product: parameter storage and clamping, how prepare
 * clamps its settings, and what each processed block does to the output and to the published
 * analysis snapshot. The probe's outputFill sets what each output channel receives and its
 * blockInputPeak sets the level the block reports. Its counters show which hooks the base called
 * and with how many samples. Each test reads both what the base handed the probe and what it
 * published through getSnapshot.
 */
#include "ProbeEngine.h"
#include "Sanitise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using orvane::dsp::AnalysisSnapshot;
using orvane::dsp::ProcessBlock;
using orvane::dsp::ProcessSpec;
using tarn::test::ProbeEngine;
using tarn::test::StereoBuffer;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Gives 48 kHz with two inputs and two outputs, in the field order sample rate, block size,
// inputs, outputs.
ProcessSpec stereoSpec (int blockSize = 64)
{
    return { 48000.0, blockSize, 2, 2 };
}

// Checks every counter, peak and flag, the whole level history, and the left analyser array.
void expectSnapshotCleared (const AnalysisSnapshot& snapshot)
{
    EXPECT_EQ (snapshot.blockCount, 0u);
    EXPECT_EQ (snapshot.clipCount, 0u);
    EXPECT_EQ (snapshot.clipPeak, 0.0f);
    EXPECT_EQ (snapshot.cpuMilliseconds, 0.0f);
    EXPECT_EQ (snapshot.cpuMillisecondsMax, 0.0f);
    EXPECT_EQ (snapshot.inputPeakLeft, 0.0f);
    EXPECT_EQ (snapshot.inputPeakRight, 0.0f);
    EXPECT_EQ (snapshot.outputPeakLeft, 0.0f);
    EXPECT_EQ (snapshot.outputPeakRight, 0.0f);
    EXPECT_EQ (snapshot.blockInputPeak, 0.0f);
    EXPECT_FALSE (snapshot.analyserValid);
    EXPECT_FALSE (snapshot.fieldCurvesValid);
    for (float level : snapshot.levelHistory)
        EXPECT_EQ (level, 0.0f);
    for (float value : snapshot.analyserLeft)
        EXPECT_EQ (value, 0.0f);
}
} // namespace

TEST (SanitiseSample, SilencesNonFiniteAndLimitsToThirtyTwo)
{
    struct Case
    {
        float in;
        float out;
    };
    // Non-finite input becomes silence rather than a limit, while finite values are clamped to
    // ±32, with 32 itself kept.
    const Case cases[] = { { notANumber, 0.0f }, { infinity, 0.0f }, { -infinity, 0.0f }, { 40.0f, 32.0f }, { -40.0f, -32.0f }, { 32.0f, 32.0f }, { -0.5f, -0.5f }, { 0.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (orvane::dsp::sanitiseSample (c.in), c.out) << "input " << c.in;
}

TEST (EngineBaseParameters, FreshStoreHoldsClampedDefaultsAndLaterDuplicatesWin)
{
    ProbeEngine engine (tarn::test::probeDescriptors());

    // The expected values show out-of-range defaults already clamped, and for the id listed twice
    // the value read is 0.7.
    EXPECT_EQ (engine.getParameter ("tarn"), 0.5f);
    EXPECT_EQ (engine.getParameter ("bodyFrequency"), 180.0f);
    EXPECT_EQ (engine.getParameter ("lowCut"), 0.0f);
    EXPECT_EQ (engine.getParameter ("inverted"), 5.0f);
    EXPECT_EQ (engine.getParameter ("defaultAboveRange"), 1.0f);
    EXPECT_EQ (engine.getParameter ("twice"), 0.7f);
    EXPECT_EQ (engine.getLatencySamples(), 0);
}

TEST (EngineBaseParameters, SetParameterClampsUpperBoundFirst)
{
    struct Case
    {
        const char* id;
        float value;
        float stored;
    };
    // NaN and +infinity both land on lowCut's top of 300 and -infinity on its bottom of 0. For
    // inverted, every input, NaN included, reads 5.
    const Case cases[] = {
        { "lowCut", notANumber, 300.0f },
        { "lowCut", infinity, 300.0f },
        { "lowCut", -infinity, 0.0f },
        { "lowCut", 120.5f, 120.5f },
        { "bodyFrequency", 10.0f, 50.0f },
        { "bodyFrequency", 900.0f, 800.0f },
        { "tarn", -0.0f, 0.0f },
        { "inverted", 0.0f, 5.0f },
        { "inverted", 3.0f, 5.0f },
        { "inverted", notANumber, 5.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh engine per case keeps an earlier set from leaking into the next one.
        ProbeEngine engine (tarn::test::probeDescriptors());
        engine.setParameter (c.id, c.value);
        EXPECT_EQ (engine.getParameter (c.id), c.stored) << c.id << " <- " << c.value;
    }
}

TEST (EngineBaseParameters, UnknownAndNullIdsChangeNothing)
{
    ProbeEngine engine (tarn::test::probeDescriptors());
    engine.setParameter ("tarn", 0.25f);

    engine.setParameter ("unknown", 1.0f);
    engine.setParameter (nullptr, 1.0f);
    // Ids match only as whole strings: a prefix or a trailing space is a miss.
    engine.setParameter ("tar", 1.0f);
    engine.setParameter ("tarn ", 1.0f);

    EXPECT_EQ (engine.getParameter ("tarn"), 0.25f);
    // getParameter reads 0 for an unknown or null id, while valueOr hands back its fallback only
    // on a miss.
    EXPECT_EQ (engine.getParameter ("unknown"), 0.0f);
    EXPECT_EQ (engine.getParameter (nullptr), 0.0f);
    EXPECT_EQ (engine.valueOr ("unknown", 42.0f), 42.0f);
    EXPECT_EQ (engine.valueOr ("tarn", 42.0f), 0.25f);
}

TEST (EngineBaseParameters, StoreKeepsValuesAcrossPrepareAndReset)
{
    ProbeEngine engine (tarn::test::probeDescriptors());
    engine.setParameter ("lowCut", 80.0f);
    engine.prepare (stereoSpec());
    engine.reset();
    EXPECT_EQ (engine.getParameter ("lowCut"), 80.0f);
}

TEST (EngineBasePrepare, ClampsTheSettingsBeforeHandingThemToTheProduct)
{
    struct Case
    {
        ProcessSpec requested;
        ProcessSpec expected;
    };
    const double doubleNan = std::numeric_limits<double>::quiet_NaN();
    const double doubleInf = std::numeric_limits<double>::infinity();
    // A sample rate below 8000 or not finite becomes 8000; the block size and the output count are
    // raised to at least 1, and the input count to at least 0.
    const Case cases[] = {
        { { 0.0, 0, -1, 0 }, { 8000.0, 1, 0, 1 } },
        { { doubleNan, 512, 2, 2 }, { 8000.0, 512, 2, 2 } },
        { { doubleInf, 512, 2, 2 }, { 8000.0, 512, 2, 2 } },
        { { -doubleInf, 512, 2, 2 }, { 8000.0, 512, 2, 2 } },
        { { 7999.0, -5, 1, -3 }, { 8000.0, 1, 1, 1 } },
        { { 96000.0, 2048, 6, 8 }, { 96000.0, 2048, 6, 8 } },
    };

    for (const auto& c : cases)
    {
        ProbeEngine engine (tarn::test::probeDescriptors());
        engine.prepare (c.requested);

        // The spec the probe received in its prepare hook and the one the base keeps must agree.
        for (const ProcessSpec* seen : std::initializer_list<const ProcessSpec*> { &engine.preparedSpec, &engine.currentSpec() })
        {
            EXPECT_EQ (seen->sampleRate, c.expected.sampleRate);
            EXPECT_EQ (seen->maxBlockSize, c.expected.maxBlockSize);
            EXPECT_EQ (seen->numInputChannels, c.expected.numInputChannels);
            EXPECT_EQ (seen->numOutputChannels, c.expected.numOutputChannels);
        }
        EXPECT_EQ (engine.prepareCalls, 1);
    }
}

TEST (EngineBasePrepare, DefaultSettingsBeforeFirstPrepare)
{
    ProbeEngine engine (tarn::test::probeDescriptors());
    const auto& spec = engine.currentSpec();
    // These values hold until the first prepare.
    EXPECT_EQ (spec.sampleRate, 44100.0);
    EXPECT_EQ (spec.maxBlockSize, 512);
    EXPECT_EQ (spec.numInputChannels, 2);
    EXPECT_EQ (spec.numOutputChannels, 2);
}

TEST (EngineBaseProcess, OutputSanitisingAndClipDetection)
{
    struct Case
    {
        float written;
        float leaves;
        bool clips;
    };
    // Clipping is judged after sanitising: a magnitude of 1 or more clips, but NaN and infinity
    // become 0 and do not clip. For example, 40 is written out as 32 and counts.
    const Case cases[] = {
        { 1.0f, 1.0f, true },
        { -1.0f, -1.0f, true },
        { 0.9999f, 0.9999f, false },
        { 40.0f, 32.0f, true },
        { -40.0f, -32.0f, true },
        { notANumber, 0.0f, false },
        { infinity, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        ProbeEngine engine (tarn::test::probeDescriptors());
        engine.prepare (stereoSpec());
        engine.outputFill = { c.written, 0.25f, ProbeEngine::passThrough, ProbeEngine::passThrough };

        StereoBuffer buffer (16);
        engine.process (buffer.block (16));

        for (float sample : buffer.samples[0])
            EXPECT_EQ (sample, c.leaves) << "written " << c.written;

        const auto snapshot = engine.getSnapshot();
        // The clip peak is the largest magnitude over both channels in the clipping block: 1.0
        // against the right's 0.25 gives 1.0.
        const float peak = std::max (std::abs (c.leaves), 0.25f);
        EXPECT_EQ (snapshot.outputPeakLeft, std::abs (c.leaves)) << "written " << c.written;
        EXPECT_EQ (snapshot.outputPeakRight, 0.25f);
        EXPECT_EQ (snapshot.clipCount, c.clips ? 1u : 0u) << "written " << c.written;
        EXPECT_EQ (snapshot.clipPeak, c.clips ? peak : 0.0f) << "written " << c.written;
    }
}

TEST (EngineBaseProcess, ClipPeakFollowsTheLastClippingBlock)
{
    ProbeEngine engine (tarn::test::probeDescriptors());
    engine.prepare (stereoSpec());
    StereoBuffer buffer (8);

    for (float value : { 3.0f, 0.5f, 1.5f, 0.2f })
    {
        engine.outputFill = { value, value, ProbeEngine::passThrough, ProbeEngine::passThrough };
        engine.process (buffer.block (8));
    }

    const auto snapshot = engine.getSnapshot();
    // Blocks at 3 and 1.5 clip, so 2 clips are counted. The peak is replaced by the later block's
    // 1.5 rather than kept at the maximum of 3.
    EXPECT_EQ (snapshot.clipCount, 2u);
    EXPECT_EQ (snapshot.clipPeak, 1.5f);
    EXPECT_EQ (snapshot.blockCount, 4u);
}

TEST (EngineBaseProcess, ThirdOutputCountsForClipsButNotForChannelPeaks)
{
    ProbeEngine engine (tarn::test::probeDescriptors());
    engine.prepare ({ 48000.0, 32, 3, 3 });
    // With three outputs the fourth fill entry goes unused.
    engine.outputFill = { 0.5f, -0.75f, 2.0f, ProbeEngine::passThrough };

    StereoBuffer buffer (32, 3);
    engine.process (buffer.block (32));

    const auto snapshot = engine.getSnapshot();
    // Only the first two outputs feed the left and right peaks, yet the third's 2.0 still counts
    // as a clip and sets the clip peak.
    EXPECT_EQ (snapshot.outputPeakLeft, 0.5f);
    EXPECT_EQ (snapshot.outputPeakRight, 0.75f);
    EXPECT_EQ (snapshot.clipCount, 1u);
    EXPECT_EQ (snapshot.clipPeak, 2.0f);
}

TEST (EngineBaseProcess, InputPeaksAreMeasuredBeforeTheHookOverwritesTheBuffer)
{
    struct Case
    {
        int channels;
        float left;
        float right;
        float peakLeft;
        float peakRight;
    };
    // Input peaks take magnitudes with no sanitising: NaN is ignored, giving 0, and -infinity
    // reads infinity. A channel beyond the input count reads 0, so one input leaves the right peak
    // at 0.
    const Case cases[] = {
        { 2, -0.6f, 0.3f, 0.6f, 0.3f },
        { 1, 0.7f, 0.0f, 0.7f, 0.0f },
        { 2, notANumber, 0.3f, 0.0f, 0.3f },
        { 2, -infinity, 0.3f, infinity, 0.3f },
        { 0, 0.9f, 0.9f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        ProbeEngine engine (tarn::test::probeDescriptors());
        engine.prepare (stereoSpec());
        engine.outputFill = { 0.1f, 0.1f, ProbeEngine::passThrough, ProbeEngine::passThrough };

        StereoBuffer buffer (16);
        buffer.samples[0][5] = c.left;
        buffer.samples[1][9] = c.right;
        auto block = buffer.block (16);
        block.numInputChannels = c.channels;
        engine.process (block);

        const auto snapshot = engine.getSnapshot();
        EXPECT_EQ (snapshot.inputPeakLeft, c.peakLeft) << "left " << c.left << ", " << c.channels << " inputs";
        EXPECT_EQ (snapshot.inputPeakRight, c.peakRight) << "right " << c.right << ", " << c.channels << " inputs";
    }
}

TEST (EngineBaseProcess, NullPointersAreSkipped)
{
    ProbeEngine engine (tarn::test::probeDescriptors());
    engine.prepare (stereoSpec());
    engine.outputFill = { 5.0f, 5.0f, ProbeEngine::passThrough, ProbeEngine::passThrough };

    std::vector<float> right (8, 0.0f);
    // A null channel is skipped while the right channel still gets the probe's 5, which clips
    // once.
    float* channels[] = { nullptr, right.data() };
    ProcessBlock block;
    block.outputs = channels;
    block.inputs = channels;
    block.numInputChannels = 2;
    block.numOutputChannels = 2;
    block.numSamples = 8;
    engine.process (block);

    // A block with no channel arrays at all still counts as a block but adds no clip.
    ProcessBlock noArrays;
    noArrays.numInputChannels = 2;
    noArrays.numOutputChannels = 2;
    noArrays.numSamples = 8;
    engine.process (noArrays);

    const auto snapshot = engine.getSnapshot();
    EXPECT_EQ (snapshot.blockCount, 2u);
    EXPECT_EQ (snapshot.clipCount, 1u);
    EXPECT_EQ (right[0], 5.0f);
}

TEST (EngineBaseProcess, ZeroSampleBlockStillCallsTheHookAndShiftsHistory)
{
    ProbeEngine engine (tarn::test::probeDescriptors());
    engine.prepare (stereoSpec());
    StereoBuffer buffer (16);

    engine.blockInputPeak = 0.5f;
    // Each block pushes one entry into a 64-entry history whose newest entry is index 63, so the
    // empty block's 0.25 pushes 0.5 back to index 62.
    engine.process (buffer.block (16));
    engine.blockInputPeak = 0.25f;
    engine.process (buffer.block (0));

    const auto snapshot = engine.getSnapshot();
    EXPECT_EQ (engine.hookCalls, 2);
    EXPECT_EQ (engine.lastHookSamples, 0);
    EXPECT_EQ (snapshot.blockCount, 2u);
    EXPECT_EQ (snapshot.levelHistory[62], 0.5f);
    EXPECT_EQ (snapshot.levelHistory[63], 0.25f);
    EXPECT_EQ (snapshot.levelHistory[61], 0.0f);
}

TEST (EngineBaseProcess, NegativeSampleCountIsAnEmptyBlock)
{
    ProbeEngine engine (tarn::test::probeDescriptors());
    engine.prepare (stereoSpec());
    engine.outputFill = { 2.0f, 2.0f, ProbeEngine::passThrough, ProbeEngine::passThrough };

    StereoBuffer buffer (16);
    buffer.fill (50.0f);
    // A negative count acts like zero samples: the buffer keeps its 50s unsanitised and nothing is
    // measured, though the block is still counted.
    engine.process (buffer.block (-5));

    EXPECT_EQ (engine.lastHookSamples, 0);
    for (const auto& channel : buffer.samples)
        for (float sample : channel)
            EXPECT_EQ (sample, 50.0f);

    const auto snapshot = engine.getSnapshot();
    EXPECT_EQ (snapshot.blockCount, 1u);
    EXPECT_EQ (snapshot.clipCount, 0u);
    EXPECT_EQ (snapshot.inputPeakLeft, 0.0f);
}

TEST (EngineBaseProcess, LevelHistoryClampsToUnitRangeWithNanAsFull)
{
    ProbeEngine engine (tarn::test::probeDescriptors());
    engine.prepare (stereoSpec());
    StereoBuffer buffer (4);

    const float peaks[] = { notANumber, 2.0f, -1.0f, 0.4f, infinity };
    for (float peak : peaks)
    {
        engine.blockInputPeak = peak;
        engine.process (buffer.block (4));
    }

    const auto snapshot = engine.getSnapshot();
    // NaN and infinity read as a full 1 and values are clamped to 0 through 1; the five blocks
    // fill entries 59 to 63.
    const float expected[] = { 1.0f, 1.0f, 0.0f, 0.4f, 1.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (snapshot.levelHistory[59 + i], expected[i]) << "entry " << 59 + i;
}

TEST (EngineBaseProcess, HistoryKeepsTheLastSixtyFourBlocksOldestFirst)
{
    ProbeEngine engine (tarn::test::probeDescriptors());
    engine.prepare (stereoSpec());
    StereoBuffer buffer (4);

    for (int block = 1; block <= 70; ++block)
    {
        engine.blockInputPeak = static_cast<float> (block) / 100.0f;
        engine.process (buffer.block (4));
    }

    const auto snapshot = engine.getSnapshot();
    // With 70 blocks of 0.01 to 0.70, the first six drop out, so entry 0 holds block 7's 0.07 and
    // entry 63 holds block 70's 0.70.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (snapshot.levelHistory[i], static_cast<float> (i + 7) / 100.0f) << "entry " << i;
}

TEST (EngineBaseProcess, CpuTimeIsMeasuredAndItsMaximumKept)
{
    ProbeEngine engine (tarn::test::probeDescriptors());
    engine.prepare (stereoSpec());
    StereoBuffer buffer (64);

    for (int i = 0; i < 5; ++i)
    {
        engine.process (buffer.block (64));
        const auto snapshot = engine.getSnapshot();
        // Only the bounds can be checked, since the time depends on the machine: the time is never
        // negative and the maximum never falls below the latest value.
        EXPECT_GE (snapshot.cpuMilliseconds, 0.0f);
        EXPECT_GE (snapshot.cpuMillisecondsMax, snapshot.cpuMilliseconds);
    }
}

TEST (EngineBaseLifecycle, UnpreparedEngineOutputsSilenceAndPublishesNothing)
{
    ProbeEngine engine (tarn::test::probeDescriptors());
    engine.outputFill = { 0.5f, 0.5f, ProbeEngine::passThrough, ProbeEngine::passThrough };

    StereoBuffer buffer (32);
    // Before any prepare the base zeroes the outputs itself, overwriting the 0.8, and never calls
    // the hook.
    buffer.fill (0.8f);
    engine.process (buffer.block (32));

    EXPECT_EQ (engine.hookCalls, 0);
    for (const auto& channel : buffer.samples)
        for (float sample : channel)
            EXPECT_EQ (sample, 0.0f);
    expectSnapshotCleared (engine.getSnapshot());
}

TEST (EngineBaseLifecycle, ResetAndPrepareClearTheSnapshot)
{
    for (bool viaReset : { true, false })
    {
        ProbeEngine engine (tarn::test::probeDescriptors());
        engine.prepare (stereoSpec());
        engine.outputFill = { 4.0f, 4.0f, ProbeEngine::passThrough, ProbeEngine::passThrough };
        engine.blockInputPeak = 0.9f;
        engine.markAnalyserValid = true;
        // The analyser value is set so that the clearing below has something to clear.
        engine.analyserValue = -30.0f;

        StereoBuffer buffer (32);
        buffer.fill (0.6f);
        engine.process (buffer.block (32));
        engine.process (buffer.block (32));

        const auto busy = engine.getSnapshot();
        ASSERT_EQ (busy.blockCount, 2u);
        ASSERT_TRUE (busy.analyserValid);
        ASSERT_EQ (busy.analyserLeft[100], -30.0f);

        if (viaReset)
            engine.reset();
        else
            engine.prepare (stereoSpec());

        expectSnapshotCleared (engine.getSnapshot());
        // Reset clears without calling the prepare hook, and prepare clears without calling the
        // reset hook.
        EXPECT_EQ (engine.resetCalls, viaReset ? 1 : 0);
        EXPECT_EQ (engine.prepareCalls, viaReset ? 1 : 2);
    }
}
