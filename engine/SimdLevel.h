#pragma once

namespace orvane::dsp
{

// Which build of the DSP kernels runs. Every level computes the same single-precision
// operations in the same order, so their output is bit-identical; only the maths-library
// calls may differ (within 1 ulp) between plain and the vectorised levels.
enum class SimdLevel
{
    plain, // the straightforward scalar loops, one operation at a time
    baseline, // the vectorised kernels built for any x86-64 (SSE2)
    avx2,
    avx512
};

// The best level this CPU runs.
SimdLevel supportedSimdLevel() noexcept;

// The level in use: the supported one, picked when the library loads.
SimdLevel activeSimdLevel() noexcept;

// For tests and benchmarks that compare the levels: a level above the supported one is
// lowered to it. Not for use while audio runs on another thread.
void setActiveSimdLevel (SimdLevel level) noexcept;

} // namespace orvane::dsp
