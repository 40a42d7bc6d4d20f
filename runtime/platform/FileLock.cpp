#include "FileLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace orvane::dsp
{

namespace
{
using Clock = std::chrono::steady_clock;

// One open of the file and its lock, tried until the deadline.
FileLock::Outcome lockOnce (const char* path, FileLock::Kind kind, Clock::time_point deadline, int& lockedDescriptor)
{
    const bool usersOwn = kind == FileLock::Kind::usersOwn;

    // Read-only is enough for flock and works on a file the user made read-only. Non-blocking
    // and no symlinks, so a planted FIFO or link cannot stall or redirect us.
    const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (usersOwn ? O_CREAT : 0), 0600);

    if (fd < 0)
        return FileLock::isErrorAboutThePath (errno) ? FileLock::Outcome::unusable : FileLock::Outcome::busy;

    struct stat opened
    {
    };

    if (::fstat (fd, &opened) != 0)
    {
        ::close (fd);
        return FileLock::Outcome::busy;
    }

    if (! S_ISREG (opened.st_mode) || (usersOwn && opened.st_uid != ::geteuid()))
    {
        ::close (fd);
        return FileLock::Outcome::unusable;
    }

    auto pause = std::chrono::milliseconds (1);

    while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        // Out of lock records is a bad moment too; only a file system without flock is final.
        const bool held = errno == EWOULDBLOCK || errno == EINTR || errno == ENOLCK;

        if (! held || Clock::now() >= deadline)
        {
            ::close (fd);
            return held ? FileLock::Outcome::busy : FileLock::Outcome::unusable;
        }

        std::this_thread::sleep_for (pause);
        pause = std::min (pause * 2, std::chrono::milliseconds (8));
    }

    // The holder may have renamed or deleted the file before we got the lock: then we would
    // hold a lock nobody else ever sees.
    struct stat current
    {
    };

    if (::lstat (path, &current) != 0 || current.st_dev != opened.st_dev || current.st_ino != opened.st_ino)
    {
        ::close (fd);
        return FileLock::Outcome::busy;
    }

    lockedDescriptor = fd;
    return FileLock::Outcome::locked;
}
} // namespace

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

FileLock::Outcome FileLock::lock (const juce::File& file, Kind kind, int waitMilliseconds)
{
    const auto path = file.getFullPathName();
    const auto deadline = Clock::now() + std::chrono::milliseconds (std::max (waitMilliseconds, 0));

    for (auto pause = std::chrono::milliseconds (1);; pause = std::min (pause * 2, std::chrono::milliseconds (8)))
    {
        int fd = -1;
        const auto outcome = lockOnce (path.toRawUTF8(), kind, deadline, fd);

        if (outcome == Outcome::locked)
        {
            unlock();
            descriptor = fd;
        }

        // A file replaced under us, or a moment without descriptors, is tried again while there
        // is time.
        if (outcome != Outcome::busy || Clock::now() >= deadline)
            return outcome;

        std::this_thread::sleep_for (pause);
    }
}

bool FileLock::isErrorAboutThePath (int error) noexcept
{
    switch (error)
    {
        case ENOENT:
        case ENOTDIR:
        case EISDIR:
        case ELOOP: // a link where none is followed
        case ENXIO: // a socket
        case ENODEV:
        case EACCES:
        case EPERM:
        case EROFS:
        case ENAMETOOLONG:
            return true;

        default:
            return false;
    }
}

bool FileLock::isLockedFileAt (const juce::File& file) const
{
    struct stat locked
    {
    };

    struct stat named
    {
    };

    return descriptor >= 0 && ::fstat (descriptor, &locked) == 0
        && ::lstat (file.getFullPathName().toRawUTF8(), &named) == 0
        && named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
}

void FileLock::unlock() noexcept
{
    if (descriptor >= 0)
        ::close (std::exchange (descriptor, -1));
}

} // namespace orvane::dsp
