/*
 * Single-threaded checks of the snapshot publication protocol: a full round trip, that arrays
 * behind a false valid flag are neither copied nor read, and what a reader does when it finds the
 * sequence odd. Every number gets a distinct value from the shared field visitor, so a misplaced
 * field shows as a position mismatch in one flat vector.
 */
#include "SnapshotFields.h"

#include <gtest/gtest.h>

#include <vector>

using orvane::dsp::AnalysisSnapshot;
using orvane::dsp::PublishedSnapshot;

namespace
{
// Each number gets its own value, so a field copied into the wrong place shows.
AnalysisSnapshot numberedSnapshot (double offset)
{
    AnalysisSnapshot snapshot;
    snapshot.fieldCurvesValid = true;
    snapshot.analyserValid = true;
    // Values rise by one per number in visitor order. With offset 1.0, inputPeakLeft gets 1,
    // inputPeakRight gets 2, and so on through blockCount.
    double next = offset;
    tarn::test::visitSnapshotNumbers (snapshot, [&next] (auto& number) {
        number = static_cast<std::remove_reference_t<decltype (number)>> (next);
        next += 1.0;
    });
    return snapshot;
}

std::vector<double> numbersOf (const AnalysisSnapshot& snapshot)
{
    std::vector<double> numbers;
    // Flattened in visitor order, so one EXPECT_EQ compares every field and its position.
    tarn::test::visitSnapshotNumbers (snapshot, [&numbers] (const auto& number) { numbers.push_back (static_cast<double> (number)); });
    return numbers;
}
} // namespace

TEST (AnalysisSnapshotPublication, ReaderGetsEveryFieldTheWriterPublished)
{
    PublishedSnapshot published;
    const auto written = numberedSnapshot (1.0);

    orvane::dsp::publishSnapshot (written, published);
    // One publication leaves the sequence at 2, an even value the readers treat as settled.
    EXPECT_EQ (published.sequence.load(), 2);

    const auto read = orvane::dsp::readSnapshot (published);
    EXPECT_TRUE (read.fieldCurvesValid);
    EXPECT_TRUE (read.analyserValid);
    EXPECT_EQ (numbersOf (read), numbersOf (written));
}

TEST (AnalysisSnapshotPublication, ArraysBehindAFalseFlagAreNeitherCopiedNorRead)
{
    PublishedSnapshot published;
    orvane::dsp::publishSnapshot (numberedSnapshot (1.0), published);

    auto second = numberedSnapshot (10000.0);
    second.fieldCurvesValid = false;
    second.analyserValid = false;
    orvane::dsp::publishSnapshot (second, published);
    // Two publications leave the sequence at 4.
    EXPECT_EQ (published.sequence.load(), 4);

    // The writer left the previous arrays in place...
    const auto first = numberedSnapshot (1.0);
    // The stored arrays still hold the first snapshot's values, which shows the writer skipped
    // copying arrays whose flag was false.
    EXPECT_EQ (published.snapshot.analyserLeft[7], first.analyserLeft[7]);
    EXPECT_EQ (published.snapshot.fieldCurveAfter[200], first.fieldCurveAfter[200]);

    // ...and readers see zeros behind the flags, while every other field is the new one.
    for (const auto& read : { orvane::dsp::readSnapshot (published), orvane::dsp::readSnapshotUnchecked (published) })
    {
        EXPECT_FALSE (read.fieldCurvesValid);
        EXPECT_FALSE (read.analyserValid);
        for (int i = 0; i < 256; ++i)
        {
            EXPECT_EQ (read.fieldCurveBefore[i], 0.0f);
            EXPECT_EQ (read.fieldCurveAfter[i], 0.0f);
            EXPECT_EQ (read.analyserLeft[i], 0.0f);
            EXPECT_EQ (read.analyserRight[i], 0.0f);
        }
        // Arrays without a flag, and plain counts, come from the second publication.
        EXPECT_EQ (read.coarseCurveAfter[31], second.coarseCurveAfter[31]);
        EXPECT_EQ (read.levelHistory[63], second.levelHistory[63]);
        EXPECT_EQ (read.blockCount, second.blockCount);
    }
}

TEST (AnalysisSnapshotPublication, ReaderFindingAPublicationInProgressTakesTheUncheckedCopy)
{
    PublishedSnapshot published;
    const auto written = numberedSnapshot (5.0);
    orvane::dsp::publishSnapshot (written, published);

    // A writer stalled halfway: the sequence stays odd.
    published.sequence.fetch_add (1);

    AnalysisSnapshot attempt;
    // A consistent read refuses an odd sequence instead of waiting for it.
    EXPECT_FALSE (orvane::dsp::tryReadSnapshot (published, attempt));

    // readSnapshot still returns, through the unchecked copy. Since nothing was changed, it holds
    // the snapshot written before.
    const auto read = orvane::dsp::readSnapshot (published);
    EXPECT_EQ (numbersOf (read), numbersOf (written));
    // Reading leaves the sequence unchanged.
    EXPECT_EQ (published.sequence.load(), 3);
}
