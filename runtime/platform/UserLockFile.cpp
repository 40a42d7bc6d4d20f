#include "UserLockFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::dsp
{

namespace
{
enum class Stray
{
    gone, // nothing there any more: try again
    replaceable, // this user's own, unusable as a lock
    inTheWay, // a folder or another user's: left alone
    unknown // the system could not say: neither replaced nor passed
};

Stray classify (const std::string& path, struct stat& seen)
{
    if (::lstat (path.c_str(), &seen) != 0)
    {
        if (errno == ENOENT)
            return Stray::gone;

        return FileLock::isErrorAboutThePath (errno) ? Stray::inTheWay : Stray::unknown;
    }

    if (S_ISDIR (seen.st_mode) || seen.st_uid != ::geteuid())
        return Stray::inTheWay;

    return Stray::replaceable;
}

// Renames a fresh owner-only file over the stray seen at path. Links are replaced, never
// followed. Only the stray that was looked at goes: when another process replaced it first,
// its fresh file is a lock that may be held and stays. (Two processes passing this check at
// the same instant could each lock a file of their own once; each still writes whole files.)
bool replaceStray (const std::string& path, const struct stat& stray)
{
    const auto slash = path.find_last_of ('/');
    const auto folder = slash == std::string::npos ? std::string (".") : path.substr (0, slash);
    const auto name = slash == std::string::npos ? path : path.substr (slash + 1);
    auto fresh = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkstemp (fresh.data()); // owner-only

    if (fd < 0)
        return false;

    bool replaced = ::close (fd) == 0;
    struct stat current
    {
    };

    replaced = replaced && ::lstat (path.c_str(), &current) == 0 && current.st_dev == stray.st_dev
        && current.st_ino == stray.st_ino && ::rename (fresh.c_str(), path.c_str()) == 0;

    if (! replaced)
        ::unlink (fresh.c_str());

    return replaced;
}
} // namespace

bool UserLockFile::lock (const juce::File& lockFile, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto path = lockFile.getFullPathName().toStdString();
    const auto deadline = Clock::now() + std::chrono::milliseconds (std::max (timeoutMs, 0));

    // A fresh lock file that still cannot be locked (a file system without flock) is in the
    // way like a folder: writing goes on without it.
    for (int replacements = 0, vanished = 0;;)
    {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

        switch (fileLock.lock (lockFile, FileLock::Kind::usersOwn, static_cast<int> (std::max<decltype (remaining)> (remaining, 0))))
        {
            case FileLock::Outcome::locked:
                return true;

            // Also when the system could not even try (no descriptor to spare): what is at the
            // path may be held by another process and is neither replaced nor passed.
            case FileLock::Outcome::busy:
                return false;

            case FileLock::Outcome::unusable:
                break;
        }

        struct stat seen
        {
        };

        switch (classify (path, seen))
        {
            case Stray::unknown:
                return false;

            case Stray::gone:
                // Removed meanwhile, or it cannot be created: the folder is missing or not ours.
                if (vanished++ > 0)
                    return false;
                break;

            case Stray::replaceable:
                if (replacements++ < 2)
                {
                    replaceStray (path, seen);
                    break;
                }
                [[fallthrough]];

            case Stray::inTheWay:
                fileLock.unlock();
                return true;
        }
    }
}

} // namespace orvane::dsp
