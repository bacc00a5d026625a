#include "ChildProcess.h"

#include <thread>

namespace pcpos::simulator::test {

bool ChildProcess::WaitFor(const std::string& needle, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (output_.find(needle) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadMore(left)) return false;
    }
    return true;
}

int ChildProcess::WaitExit(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        const int status = TryReap();
        if (status >= 0) {
            while (ReadMore(200ms)) {}  // collect the rest of the output
            return status;
        }
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

}  // namespace pcpos::simulator::test
