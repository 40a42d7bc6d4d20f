#pragma once

#include <cstddef>
#include <functional>
#include <string>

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

} // namespace orvane::dsp
