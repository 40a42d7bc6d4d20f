#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace orvane::dsp
{

FileLock::~FileLock()
{
    unlock();
}

FileLock::FileLock (FileLock&& other) noexcept
    : descriptor (std::exchange (other.descriptor, -1))
{
}

FileLock& FileLock::operator= (FileLock&& other) noexcept
{
    if (this != &other)
    {
        unlock();
        descriptor = std::exchange (other.descriptor, -1);
    }

    return *this;
}

bool FileLock::tryLock (const juce::File& file)
{
    const auto path = file.getFullPathName();

    // Non-blocking and no symlinks, so a planted FIFO or link cannot stall or redirect us.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat opened
    {
    };
    struct stat current
    {
    };

    const bool locked = ::fstat (fd, &opened) == 0
        && S_ISREG (opened.st_mode)
        && ::flock (fd, LOCK_EX | LOCK_NB) == 0
        // The holder may have renamed or deleted the file before we got the lock.
        && ::lstat (path.toRawUTF8(), &current) == 0
        && current.st_dev == opened.st_dev
        && current.st_ino == opened.st_ino;

    if (! locked)
    {
        ::close (fd);
        return false;
    }

    unlock();
    descriptor = fd;
    return true;
}

void FileLock::unlock() noexcept
{
    if (descriptor >= 0)
        ::close (std::exchange (descriptor, -1));
}

} // namespace orvane::dsp
