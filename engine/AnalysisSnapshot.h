#pragma once

#include <atomic>
#include <cstdint>

namespace orvane::dsp
{

// What the engine publishes after every block for the editor. Fixed size, no pointers,
// so it can be copied field by field and returned by value.
struct AnalysisSnapshot
{
    float inputPeakLeft = 0.0f;
    float inputPeakRight = 0.0f;
    float outputPeakLeft = 0.0f;
    float outputPeakRight = 0.0f;
    uint64_t clipCount = 0;
    float clipPeak = 0.0f;
    float blockInputPeak = 0.0f;
    float gainReductionDb = 0.0f;
    float fieldWidth = 0.0f;
    float tailReadout = 0.0f;
    float modulationPhase = 0.0f;
    float coarseCurveBefore[32] {};
    float coarseCurveAfter[32] {};
    bool fieldCurvesValid = false;
    float fieldCurveBefore[256] {};
    float fieldCurveAfter[256] {};
    bool analyserValid = false;
    float analyserLeft[256] {};
    float analyserRight[256] {};
    float reservedValues[10] {};
    float levelHistory[64] {};
    float cpuMilliseconds = 0.0f;
    float cpuMillisecondsMax = 0.0f;
    uint64_t blockCount = 0;
};

// The copy readers take, guarded by a sequence counter that is odd while a publication runs.
struct PublishedSnapshot
{
    std::atomic<int64_t> sequence { 0 };
    AnalysisSnapshot snapshot;
};

// One writer at a time; never waits.
void publishSnapshot (const AnalysisSnapshot& working, PublishedSnapshot& published) noexcept;

// A consistent copy after at most three attempts, else an unchecked copy. Never waits.
AnalysisSnapshot readSnapshot (const PublishedSnapshot& published) noexcept;

// One attempt: false when a publication ran before or during the copy (copy is then unusable).
bool tryReadSnapshot (const PublishedSnapshot& published, AnalysisSnapshot& copy) noexcept;

// One copy without looking at the sequence; may be torn while a publication runs.
AnalysisSnapshot readSnapshotUnchecked (const PublishedSnapshot& published) noexcept;

} // namespace orvane::dsp
