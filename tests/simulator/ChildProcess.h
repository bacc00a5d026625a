// A program started by a test, with its stdout and stderr read through one
// pipe. The platform parts (starting, reading with a timeout, reaping,
// stopping) live in ChildProcessPosix.cpp and ChildProcessWindows.cpp.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace pcpos::simulator::test {

using namespace std::chrono_literals;

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ~ChildProcess();  // kills the program when it is still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Reads output until `needle` shows up (true) or the timeout passes.
    bool WaitFor(const std::string& needle, std::chrono::milliseconds timeout = 10s);
    /// The exit status, or -1 when it has not ended within the timeout.
    int WaitExit(std::chrono::milliseconds timeout = 10s);
    /// Sends a POSIX signal; false where the platform cannot deliver this one
    /// to a single child (the caller then skips what depends on it).
    bool Signal(int sig);
    const std::string& Output() const { return output_; }

private:
    struct Native;
    /// Appends what arrives within the timeout; false on timeout or end of output.
    bool ReadMore(std::chrono::milliseconds timeout);
    /// The exit status when the program has ended, else -1; never blocks.
    int TryReap();

    std::unique_ptr<Native> native_;
    std::string output_;
};

}  // namespace pcpos::simulator::test
