/*
 * Writes files through a hidden temporary in the target's folder. The content is flushed with its
 * permissions set, then the temporary is renamed over the target or moved to a name that must not
 * exist yet. A temporary is named "." + target name + "." + six random characters + ".tmp".
 * nameOfTemporaryFile parses that name back, so removeStaleTemporaryFiles can delete leftovers
 * older than staleTemporaryFileAgeMs. The calls are POSIX, plus renameat2.
 */
#include "AtomicFileReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::dsp
{

namespace
{
// mkstemps replaces six characters; our temporaries end in them and this suffix.
constexpr char temporarySuffix[] = ".tmp";
// sizeof counts the terminating NUL, so subtracting 1 gives 4.
constexpr std::size_t temporarySuffixLength = sizeof (temporarySuffix) - 1;
constexpr std::size_t randomPartLength = 6;

// For example, "/a/b" gives "/a", "/b" gives "/" and "b" gives ".".
std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');

    if (slash == std::string::npos)
        return ".";

    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

// For example, "/a/b" gives "b"; a path with no slash is returned whole.
std::string nameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// An fsync on the folder makes the new directory entry durable. A failure to open the folder is
// skipped, and fsync's result is ignored.
void syncFolder (const std::string& folder)
{
    const int folderHandle = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderHandle >= 0)
    {
        ::fsync (folderHandle);
        ::close (folderHandle);
    }
}

NewFileResult writeThroughTemporary (const std::string& targetPath,
                                     const std::function<bool (int fd)>& fill,
                                     const std::function<bool (const std::string& temporaryPath)>& beforeRename,
                                     unsigned permissions,
                                     bool replaceExisting)
{
    // An empty path, or one ending in a slash, has no file name to write to.
    if (targetPath.empty() || targetPath.back() == '/')
        return NewFileResult::failed;

    const auto folder = folderOf (targetPath);

    // Hidden and ending in ".tmp", so nobody listing the folder for real files picks it up.
    auto temporaryPath = folder + "/." + nameOf (targetPath) + "." + std::string (randomPartLength, 'X') + temporarySuffix;
    // mkstemps fills the six X characters in place, leaving the 4-character ".tmp" suffix alone;
    // for example, "/d/.cfg.XXXXXX.tmp". It creates the file exclusively and returns an open
    // descriptor.
    const int fd = ::mkstemps (temporaryPath.data(), static_cast<int> (temporarySuffixLength));

    if (fd < 0)
        return NewFileResult::failed;

    // Fill, then set permissions, then fsync, so the content and mode are on disk before any name
    // changes. Each && stops at the first failure.
    bool ok = fill (fd) && ::fchmod (fd, static_cast<mode_t> (permissions)) == 0 && ::fsync (fd) == 0;
    // beforeRename receives the complete, still-open temporary's path. If it returns false, the
    // target is left untouched.
    ok = ok && (! beforeRename || beforeRename (temporaryPath));
    // close runs even after an earlier failure, and a close error also fails the write.
    ok = (::close (fd) == 0) && ok;

    auto result = NewFileResult::failed;

    // rename replaces any existing target. moveToNewName instead reports alreadyExists when the
    // target name is taken.
    if (ok && replaceExisting)
        result = ::rename (temporaryPath.c_str(), targetPath.c_str()) == 0 ? NewFileResult::created : NewFileResult::failed;
    else if (ok)
        result = moveToNewName (temporaryPath, targetPath);

    // Both failed and alreadyExists remove the temporary and return the result, so a caller can
    // tell the two apart.
    if (result != NewFileResult::created)
    {
        ::unlink (temporaryPath.c_str());
        return result;
    }

    // Make the rename itself durable; the new content is complete either way.
    syncFolder (folder);
    return NewFileResult::created;
}

std::int64_t millisecondsOf (const timespec& time) noexcept
{
    // For example, 2 s plus 500000000 ns gives 2500.
    return static_cast<std::int64_t> (time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}
} // namespace

// Loops because write may take fewer bytes than asked. EINTR retries, and a zero or failed write
// returns false. With numBytes 0 it returns true without writing.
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
    // True only when the target was written; there is no alreadyExists case when replacing.
    return writeThroughTemporary (targetPath, fill, beforeRename, permissions, true) == NewFileResult::created;
}

NewFileResult createFileContent (const std::string& targetPath, const std::function<bool (int fd)>& fill, unsigned permissions)
{
    // This path has no beforeRename hook, and an existing target gives alreadyExists.
    return writeThroughTemporary (targetPath, fill, {}, permissions, false);
}

NewFileResult moveToNewName (const std::string& sourcePath, const std::string& targetPath)
{
    // RENAME_NOREPLACE fails with EEXIST instead of replacing an existing target.
    if (::renameat2 (AT_FDCWD, sourcePath.c_str(), AT_FDCWD, targetPath.c_str(), RENAME_NOREPLACE) == 0)
        return NewFileResult::created;

    if (errno == EEXIST)
        return NewFileResult::alreadyExists;

    // Only errors meaning the flag or the call is unsupported fall through to the link fallback.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return NewFileResult::failed;

    // A file system without the no-replace rename: a hard link refuses an existing name too.
    if (::link (sourcePath.c_str(), targetPath.c_str()) != 0)
        return errno == EEXIST ? NewFileResult::alreadyExists : NewFileResult::failed;

    ::unlink (sourcePath.c_str());
    // The link already gave the file its new name, so this reports created even if unlinking the
    // source failed.
    return NewFileResult::created;
}

// For example, ".cfg.a1B2c3.tmp" (15 characters): tail is 1 + 6 + 4 = 11, dot is 4, entryName[4]
// is '.', and the result is "cfg". The minimum length of 13 guarantees at least one character of
// name.
std::optional<std::string_view> nameOfTemporaryFile (std::string_view entryName)
{
    const auto tail = 1 + randomPartLength + temporarySuffixLength;

    if (entryName.size() < 1 + 1 + tail || entryName.front() != '.' || ! entryName.ends_with (temporarySuffix))
        return std::nullopt;

    const auto dot = entryName.size() - tail;

    if (entryName[dot] != '.')
        return std::nullopt;

    for (std::size_t i = dot + 1; i < dot + 1 + randomPartLength; ++i)
    {
        const char c = entryName[i];

        // Only ASCII letters and digits are accepted in the random part.
        if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return std::nullopt;
    }

    return entryName.substr (1, dot - 1);
}

// isOurs sees the recovered target name, not the temporary's full entry name.
void removeStaleTemporaryFiles (const std::string& folder, const std::function<bool (std::string_view name)>& isOurs)
{
    removeStaleFiles (folder, [&isOurs] (std::string_view entryName) {
        const auto name = nameOfTemporaryFile (entryName);
        return name.has_value() && isOurs (*name);
    });
}

// An entry that passes the filter is deleted only if it is a regular file owned by the effective
// user and was last modified at least staleTemporaryFileAgeMs ago. If the folder cannot be opened,
// the function returns without doing anything.
void removeStaleFiles (const std::string& folder, const std::function<bool (std::string_view entryName)>& isLeftOver)
{
    const int folderHandle = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderHandle < 0)
        return;

    // On success the listing owns the handle and closedir closes it, so the handle is closed by
    // hand only when fdopendir fails.
    DIR* listing = ::fdopendir (folderHandle);

    if (listing == nullptr)
    {
        ::close (folderHandle);
        return;
    }

    // One clock reading serves the whole scan.
    timespec now {};
    ::clock_gettime (CLOCK_REALTIME, &now);
    const auto user = ::geteuid();

    while (const auto* entry = ::readdir (listing))
    {
        if (! isLeftOver (entry->d_name))
            continue;

        // The stat is taken relative to the folder handle, so it checks the same folder that is
        // being listed. A modification time in the future gives a negative age, so that file is
        // kept.
        struct stat info
        {
        };

        // Never through a link, and never anything but this user's own plain file.
        if (::fstatat (folderHandle, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
            || ! S_ISREG (info.st_mode) || info.st_uid != user
            || millisecondsOf (now) - millisecondsOf (info.st_mtim) < staleTemporaryFileAgeMs)
            continue;

        ::unlinkat (folderHandle, entry->d_name, 0);
    }

    ::closedir (listing);
}

} // namespace orvane::dsp
