/*
 * Forks a child process that takes an exclusive flock on the lock file and, when given a file to
 * replace, writes the text to a sibling ".holder" file and renames it over that file. The child
 * then reports 'y' or 'n' through one pipe and blocks reading the other. The parent keeps the
 * child's pid and the write end of that second pipe. release() closes that write end so the child
 * exits and drops the lock, then reaps the child.
 */
#include "ChildProcessLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace tarn::test
{

ChildProcessLock::ChildProcessLock (const std::filesystem::path& lock)
{
    // Without O_CREAT, a missing lock file makes the child's open fail, so isLocked() reports
    // false.
    start (lock.string(), false, {}, {});
}

ChildProcessLock::ChildProcessLock (const std::filesystem::path& lock, const std::filesystem::path& replaced, const std::string& text)
{
    start (lock.string(), true, replaced.string(), text);
}

ChildProcessLock::~ChildProcessLock()
{
    release();
}

void ChildProcessLock::start (const std::string& lock, bool create, const std::string& replaced, const std::string& text)
{
    // Kept beside the replaced file so the rename swaps the contents in one step. It is unused
    // when nothing is replaced.
    const std::string temporary = replaced + ".holder";
    int toParent[2] = { -1, -1 };
    int toChild[2] = { -1, -1 };

    // If a pipe cannot be made, this returns with child -1 and locked false.
    if (::pipe2 (toParent, O_CLOEXEC) != 0 || ::pipe2 (toChild, O_CLOEXEC) != 0)
        return;

    // A failed fork leaves child -1, so the parent branch below closes the pipes and leaves locked
    // false.
    child = ::fork();

    if (child == 0)
    {
        ::close (toParent[0]);
        ::close (toChild[1]);
        const int fd = create ? ::open (lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600) : ::open (lock.c_str(), O_RDONLY | O_CLOEXEC);
        // flock blocks while another process holds the lock.
        bool ok = fd >= 0 && ::flock (fd, LOCK_EX) == 0;
        if (ok && ! replaced.empty())
        {
            const int out = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ok = out >= 0 && ::write (out, text.data(), text.size()) == (ssize_t) text.size();
            // The rename happens only after a full write and a successful close, so a reader sees
            // either the old text or all of the new text.
            ok = out >= 0 && ::close (out) == 0 && ok && ::rename (temporary.c_str(), replaced.c_str()) == 0;
        }
        const char report = ok ? 'y' : 'n';
        // The read returns once the parent closes its end, so the lock is held until then.
        char ignored = 0;
        (void) ::write (toParent[1], &report, 1);
        (void) ::read (toChild[0], &ignored, 1);
        ::_exit (0);
    }

    ::close (toParent[1]);
    ::close (toChild[0]);
    releasePipe = toChild[1];
    char report = 'n';
    // A child that exits before reporting makes the read return 0, which counts as not locked.
    locked = child > 0 && ::read (toParent[0], &report, 1) == 1 && report == 'y';
    ::close (toParent[0]);
}

void ChildProcessLock::release()
{
    // Closing first wakes the child. Waiting before that would block forever. The exchanges make a
    // second release do nothing.
    if (releasePipe >= 0)
        ::close (std::exchange (releasePipe, -1));
    if (child > 0)
        ::waitpid (std::exchange (child, -1), nullptr, 0);
    locked = false;
}

} // namespace tarn::test
