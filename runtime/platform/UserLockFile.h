#pragma once

#include <juce_core/juce_core.h>

namespace orvane::dsp
{

// An exclusive lock that the processes of one user take in turns through a lock file kept in
// that user's own folder. Waiting is bounded, so a stalled holder never stalls the caller for
// long. The file is created owner-only when missing and never opened through a symbolic link;
// anything but a regular file of this user is refused. It is never deleted, so every process
// always locks the same file. Like FileLock, two holders in one process conflict as well.
class UserLockFile
{
public:
    UserLockFile() noexcept = default;
    ~UserLockFile();

    UserLockFile (UserLockFile&& other) noexcept;
    UserLockFile& operator= (UserLockFile&& other) noexcept;

    // Takes the lock, waiting at most timeoutMs for another holder. False when the lock could
    // not be had in that time or the lock file is unusable; a lock held before is kept then.
    bool lock (const juce::File& lockFile, int timeoutMs);

    void unlock() noexcept;
    bool isLocked() const noexcept { return descriptor >= 0; }

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (UserLockFile)
};

} // namespace orvane::dsp
