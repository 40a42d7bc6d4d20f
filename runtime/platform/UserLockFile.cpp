#include "UserLockFile.h"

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
enum class Attempt
{
    locked,
    busy,
    unusable
};

// Opens the lock file safely and tries its lock until the deadline.
Attempt lockUntil (const char* path, std::chrono::steady_clock::time_point deadline, int& lockedDescriptor)
{
    // Read-only is enough for flock, and works when the user made the file read-only.
    const int fd = ::open (path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);

    if (fd < 0)
        return Attempt::unusable;

    struct stat opened
    {
    };

    if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode) || opened.st_uid != ::geteuid())
    {
        ::close (fd);
        return Attempt::unusable;
    }

    auto pause = std::chrono::milliseconds (1);

    while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            ::close (fd);
            return Attempt::unusable;
        }

        if (std::chrono::steady_clock::now() >= deadline)
        {
            ::close (fd);
            return Attempt::busy;
        }

        std::this_thread::sleep_for (pause);
        pause = std::min (pause * 2, std::chrono::milliseconds (8));
    }

    // Somebody may have removed or replaced the file while we waited: then we hold a lock
    // nobody else will ever see.
    struct stat current
    {
    };

    if (::lstat (path, &current) != 0 || current.st_dev != opened.st_dev || current.st_ino != opened.st_ino)
    {
        ::close (fd);
        return Attempt::busy;
    }

    lockedDescriptor = fd;
    return Attempt::locked;
}
} // namespace

UserLockFile::~UserLockFile()
{
    unlock();
}

UserLockFile::UserLockFile (UserLockFile&& other) noexcept
    : descriptor (std::exchange (other.descriptor, -1))
{
}

UserLockFile& UserLockFile::operator= (UserLockFile&& other) noexcept
{
    if (this != &other)
    {
        unlock();
        descriptor = std::exchange (other.descriptor, -1);
    }

    return *this;
}

bool UserLockFile::lock (const juce::File& lockFile, int timeoutMs)
{
    const auto path = lockFile.getFullPathName();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (std::max (timeoutMs, 0));

    for (;;)
    {
        int fd = -1;

        switch (lockUntil (path.toRawUTF8(), deadline, fd))
        {
            case Attempt::locked:
                unlock();
                descriptor = fd;
                return true;

            case Attempt::unusable:
                return false;

            case Attempt::busy:
                if (std::chrono::steady_clock::now() >= deadline)
                    return false;
                break;
        }
    }
}

void UserLockFile::unlock() noexcept
{
    if (descriptor >= 0)
        ::close (std::exchange (descriptor, -1));
}

} // namespace orvane::dsp
