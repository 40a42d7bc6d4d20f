/*
 * Checks that the engine's per-block calls and its snapshot read make no heap allocation. The
 * engine, the buffer and the descriptor copies are built first, and a scoped counter then watches
 * only the calls the audio thread makes.
 */
#include "AllocationCounter.h"
#include "ProbeEngine.h"

#include <gtest/gtest.h>

#include <limits>

// The audio thread's calls, as the processor makes them every block, must not touch the heap.
TEST (EngineBaseAudioPath, ProcessingAndParameterUpdatesAllocateNothing)
{
    tarn::test::ProbeEngine engine (tarn::test::probeDescriptors());
    engine.prepare ({ 48000.0, 256, 2, 2 });
    engine.reset();
    engine.markAnalyserValid = true;
    // NaN and 40 on the outputs send the counted loop through the sanitising and clip paths as
    // well.
    engine.outputFill = { 40.0f, std::numeric_limits<float>::quiet_NaN(),
                          tarn::test::ProbeEngine::passThrough, tarn::test::ProbeEngine::passThrough };

    tarn::test::StereoBuffer buffer (256);
    const auto descriptors = tarn::test::probeDescriptors();
    const auto block = buffer.block (256);

    tarn::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 50; ++i)
    {
        for (const auto& descriptor : descriptors)
            engine.setParameter (descriptor.id.c_str(), static_cast<float> (i));
        // A lookup miss on an unknown id must also stay off the heap.
        engine.setParameter ("notAParameter", 1.0f);
        engine.process (block);
        (void) engine.getParameter ("lowCut");
    }

    EXPECT_EQ (counter.allocations(), 0u);
}

TEST (EngineBaseAudioPath, ReadingTheSnapshotAllocatesNothing)
{
    tarn::test::ProbeEngine engine (tarn::test::probeDescriptors());
    engine.prepare ({ 48000.0, 64, 2, 2 });

    tarn::test::ScopedAllocationCounter counter;
    const auto snapshot = engine.getSnapshot();

    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (snapshot.blockCount, 0u);
}
