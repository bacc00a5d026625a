#include "ChildProcess.h"

#include <csignal>
#include <stdexcept>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pcpos::simulator::test {

struct ChildProcess::Native {
    pid_t pid = -1;
    int out = -1;
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
    : native_(std::make_unique<Native>()) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    native_->pid = ::fork();
    if (native_->pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    native_->out = fds[0];
}

ChildProcess::~ChildProcess() {
    if (native_->pid > 0) {
        ::kill(native_->pid, SIGKILL);
        ::waitpid(native_->pid, nullptr, 0);
    }
    ::close(native_->out);
}

bool ChildProcess::ReadMore(std::chrono::milliseconds timeout) {
    pollfd p{native_->out, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(native_->out, buf, sizeof buf);
    if (n <= 0) return false;
    output_.append(buf, static_cast<std::size_t>(n));
    return true;
}

int ChildProcess::TryReap() {
    int status = 0;
    if (native_->pid <= 0 || ::waitpid(native_->pid, &status, WNOHANG) != native_->pid) return -1;
    native_->pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::Signal(int sig) { return ::kill(native_->pid, sig) == 0; }

}  // namespace pcpos::simulator::test
