// The simulator started with its standard descriptors closed (`<&- >&- 2>&-`,
// as a careless service file or a daemonising parent leaves them): each is the
// null device, never one of the program's own pipes, sockets or files, which
// would otherwise take the lowest free numbers and get the readable trace and
// the error messages written into them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace pcpos::simulator::test {
namespace {

using namespace std::chrono_literals;

std::string TargetOf(pid_t pid, int fd) {
    std::error_code ec;
    const auto link = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec);
    return ec ? "(closed)" : link.string();
}

// Its listening socket is the last thing it opens before it serves.
bool Listening(pid_t pid) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        const auto link = std::filesystem::read_symlink(entry.path(), link_ec);
        if (!link_ec && link.string().rfind("socket:", 0) == 0) return true;
    }
    return false;
}

TEST(StartedWithoutStandardDescriptors, EachIsTheNullDeviceAndItStillStopsCleanly) {
    const std::string trace =
        std::string(PCPOS_TEST_SCRATCH) + "/closed-descriptors-" + std::to_string(::getpid()) + ".jsonl";
    std::vector<std::string> args{PCPOS_SIMULATOR_EXE, "--listen", "127.0.0.1", "--port", "0", "--trace-json", trace};
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::close(fd);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // A generous guard, not a measure: a program that does not come up fails here.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!Listening(pid) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    const bool up = Listening(pid);
    std::vector<std::string> targets;
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) targets.push_back(TargetOf(pid, fd));
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::filesystem::remove(trace);

    ASSERT_TRUE(up);
    EXPECT_EQ(targets, (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null"}));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace pcpos::simulator::test
