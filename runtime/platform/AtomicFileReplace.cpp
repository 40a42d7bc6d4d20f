#include "AtomicFileReplace.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::dsp
{

namespace
{
std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');

    if (slash == std::string::npos)
        return ".";

    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}
} // namespace

bool writeAllBytes (int fd, const void* data, std::size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        bytes += written;
        numBytes -= static_cast<std::size_t> (written);
    }

    return true;
}

bool replaceFileContent (const std::string& targetPath,
                         const std::function<bool (int fd)>& fill,
                         const std::function<bool (const std::string& temporaryPath)>& beforeRename,
                         unsigned permissions)
{
    if (targetPath.empty() || targetPath.back() == '/')
        return false;

    const auto folder = folderOf (targetPath);

    // Hidden and ending in ".tmp", so nobody listing the folder for real files picks it up.
    static constexpr char suffix[] = ".tmp";
    auto temporaryPath = folder + "/." + nameOf (targetPath) + ".XXXXXX" + suffix;
    const int fd = ::mkstemps (temporaryPath.data(), static_cast<int> (sizeof (suffix) - 1));

    if (fd < 0)
        return false;

    bool ok = fill (fd) && ::fchmod (fd, static_cast<mode_t> (permissions)) == 0 && ::fsync (fd) == 0;
    ok = ok && (! beforeRename || beforeRename (temporaryPath));
    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (temporaryPath.c_str(), targetPath.c_str()) == 0;

    if (! ok)
    {
        ::unlink (temporaryPath.c_str());
        return false;
    }

    // Make the rename itself durable; the new content is complete either way.
    const int folderHandle = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderHandle >= 0)
    {
        ::fsync (folderHandle);
        ::close (folderHandle);
    }

    return true;
}

} // namespace orvane::dsp
