/*
 * Counts heap allocations per thread between the construction and destruction of a
 * ScopedAllocationCounter. Without sanitizers, malloc, calloc and realloc are defined here: each
 * bumps a thread-local count, then forwards to glibc's __libc_ functions. Under sanitizers,
 * operator new and delete are replaced over std::malloc and std::free instead. Counting runs only
 * while a counter is alive on the thread.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// Counting happens in malloc itself where we can interpose it (JUCE's HeapBlock allocates with
// malloc, not new). Sanitizers own malloc, so under them only operator new is counted.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define TARN_COUNT_IN_OPERATOR_NEW 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
  #define TARN_COUNT_IN_OPERATOR_NEW 1
 #endif
#endif

namespace
{
// Thread-local, so allocations made by other threads never reach a test's count; the count is
// never reset.
thread_local bool countingEnabled = false;
thread_local std::size_t allocationCount = 0;

inline void noteAllocation() noexcept
{
    if (countingEnabled)
        ++allocationCount;
}
} // namespace

#if TARN_COUNT_IN_OPERATOR_NEW

namespace
{
void* allocate (std::size_t size)
{
    noteAllocation();

    // A zero-size request gets one byte, so new still returns a distinct non-null pointer.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// Every replaced new allocates with malloc, so each delete form frees with free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
// The nothrow forms too (std::stable_sort's buffer uses them), so that every new pairs with the
// delete above.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

#else

extern "C"
{
    // glibc's internal entry points; calling them avoids recursing into the malloc defined here.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        // Every realloc counts as one allocation, even one that shrinks in place.
        noteAllocation();
        return __libc_realloc (p, size);
    }
}

#endif

namespace tarn::test
{

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocationCount), previouslyCounting (countingEnabled)
{
    countingEnabled = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    // Restoring the earlier state keeps an outer counter counting after a nested one ends.
    countingEnabled = previouslyCounting;
}

std::size_t ScopedAllocationCounter::allocations() const noexcept
{
    // For a start count of 10 and a current count of 13, this returns 3.
    return allocationCount - startCount;
}

} // namespace tarn::test
