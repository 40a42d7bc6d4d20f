#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarn::test
{

// A child process with its standard output on a pipe, for tests that need its process ID and
// to send it signals. The child inherits this process's environment (HOME included).
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    // With mergeErrorOutput, the child's standard error arrives on the same pipe as its output.
    bool start (const std::string& executable, const std::vector<std::string>& arguments, bool mergeErrorOutput = false);

    pid_t pid() const noexcept { return childPid; }

    // The next line of output (without its line break), or nullopt when the child closed its
    // output or nothing arrived within the timeout.
    std::optional<std::string> readLine (int timeoutMilliseconds);

    bool sendSignal (int signalNumber);

    // Waits for the child to end; returns its wait status, or nullopt after the timeout.
    std::optional<int> waitForExit (int timeoutMilliseconds);

private:
    pid_t childPid = -1;
    int outputFd = -1;
    std::string pending;
    bool reaped = false;
};

} // namespace tarn::test
