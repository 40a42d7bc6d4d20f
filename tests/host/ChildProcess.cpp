/*
 * Runs a child program with its stdout, and optionally its stderr, on a pipe, then reads that
 * output line by line with deadlines, sends signals and waits for exit. start must succeed before
 * the other calls do anything. Until then readLine, sendSignal and waitForExit give nullopt or
 * false. Once the child is reaped, no later call touches its pid. The destructor kills and reaps a
 * child still running and closes the read end.
 */
#include "ChildProcess.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace tarn::test
{

ChildProcess::~ChildProcess()
{
    // SIGKILL then a blocking waitpid, so the child is gone and reaped before the object is.
    if (childPid > 0 && ! reaped)
    {
        ::kill (childPid, SIGKILL);
        ::waitpid (childPid, nullptr, 0);
    }

    if (outputFd >= 0)
        ::close (outputFd);
}

bool ChildProcess::start (const std::string& executable, const std::vector<std::string>& arguments, bool mergeErrorOutput)
{
    int fds[2];

    // Nothing is open yet on this path, so failing here leaks no descriptor.
    if (::pipe (fds) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);

    if (mergeErrorOutput)
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDERR_FILENO);

    // The child keeps only the duplicated stdout (and stderr); closing both originals keeps it
    // from holding the pipe open on itself.
    posix_spawn_file_actions_addclose (&actions, fds[0]);
    posix_spawn_file_actions_addclose (&actions, fds[1]);

    std::vector<char*> argv;
    argv.push_back (const_cast<char*> (executable.c_str()));

    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);

    // posix_spawn does not search PATH, so executable must be a usable path.
    const int result = ::posix_spawn (&childPid, executable.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);

    if (result != 0)
    {
        ::close (fds[0]);
        childPid = -1;
        return false;
    }

    outputFd = fds[0];
    return true;
}

// The timeout is one budget for the whole call. For example, with 500 ms and the first chunk after
// 300 ms, the next poll waits at most 200 ms. Text after the last newline stays in pending for
// later calls. At end of output a partial line is not returned.
std::optional<std::string> ChildProcess::readLine (int timeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

    for (;;)
    {
        if (const auto end = pending.find ('\n'); end != std::string::npos)
        {
            auto line = pending.substr (0, end);
            pending.erase (0, end + 1);
            return line;
        }

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();

        if (left <= 0 || outputFd < 0)
            return std::nullopt;

        pollfd descriptor { outputFd, POLLIN, 0 };

        if (::poll (&descriptor, 1, static_cast<int> (left)) <= 0)
            return std::nullopt;

        char chunk[256];
        // A chunk may hold several lines or part of one; the extra stays in pending.
        const auto count = ::read (outputFd, chunk, sizeof (chunk));

        // Both end of output and a read error end the call with nullopt.
        if (count <= 0)
            return std::nullopt;

        pending.append (chunk, static_cast<size_t> (count));
    }
}

bool ChildProcess::sendSignal (int signalNumber)
{
    // After reaping, the pid may belong to another process, so no signal is sent.
    return childPid > 0 && ! reaped && ::kill (childPid, signalNumber) == 0;
}

// Checks with WNOHANG every 10 ms until the deadline. It returns the raw wait status for the
// caller to decode, and returns nullopt on a timeout or once the child was already reaped.
std::optional<int> ChildProcess::waitForExit (int timeoutMilliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMilliseconds);

    while (childPid > 0 && ! reaped)
    {
        int status = 0;

        if (::waitpid (childPid, &status, WNOHANG) == childPid)
        {
            reaped = true;
            return status;
        }

        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return std::nullopt;
}

} // namespace tarn::test
