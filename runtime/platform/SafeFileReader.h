#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <string>

namespace orvane::dsp
{

// Reads files from the user's folders, which anyone may have edited, truncated, replaced by
// something huge or by a FIFO: only regular files, never blocking, never more than a cap.
struct SafeFileReader
{
    enum class Status
    {
        missing, // nothing there, or a directory
        rejected, // there, but unreadable, not a regular file, too large or malformed
        ok
    };

    // UTF-8 text (a leading byte-order mark is skipped); invalid UTF-8 and zero bytes are rejected.
    static Status readText (const juce::File& file, std::size_t maximumBytes, juce::String& text);

    // The bytes of a regular file (images the user chose, say).
    static Status readBytes (const juce::File& file, std::size_t maximumBytes, std::string& bytes);

    // The bytes of a file that another program may have planted to have them copied elsewhere:
    // never through a symbolic link, and only a regular file with a single link (a hard link
    // would make any file the user can read look like ours).
    static Status readSingleLinkFile (const juce::File& file, std::size_t maximumBytes, std::string& bytes);

    // The same for a file already open (and checked) as descriptor, read from its start.
    static Status readSingleLinkFile (int descriptor, std::size_t maximumBytes, std::string& bytes);

    // A JSON object; anything else (array, scalar, parse error, text the parser cannot take safely) is rejected.
    static Status readJsonObject (const juce::File& file, std::size_t maximumBytes, juce::var& object);

    // Last modification of a regular file in milliseconds since 1970, to the millisecond.
    static std::optional<juce::int64> modificationTimeMillis (const juce::File& file);
};

} // namespace orvane::dsp
