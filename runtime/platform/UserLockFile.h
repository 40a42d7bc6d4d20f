#pragma once

#include "FileLock.h"

#include <juce_core/juce_core.h>

namespace orvane::dsp
{

// An exclusive lock that the processes of one user take in turns through a lock file kept in
// that user's own folder, around re-reading, merging and replacing a file they share. Waiting
// is bounded, so a stalled holder never stalls the caller for long. The lock file is created
// owner-only when missing, never opened through a symbolic link and never deleted, so every
// process always locks the same file. Like FileLock, two holders in one process conflict too.
//
// A stray thing at the lock path never loses a write for good:
// - what is this user's own but cannot serve as the lock (a symbolic link, dangling or not, a
//   FIFO or socket, a file it may not open) is replaced by a fresh lock file without being
//   followed, and that one is locked;
// - what this user must not remove (a folder, which may hold anything, or another user's
//   file) is left alone. No process can lock it, so waiting would only wait forever; the
//   caller goes on without the lock. Its file is still replaced whole; only a change another
//   process writes at the same moment may be merged away.
class UserLockFile
{
public:
    UserLockFile() noexcept = default;

    // Takes the lock, waiting at most timeoutMs for another holder. True when the caller may go
    // on to write: it holds the lock (isLocked), or the lock path holds something that is not
    // this user's to replace (isLocked is false then). False when another holder kept the lock
    // for the whole time, the lock file could not be made, or the system could not try (no
    // descriptor or memory to spare); a lock held before is kept then.
    bool lock (const juce::File& lockFile, int timeoutMs);

    void unlock() noexcept { fileLock.unlock(); }
    bool isLocked() const noexcept { return fileLock.isLocked(); }

private:
    FileLock fileLock;
};

} // namespace orvane::dsp
