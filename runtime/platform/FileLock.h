#pragma once

#include <juce_core/juce_core.h>

namespace orvane::dsp
{

// An exclusive advisory lock (flock) on a regular file, held until unlock or destruction.
// flock locks belong to an open file, so two FileLocks conflict even inside one process:
// a second session in the same host sees the first one's lock just as another process does.
// The file is never opened through a symbolic link nor in a way that can block (a FIFO).
class FileLock
{
public:
    FileLock() noexcept = default;
    ~FileLock();

    FileLock (FileLock&& other) noexcept;
    FileLock& operator= (FileLock&& other) noexcept;

    enum class Outcome
    {
        locked,
        // another holder kept it, the file was replaced or removed meanwhile, or the system
        // could not try (no descriptor, memory or I/O to spare)
        busy,
        unusable // nothing lockable at the path (missing, not a regular file, not allowed)
    };

    // Whether a system call on a path that failed with this error says something about what is
    // at the path (a link, a FIFO or socket, a folder, no permission, nothing there), rather
    // than about the moment (descriptors, memory or I/O), which is never a reason to replace
    // or pass a file that another process may hold.
    static bool isErrorAboutThePath (int error) noexcept;

    // Which files are locked: an existing regular file of anybody, or (usersOwn) only this
    // user's own regular file, created owner-only when missing.
    enum class Kind
    {
        existingFile,
        usersOwn
    };

    // Locks file, waiting at most waitMilliseconds for another holder. Keeps any lock held so
    // far unless it succeeds; on success a lock held before is released.
    Outcome lock (const juce::File& file, Kind kind, int waitMilliseconds);

    // lock of an existing file without waiting.
    bool tryLock (const juce::File& file) { return lock (file, Kind::existingFile, 0) == Outcome::locked; }

    void unlock() noexcept;
    bool isLocked() const noexcept { return descriptor >= 0; }

    // The locked file, open read-only (-1 when not locked): to read or restrict the very file
    // that is locked, never whatever its name leads to by then.
    int getDescriptor() const noexcept { return descriptor; }

    // Whether file, not followed if it is a link, is the very file locked here.
    bool isLockedFileAt (const juce::File& file) const;

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (FileLock)
};

} // namespace orvane::dsp
