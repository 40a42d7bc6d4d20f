#pragma once

#include "AtomicFileReplace.h"
#include "FileLock.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace orvane::dsp
{

// Replaces files so that a failed write never destroys the previous content: the new content
// goes to a hidden temporary file in the same folder, is synced, and only then renamed over
// the target. Every operation reports whether the target now holds the new content. The
// target's folder must exist.
struct SafeFileWriter
{
    // lockToCarry, when given, ends up locking the new file: the lock is taken on the
    // temporary file before the rename, so the target is never visible unlocked. On failure
    // the lock keeps whatever it held before.
    static bool write (const juce::File& target, const void* data, std::size_t numBytes,
                       FileLock* lockToCarry = nullptr);

    // For copies of private files (crash reports): readable and writable by the owner only.
    static bool writeOwnerOnly (const juce::File& target, const void* data, std::size_t numBytes);

    // As writeOwnerOnly, but never replaces a file that exists at target (or appears there
    // meanwhile): for names that several processes may pick at once.
    static NewFileResult createOwnerOnly (const juce::File& target, const void* data, std::size_t numBytes);

    // UTF-8 without byte-order mark, line breaks written as "\r\n".
    static bool writeText (const juce::File& target, const juce::String& text,
                           FileLock* lockToCarry = nullptr);

    // Renames source over target in one step (both in the same file system).
    static bool moveOver (const juce::File& source, const juce::File& target);

    // Renames source to target in one step unless something exists at target.
    static NewFileResult moveToNewName (const juce::File& source, const juce::File& target);

    // Removes what writes killed midway left in folder: our hidden temporary files for the
    // names isOurs accepts, once a minute old (see removeStaleTemporaryFiles).
    static void removeStaleTemporaryFiles (const juce::File& folder, const std::function<bool (std::string_view name)>& isOurs);
};

} // namespace orvane::dsp
