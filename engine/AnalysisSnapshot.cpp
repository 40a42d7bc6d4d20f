/*
 * Moves analysis snapshots from one writer to any number of readers without locks, using a
 * sequence counter. publishSnapshot makes the counter odd, stores every field atomically, then
 * makes it even again. tryReadSnapshot copies only when the counter starts even and accepts the
 * copy only when the counter has not moved. readSnapshot retries that check and falls back to an
 * unchecked copy. The writer's working snapshot is plain data that only the writer touches; only
 * the published record is shared.
 */
#include "AnalysisSnapshot.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orvane::dsp
{

namespace
{
// The published record is read while the writer may be storing into it, so every field is
// accessed atomically. Release stores and acquire loads take the place of fences (which
// ThreadSanitizer cannot check): a reader that sees any field of a newer publication also sees
// that publication's odd sequence on its second look. On x86 both are plain moves.
// A lock-based fallback would make the writer wait.
static_assert (std::atomic_ref<float>::is_always_lock_free);
static_assert (std::atomic_ref<uint64_t>::is_always_lock_free);
static_assert (std::atomic_ref<bool>::is_always_lock_free);

// Each store is release, so a reader whose acquire load sees this value also sees the odd sequence
// stored before it.
template <typename T>
void storeField (T& destination, T value) noexcept
{
    std::atomic_ref<T> (destination).store (value, std::memory_order_release);
}

// Each load is acquire, so the relaxed sequence load that follows all of them in tryReadSnapshot
// cannot be moved ahead of them.
template <typename T>
T loadField (const T& source) noexcept
{
    // atomic_ref needs a non-const referent; the access itself only reads.
    return std::atomic_ref<T> (const_cast<T&> (source)).load (std::memory_order_acquire);
}

// Element by element: the array as a whole is not atomic, only each float in it.
template <std::size_t N>
void storeArray (float (&destination)[N], const float (&source)[N]) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
        storeField (destination[i], source[i]);
}

template <std::size_t N>
void loadArray (float (&destination)[N], const float (&source)[N]) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
        destination[i] = loadField (source[i]);
}

// Plain stores, because this only fills the reader's private copy.
template <std::size_t N>
void zeroArray (float (&destination)[N]) noexcept
{
    for (auto& value : destination)
        value = 0.0f;
}

// Copies the writer's plain snapshot into the shared record, one atomic store per scalar or array
// element.
void writeFields (AnalysisSnapshot& to, const AnalysisSnapshot& from) noexcept
{
    storeField (to.inputPeakLeft, from.inputPeakLeft);
    storeField (to.inputPeakRight, from.inputPeakRight);
    storeField (to.outputPeakLeft, from.outputPeakLeft);
    storeField (to.outputPeakRight, from.outputPeakRight);
    storeField (to.clipCount, from.clipCount);
    storeField (to.clipPeak, from.clipPeak);
    storeField (to.blockInputPeak, from.blockInputPeak);
    storeField (to.gainReductionDb, from.gainReductionDb);
    storeField (to.fieldWidth, from.fieldWidth);
    storeField (to.tailReadout, from.tailReadout);
    storeField (to.modulationPhase, from.modulationPhase);
    storeArray (to.coarseCurveBefore, from.coarseCurveBefore);
    storeArray (to.coarseCurveAfter, from.coarseCurveAfter);

    // The flag is stored even when false, so readers learn that the arrays behind it are not
    // current.
    storeField (to.fieldCurvesValid, from.fieldCurvesValid);
    // A false flag skips the copy, leaving the previous publication's arrays in the record;
    // readFields hides them.
    if (from.fieldCurvesValid)
    {
        storeArray (to.fieldCurveBefore, from.fieldCurveBefore);
        storeArray (to.fieldCurveAfter, from.fieldCurveAfter);
    }

    storeField (to.analyserValid, from.analyserValid);
    if (from.analyserValid)
    {
        storeArray (to.analyserLeft, from.analyserLeft);
        storeArray (to.analyserRight, from.analyserRight);
    }

    storeArray (to.reservedValues, from.reservedValues);
    storeArray (to.levelHistory, from.levelHistory);
    storeField (to.cpuMilliseconds, from.cpuMilliseconds);
    storeField (to.cpuMillisecondsMax, from.cpuMillisecondsMax);
    storeField (to.blockCount, from.blockCount);
}

// Arrays behind a false flag may hold stale data in the published record: they read as zero.
void readFields (AnalysisSnapshot& to, const AnalysisSnapshot& from) noexcept
{
    to.inputPeakLeft = loadField (from.inputPeakLeft);
    to.inputPeakRight = loadField (from.inputPeakRight);
    to.outputPeakLeft = loadField (from.outputPeakLeft);
    to.outputPeakRight = loadField (from.outputPeakRight);
    to.clipCount = loadField (from.clipCount);
    to.clipPeak = loadField (from.clipPeak);
    to.blockInputPeak = loadField (from.blockInputPeak);
    to.gainReductionDb = loadField (from.gainReductionDb);
    to.fieldWidth = loadField (from.fieldWidth);
    to.tailReadout = loadField (from.tailReadout);
    to.modulationPhase = loadField (from.modulationPhase);
    loadArray (to.coarseCurveBefore, from.coarseCurveBefore);
    loadArray (to.coarseCurveAfter, from.coarseCurveAfter);

    // The flag is loaded before the arrays so that the reader decides from the same flag value it
    // reports in the copy.
    to.fieldCurvesValid = loadField (from.fieldCurvesValid);
    if (to.fieldCurvesValid)
    {
        loadArray (to.fieldCurveBefore, from.fieldCurveBefore);
        loadArray (to.fieldCurveAfter, from.fieldCurveAfter);
    }
    else
    {
        zeroArray (to.fieldCurveBefore);
        zeroArray (to.fieldCurveAfter);
    }

    to.analyserValid = loadField (from.analyserValid);
    if (to.analyserValid)
    {
        loadArray (to.analyserLeft, from.analyserLeft);
        loadArray (to.analyserRight, from.analyserRight);
    }
    else
    {
        zeroArray (to.analyserLeft);
        zeroArray (to.analyserRight);
    }

    loadArray (to.reservedValues, from.reservedValues);
    loadArray (to.levelHistory, from.levelHistory);
    to.cpuMilliseconds = loadField (from.cpuMilliseconds);
    to.cpuMillisecondsMax = loadField (from.cpuMillisecondsMax);
    to.blockCount = loadField (from.blockCount);
}

// Bounds how many times readSnapshot retries before it gives up on consistency.
constexpr int consistentReadAttempts = 3;
} // namespace

// Sequence example: 4 (idle) becomes 5 while the fields are stored, then 6. The final release
// increment lets a reader that loads 6 with acquire see every field of this publication.
void publishSnapshot (const AnalysisSnapshot& working, PublishedSnapshot& published) noexcept
{
    published.sequence.fetch_add (1, std::memory_order_relaxed);
    writeFields (published.snapshot, working);
    published.sequence.fetch_add (1, std::memory_order_release);
}

// Each field is read atomically, so no single value is half-written; a torn copy can only mix
// fields from two publications.
AnalysisSnapshot readSnapshotUnchecked (const PublishedSnapshot& published) noexcept
{
    AnalysisSnapshot copy;
    readFields (copy, published.snapshot);
    return copy;
}

// Sequence example: the first load sees 6 and the copy is taken. If the second load also sees 6,
// the copy is returned as consistent. If it sees 7 or 8, a publication overlapped the copy and the
// call returns false.
bool tryReadSnapshot (const PublishedSnapshot& published, AnalysisSnapshot& copy) noexcept
{
    const auto before = published.sequence.load (std::memory_order_acquire);
    // An odd value means a publication is running; the call returns false at once and leaves copy
    // as it was.
    if ((before & 1) != 0)
        return false;

    readFields (copy, published.snapshot);
    return published.sequence.load (std::memory_order_relaxed) == before;
}

// Each failed attempt is overwritten by the next one, so only a successful or unchecked copy is
// returned.
AnalysisSnapshot readSnapshot (const PublishedSnapshot& published) noexcept
{
    AnalysisSnapshot copy;

    for (int attempt = 0; attempt < consistentReadAttempts; ++attempt)
        if (tryReadSnapshot (published, copy))
            return copy;

    // After three overlapped attempts the reader takes whatever is there rather than wait for the
    // writer.
    return readSnapshotUnchecked (published);
}

} // namespace orvane::dsp
