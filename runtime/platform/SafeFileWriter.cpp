/*
 * Adapts the path-based replace, create, move and cleanup helpers to juce::File targets,
 * converting each full path to a std::string first. Each write passes a callback that puts every
 * byte into the temporary file's descriptor. write and writeText can also move a FileLock onto the
 * new file. writeText converts its text to CRLF bytes and then goes through write.
 */
#include "SafeFileWriter.h"

#include "AtomicFileReplace.h"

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
// Replaces target through a temporary file. When lockToCarry is given, the replacement goes ahead
// only if a fresh lock on the temporary file succeeds first. The caller's lock is swapped for the
// new one only after success, so a failure leaves it holding what it held.
template <typename Fill>
bool replaceThroughTemporary (const juce::File& target, FileLock* lockToCarry, Fill&& fill)
{
    FileLock newLock;

    const bool replaced = replaceFileContent (target.getFullPathName().toStdString(), fill,
                                              [&] (const std::string& temporaryPath) {
                                                  // With no lock to carry, this check passes at once
                                                  // and the temporary file is never locked.
                                                  return lockToCarry == nullptr || newLock.tryLock (juce::File (temporaryPath));
                                              });

    if (replaced && lockToCarry != nullptr)
        *lockToCarry = std::move (newLock);

    return replaced;
}
} // namespace

bool SafeFileWriter::write (const juce::File& target, const void* data, std::size_t numBytes,
                            FileLock* lockToCarry)
{
    return replaceThroughTemporary (target, lockToCarry, [&] (int fd) {
        return writeAllBytes (fd, data, numBytes);
    });
}

bool SafeFileWriter::writeOwnerOnly (const juce::File& target, const void* data, std::size_t numBytes)
{
    // No temporary-file check is passed, and the new file gets mode 0600.
    return replaceFileContent (
        target.getFullPathName().toStdString(),
        [&] (int fd) { return writeAllBytes (fd, data, numBytes); },
        {}, 0600);
}

NewFileResult SafeFileWriter::createOwnerOnly (const juce::File& target, const void* data, std::size_t numBytes)
{
    return createFileContent (
        target.getFullPathName().toStdString(),
        [&] (int fd) { return writeAllBytes (fd, data, numBytes); },
        0600);
}

bool SafeFileWriter::writeText (const juce::File& target, const juce::String& text, FileLock* lockToCarry)
{
    std::string bytes;
    // previous starts at 0, so a leading '\n' also gets a '\r'. For example, "a\nb\r\nc" becomes
    // "a\r\nb\r\nc": the lone '\n' gains a '\r', while the one already after a '\r' is copied as
    // it is.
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

bool SafeFileWriter::moveOver (const juce::File& source, const juce::File& target)
{
    return ::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

NewFileResult SafeFileWriter::moveToNewName (const juce::File& source, const juce::File& target)
{
    return orvane::dsp::moveToNewName (source.getFullPathName().toStdString(), target.getFullPathName().toStdString());
}

void SafeFileWriter::removeStaleTemporaryFiles (const juce::File& folder, const std::function<bool (std::string_view name)>& isOurs)
{
    orvane::dsp::removeStaleTemporaryFiles (folder.getFullPathName().toStdString(), isOurs);
}

} // namespace orvane::dsp
