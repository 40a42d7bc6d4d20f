#include "SimdLevel.h"

#include <atomic>

namespace orvane::dsp
{

namespace
{

SimdLevel detectSimdLevel() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl"))
        return SimdLevel::avx512;

    if (__builtin_cpu_supports ("avx2"))
        return SimdLevel::avx2;
#endif
    return SimdLevel::baseline;
}

// -1 until a test or benchmark chooses: then the supported level is used. Constant
// initialisation, so it holds before any other static initialiser runs.
std::atomic<int> chosen { -1 };

} // namespace

SimdLevel supportedSimdLevel() noexcept
{
    static const SimdLevel supported = detectSimdLevel();
    return supported;
}

SimdLevel activeSimdLevel() noexcept
{
    const int level = chosen.load (std::memory_order_relaxed);
    return level < 0 ? supportedSimdLevel() : (SimdLevel) level;
}

void setActiveSimdLevel (SimdLevel level) noexcept
{
    const SimdLevel supported = supportedSimdLevel();
    chosen.store ((int) ((int) level > (int) supported ? supported : level), std::memory_order_relaxed);
}

} // namespace orvane::dsp
