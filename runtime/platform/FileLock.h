#pragma once

#include <juce_core/juce_core.h>

namespace orvane::dsp
{

// An exclusive advisory lock (flock) on a regular file, held until unlock or destruction.
// flock locks belong to an open file, so two FileLocks conflict even inside one process:
// a second session in the same host sees the first one's lock just as another process does.
class FileLock
{
public:
    FileLock() noexcept = default;
    ~FileLock();

    FileLock (FileLock&& other) noexcept;
    FileLock& operator= (FileLock&& other) noexcept;

    // Locks file without waiting. Fails, keeping any lock held so far, when the file is not a
    // regular file, cannot be opened, is locked by someone else, or was replaced or removed
    // while the lock was being taken. On success a lock held before is released.
    bool tryLock (const juce::File& file);

    void unlock() noexcept;
    bool isLocked() const noexcept { return descriptor >= 0; }

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (FileLock)
};

} // namespace orvane::dsp
