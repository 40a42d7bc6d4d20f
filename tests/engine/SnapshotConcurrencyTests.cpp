/*
 * Races one writer thread against one reader thread and checks that no consistent read is torn and
 * that counts never go backwards. The first test publishes uniform snapshots straight through
 * publishSnapshot and reads them with tryReadSnapshot and readSnapshot. The second test runs
 * ProbeEngine's process on an audio thread while the test thread calls getSnapshot.
 */
#include "ProbeEngine.h"
#include "SnapshotFields.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using orvane::dsp::AnalysisSnapshot;
using orvane::dsp::PublishedSnapshot;

namespace
{
// True when every number of the copy carries the same value.
bool isUntorn (const AnalysisSnapshot& copy)
{
    // Numbers are compared as doubles, so the float fields and the uint64_t blockCount can be
    // checked against one value.
    const double first = static_cast<double> (copy.inputPeakLeft);
    // A copy with either flag false also counts as torn, since every published uniform snapshot
    // sets both.
    bool untorn = copy.fieldCurvesValid && copy.analyserValid;
    tarn::test::visitSnapshotNumbers (copy, [&] (const auto& number) { untorn = untorn && static_cast<double> (number) == first; });
    return untorn;
}
} // namespace

TEST (AnalysisSnapshotConcurrency, ConsistentReadsAreNeverTorn)
{
    // The writer keeps publishing for as long as the reader reads; values stay exact in a float.
    constexpr int readAttempts = 20000;
    // 2^24 = 16777216 is the largest range in which every integer is exact in a float. Beyond it a
    // float field would round and no longer equal blockCount.
    constexpr uint32_t largestValue = 1u << 24;
    PublishedSnapshot published;
    std::atomic<bool> reading { true };
    std::atomic<uint32_t> lastPublished { 0 };

    std::thread writer ([&] {
        // The writer stops either when the reader clears the flag or after publishing every value
        // up to largestValue.
        for (uint32_t value = 1; value <= largestValue && reading.load (std::memory_order_relaxed); ++value)
        {
            orvane::dsp::publishSnapshot (tarn::test::uniformSnapshot (value), published);
            // Stored only after the publication completes, so after the join it names the last
            // snapshot fully written.
            lastPublished.store (value, std::memory_order_relaxed);
        }
    });

    int tornConsistentReads = 0;
    uint64_t lastValue = 0;
    bool valuesWentBackwards = false;

    for (int attempt = 0; attempt < readAttempts; ++attempt)
    {
        AnalysisSnapshot copy;
        if (orvane::dsp::tryReadSnapshot (published, copy))
        {
            // Only successful consistent reads are judged. A blockCount of 0 means nothing has
            // been published yet, so that copy is not checked for uniformity.
            if (copy.blockCount != 0 && ! isUntorn (copy))
                ++tornConsistentReads;

            // The writer only ever increases the value, so any decrease seen by a consistent read
            // would be an out-of-order copy.
            valuesWentBackwards = valuesWentBackwards || copy.blockCount < lastValue;
            lastValue = copy.blockCount;
        }

        // The full protocol may fall back to an unchecked copy; it must still return at once.
        (void) orvane::dsp::readSnapshot (published);
    }

    reading.store (false);
    writer.join();

    EXPECT_EQ (tornConsistentReads, 0);
    EXPECT_FALSE (valuesWentBackwards);

    // After the join no writer is active, so this read sees the final publication.
    const auto settled = orvane::dsp::readSnapshot (published);
    EXPECT_TRUE (settled.blockCount == 0 || isUntorn (settled));
    EXPECT_EQ (settled.blockCount, lastPublished.load());
}

TEST (AnalysisSnapshotConcurrency, EditorReadsWhileTheAudioThreadProcesses)
{
    constexpr int blocks = 5000;
    tarn::test::ProbeEngine engine (tarn::test::probeDescriptors());
    engine.prepare ({ 48000.0, 64, 2, 2 });
    engine.markAnalyserValid = true;
    engine.analyserValue = -12.0f;
    std::atomic<bool> processing { true };

    std::thread audio ([&] {
        tarn::test::StereoBuffer buffer (64);
        for (int block = 0; block < blocks; ++block)
        {
            buffer.fill (0.5f);
            // The parameter cycles through 0.00 to 0.99, so the parameter store changes while the
            // editor thread reads.
            engine.setParameter ("tarn", static_cast<float> (block % 100) / 100.0f);
            engine.process (buffer.block (64));
        }
        processing.store (false);
    });

    uint64_t lastCount = 0;
    bool countWentBackwards = false;
    // The test thread plays the editor and keeps reading until the audio thread has finished all
    // blocks.
    while (processing.load())
    {
        const auto snapshot = engine.getSnapshot();
        countWentBackwards = countWentBackwards || snapshot.blockCount < lastCount;
        lastCount = snapshot.blockCount;
    }
    audio.join();

    EXPECT_FALSE (countWentBackwards);
    const auto settled = engine.getSnapshot();
    // One count per process call, so 5000 blocks give exactly 5000.
    EXPECT_EQ (settled.blockCount, static_cast<uint64_t> (blocks));
    EXPECT_EQ (settled.analyserRight[255], -12.0f);
    // outputFill stays at passThrough, so the 0.5 input reaches the output unchanged and is
    // expected as the left output peak.
    EXPECT_EQ (settled.outputPeakLeft, 0.5f);
}
