#include "SafeFileReader.h"

#include "JsonReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace orvane::dsp
{

namespace
{
// Reads at most maximumBytes of the regular file open as fd, from its start; a larger file is
// rejected. fd stays open.
SafeFileReader::Status readOpenFile (int fd, bool singleLinkOnly, std::size_t maximumBytes, std::string& bytes)
{
    struct stat info
    {
    };

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || (singleLinkOnly && info.st_nlink != 1))
        return S_ISDIR (info.st_mode) ? SafeFileReader::Status::missing : SafeFileReader::Status::rejected;

    // One byte more than allowed tells a file at the cap from a larger one, whatever its
    // reported size (it may grow while we read). The buffer starts at the reported size and
    // grows only as bytes arrive, so a high cap costs nothing for a small file.
    const auto limit = maximumBytes + 1;
    const auto reported = info.st_size > 0 ? static_cast<std::size_t> (info.st_size) : std::size_t { 0 };
    bytes.assign (std::min (limit, std::max (reported + 1, std::size_t { 4096 })), '\0');
    std::size_t total = 0;
    bool readFailed = false;

    while (total < limit)
    {
        if (total == bytes.size())
            bytes.resize (std::min (limit, bytes.size() * 2));

        const auto got = ::pread (fd, bytes.data() + total, bytes.size() - total, static_cast<off_t> (total));

        if (got == 0)
            break;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            readFailed = true;
            break;
        }

        total += static_cast<std::size_t> (got);
    }

    bytes.resize (std::min (total, maximumBytes));
    return readFailed || total > maximumBytes ? SafeFileReader::Status::rejected : SafeFileReader::Status::ok;
}

// Opens a regular file and reads at most maximumBytes of it; a larger file is rejected.
SafeFileReader::Status readCapped (const juce::File& file, int extraOpenFlags, bool singleLinkOnly,
                                   std::size_t maximumBytes, std::string& bytes)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraOpenFlags);

    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? SafeFileReader::Status::missing : SafeFileReader::Status::rejected;

    const auto status = readOpenFile (fd, singleLinkOnly, maximumBytes, bytes);
    ::close (fd);
    return status;
}
} // namespace

SafeFileReader::Status SafeFileReader::readText (const juce::File& file, std::size_t maximumBytes, juce::String& text)
{
    std::string bytes;

    if (const auto status = readCapped (file, 0, false, maximumBytes, bytes); status != Status::ok)
        return status;

    const char* start = bytes.data();
    auto length = bytes.size();

    if (length >= 3 && static_cast<unsigned char> (start[0]) == 0xef
        && static_cast<unsigned char> (start[1]) == 0xbb
        && static_cast<unsigned char> (start[2]) == 0xbf)
    {
        start += 3;
        length -= 3;
    }

    // A juce::String ends at a zero byte and would hide whatever follows it.
    if (std::memchr (start, 0, length) != nullptr || ! juce::CharPointer_UTF8::isValidString (start, static_cast<int> (length)))
        return Status::rejected;

    text = juce::String::fromUTF8 (start, static_cast<int> (length));
    return Status::ok;
}

SafeFileReader::Status SafeFileReader::readBytes (const juce::File& file, std::size_t maximumBytes, std::string& bytes)
{
    return readCapped (file, 0, false, maximumBytes, bytes);
}

SafeFileReader::Status SafeFileReader::readSingleLinkFile (const juce::File& file, std::size_t maximumBytes, std::string& bytes)
{
    return readCapped (file, O_NOFOLLOW, true, maximumBytes, bytes);
}

SafeFileReader::Status SafeFileReader::readSingleLinkFile (int descriptor, std::size_t maximumBytes, std::string& bytes)
{
    return readOpenFile (descriptor, true, maximumBytes, bytes);
}

SafeFileReader::Status SafeFileReader::readJsonObject (const juce::File& file, std::size_t maximumBytes, juce::var& object)
{
    juce::String text;
    const auto status = readText (file, maximumBytes, text);

    if (status != Status::ok)
        return status;

    juce::var parsed;

    // var::isObject is also true for arrays.
    if (! JsonReader::parse ({ text.toRawUTF8(), text.getNumBytesAsUTF8() }, parsed)
        || parsed.getDynamicObject() == nullptr)
        return Status::rejected;

    object = parsed;
    return Status::ok;
}

std::optional<juce::int64> SafeFileReader::modificationTimeMillis (const juce::File& file)
{
    struct stat info
    {
    };

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;

    return static_cast<juce::int64> (info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

} // namespace orvane::dsp
