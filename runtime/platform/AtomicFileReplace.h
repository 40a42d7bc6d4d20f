#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::dsp
{

// Writes every byte, retrying after interruptions.
bool writeAllBytes (int fd, const void* data, std::size_t numBytes) noexcept;

// Replaces the file at targetPath so that a failed write never destroys its previous content:
// fill writes the new content into a hidden temporary file beside the target, which is synced
// and only then renamed over it. beforeRename, when given, runs on the complete temporary file
// (to lock it, say) and can still cancel. The new file gets the given permission bits. The
// target's folder must exist.
bool replaceFileContent (const std::string& targetPath,
                         const std::function<bool (int fd)>& fill,
                         const std::function<bool (const std::string& temporaryPath)>& beforeRename = {},
                         unsigned permissions = 0644);

enum class NewFileResult
{
    created,
    alreadyExists, // nothing was written or moved; the existing file is untouched
    failed
};

// As replaceFileContent, but only when nothing exists at targetPath yet: a file of that name
// that appears meanwhile, even from another process, is never replaced.
NewFileResult createFileContent (const std::string& targetPath,
                                 const std::function<bool (int fd)>& fill,
                                 unsigned permissions = 0644);

// Renames sourcePath to targetPath in one step unless something exists at targetPath.
NewFileResult moveToNewName (const std::string& sourcePath, const std::string& targetPath);

// How long a temporary file of ours must have been left untouched before it counts as left
// behind by a write that died.
inline constexpr std::int64_t staleTemporaryFileAgeMs = 60 * 1000;

// Removes the temporary files of the replacements above (".<name>.XXXXXX.tmp") that a process
// killed mid-write left in folder: only this user's regular files, only for the names that
// isOurs accepts, and only once untouched for staleTemporaryFileAgeMs. Failures are ignored.
void removeStaleTemporaryFiles (const std::string& folder,
                                const std::function<bool (std::string_view name)>& isOurs);

// The name of the file that entryName, when it is one of the temporary files above, was to
// replace.
std::optional<std::string_view> nameOfTemporaryFile (std::string_view entryName);

// The scan behind removeStaleTemporaryFiles for any names: removes the entries of folder whose
// whole name isLeftOver accepts, with the same care (this user's regular files only, once
// untouched for staleTemporaryFileAgeMs).
void removeStaleFiles (const std::string& folder,
                       const std::function<bool (std::string_view entryName)>& isLeftOver);

} // namespace orvane::dsp
