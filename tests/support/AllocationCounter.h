#pragma once

#include <cstddef>

namespace tarn::test
{

// Counts heap allocations made by the current thread while a scope is alive. The global
// operator new of the test program is replaced to feed it.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    std::size_t allocations() const noexcept;

private:
    std::size_t startCount;
    bool previouslyCounting;
};

} // namespace tarn::test
