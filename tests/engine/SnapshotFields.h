#pragma once

#include "AnalysisSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tarn::test
{

// Calls visit(float&) or visit(uint64_t&) for every number of the snapshot, array elements
// included, in field order. The two valid flags are left to the caller.
template <typename Snapshot, typename Visitor>
void visitSnapshotNumbers (Snapshot& s, Visitor&& visit)
{
    auto each = [&visit] (auto& array) {
        for (auto& value : array)
            visit (value);
    };

    visit (s.inputPeakLeft);
    visit (s.inputPeakRight);
    visit (s.outputPeakLeft);
    visit (s.outputPeakRight);
    visit (s.clipCount);
    visit (s.clipPeak);
    visit (s.blockInputPeak);
    visit (s.gainReductionDb);
    visit (s.fieldWidth);
    visit (s.tailReadout);
    visit (s.modulationPhase);
    each (s.coarseCurveBefore);
    each (s.coarseCurveAfter);
    each (s.fieldCurveBefore);
    each (s.fieldCurveAfter);
    each (s.analyserLeft);
    each (s.analyserRight);
    each (s.reservedValues);
    each (s.levelHistory);
    visit (s.cpuMilliseconds);
    visit (s.cpuMillisecondsMax);
    visit (s.blockCount);
}

// Every number set to the same value, both flags set: a torn copy shows as a mix of values.
inline orvane::dsp::AnalysisSnapshot uniformSnapshot (uint32_t value)
{
    orvane::dsp::AnalysisSnapshot snapshot;
    snapshot.fieldCurvesValid = true;
    snapshot.analyserValid = true;
    visitSnapshotNumbers (snapshot, [value] (auto& number) { number = static_cast<std::remove_reference_t<decltype (number)>> (value); });
    return snapshot;
}

} // namespace tarn::test
