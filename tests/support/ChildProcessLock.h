#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tarn::test
{

// Another process holding an advisory lock (flock) on a file, as another host's instance does,
// until release() or destruction. Given a file and a text, it also replaces that file with the
// text while it holds the lock, as that instance writing its own change. Only system calls run
// in the child.
class ChildProcessLock
{
public:
    explicit ChildProcessLock (const std::filesystem::path& lock);
    // Creates the lock file (readable by the user only) when there is none; an empty path for
    // the replaced file replaces nothing.
    ChildProcessLock (const std::filesystem::path& lock, const std::filesystem::path& replaced, const std::string& text);
    ~ChildProcessLock();

    ChildProcessLock (const ChildProcessLock&) = delete;
    ChildProcessLock& operator= (const ChildProcessLock&) = delete;

    // Whether the child holds the lock (and replaced the file it was given).
    bool isLocked() const noexcept { return locked; }
    void release();

private:
    void start (const std::string& lock, bool create, const std::string& replaced, const std::string& text);

    pid_t child = -1;
    int releasePipe = -1;
    bool locked = false;
};

} // namespace tarn::test
