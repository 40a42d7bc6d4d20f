#include "SafeFileWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace orvane::dsp
{

namespace
{

// Hidden and ending in ".tmp", so nobody scanning the folder for real files picks it up.
juce::File temporarySibling (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileName() + "."
                                  + juce::Uuid().toString().substring (0, 12) + ".tmp");
}

bool writeAll (int fd, const char* data, std::size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            return false;
        }

        data += written;
        numBytes -= static_cast<std::size_t> (written);
    }

    return true;
}

template <typename Fill>
bool replaceThroughTemporary (const juce::File& target, FileLock* lockToCarry, Fill&& fill)
{
    const auto temporary = temporarySibling (target);
    const auto temporaryPath = temporary.getFullPathName();

    const int fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (fd < 0)
        return false;

    bool ok = fill (fd) && ::fsync (fd) == 0;

    FileLock newLock;

    if (ok && lockToCarry != nullptr)
        ok = newLock.tryLock (temporary);

    ok = (::close (fd) == 0) && ok;
    ok = ok && ::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return false;
    }

    if (lockToCarry != nullptr)
        *lockToCarry = std::move (newLock);

    return true;
}

} // namespace

bool SafeFileWriter::write (const juce::File& target, const void* data, std::size_t numBytes,
                            FileLock* lockToCarry)
{
    return replaceThroughTemporary (target, lockToCarry, [&] (int fd)
    {
        return writeAll (fd, static_cast<const char*> (data), numBytes);
    });
}

bool SafeFileWriter::writeText (const juce::File& target, const juce::String& text, FileLock* lockToCarry)
{
    std::string bytes;
    char previous = 0;

    for (const char* p = text.toRawUTF8(); *p != 0; ++p)
    {
        if (*p == '\n' && previous != '\r')
            bytes += '\r';

        bytes += *p;
        previous = *p;
    }

    return write (target, bytes.data(), bytes.size(), lockToCarry);
}

bool SafeFileWriter::copy (const juce::File& source, const juce::File& target)
{
    const int in = ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (in < 0)
        return false;

    struct stat info {};
    bool ok = ::fstat (in, &info) == 0 && S_ISREG (info.st_mode);

    ok = ok && replaceThroughTemporary (target, nullptr, [in] (int out)
    {
        char buffer[16384];

        for (;;)
        {
            const auto got = ::read (in, buffer, sizeof (buffer));

            if (got == 0)
                return true;

            if (got < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            if (! writeAll (out, buffer, static_cast<std::size_t> (got)))
                return false;
        }
    });

    ::close (in);
    return ok;
}

bool SafeFileWriter::moveOver (const juce::File& source, const juce::File& target)
{
    return ::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

} // namespace orvane::dsp
