#include "SafeFileReader.h"

#include "JsonInputGuard.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace orvane::dsp
{

SafeFileReader::Status SafeFileReader::readText (const juce::File& file, std::size_t maximumBytes, juce::String& text)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? Status::missing : Status::rejected;

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        const bool isDirectory = S_ISDIR (info.st_mode);
        ::close (fd);
        return isDirectory ? Status::missing : Status::rejected;
    }

    // One byte more than allowed tells a file at the cap from a larger one, whatever its
    // reported size (it may grow while we read).
    std::vector<char> bytes (maximumBytes + 1);
    std::size_t total = 0;
    bool readFailed = false;

    while (total < bytes.size())
    {
        const auto got = ::read (fd, bytes.data() + total, bytes.size() - total);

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

    ::close (fd);

    if (readFailed || total > maximumBytes)
        return Status::rejected;

    const char* start = bytes.data();
    auto length = total;

    if (length >= 3 && static_cast<unsigned char> (start[0]) == 0xef
                    && static_cast<unsigned char> (start[1]) == 0xbb
                    && static_cast<unsigned char> (start[2]) == 0xbf)
    {
        start += 3;
        length -= 3;
    }

    if (! juce::CharPointer_UTF8::isValidString (start, static_cast<int> (length)))
        return Status::rejected;

    text = juce::String::fromUTF8 (start, static_cast<int> (length));
    return Status::ok;
}

SafeFileReader::Status SafeFileReader::readJsonObject (const juce::File& file, std::size_t maximumBytes, juce::var& object)
{
    juce::String text;
    const auto status = readText (file, maximumBytes, text);

    if (status != Status::ok)
        return status;

    const auto joined = joinEscapedSurrogatePairs (text.toStdString());

    if (! jsonTextIsSafeToParse (joined))
        return Status::rejected;

    juce::var parsed;

    // var::isObject is also true for arrays.
    if (juce::JSON::parse (juce::String::fromUTF8 (joined.data(), static_cast<int> (joined.size())), parsed).failed()
        || parsed.getDynamicObject() == nullptr)
        return Status::rejected;

    object = parsed;
    return Status::ok;
}

std::optional<juce::int64> SafeFileReader::modificationTimeMillis (const juce::File& file)
{
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;

    return static_cast<juce::int64> (info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

} // namespace orvane::dsp
