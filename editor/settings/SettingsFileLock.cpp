#include "SettingsFileLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvane::dsp
{

SettingsFileLock::SettingsFileLock (const juce::File& lockFile)
    : path (lockFile.getFullPathName().toStdString())
{
}

SettingsFileLock::~SettingsFileLock()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

bool SettingsFileLock::acquire (int maximumWaitMilliseconds)
{
    if (isHeld())
        return true;

    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds (maximumWaitMilliseconds);

    for (;;)
    {
        const auto attempt = tryOnce();

        if (attempt != Attempt::heldElsewhere)
            return attempt == Attempt::taken;

        const auto now = Clock::now();

        if (now >= end)
            return false;

        std::this_thread::sleep_for (std::min<Clock::duration> (end - now, std::chrono::milliseconds (5)));
    }
}

SettingsFileLock::Attempt SettingsFileLock::tryOnce()
{
    // No links followed, and a FIFO planted here does not block the open.
    const int fd = ::open (path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);

    if (fd < 0)
        return errno == EINTR ? Attempt::heldElsewhere : Attempt::unusable;

    struct stat opened
    {
    };

    if (::fstat (fd, &opened) != 0 || ! S_ISREG (opened.st_mode) || opened.st_uid != ::geteuid())
    {
        ::close (fd);
        return Attempt::unusable;
    }

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        const bool busy = errno == EWOULDBLOCK || errno == EINTR;
        ::close (fd);
        return busy ? Attempt::heldElsewhere : Attempt::unusable;
    }

    // The file may have been removed or replaced before we got the lock: then the lock that
    // counts is on whatever is at the path now.
    struct stat current
    {
    };

    if (::lstat (path.c_str(), &current) != 0 || current.st_dev != opened.st_dev || current.st_ino != opened.st_ino)
    {
        ::close (fd);
        return Attempt::heldElsewhere;
    }

    descriptor = fd;
    return Attempt::taken;
}

} // namespace orvane::dsp
