#include "Interrupts.h"

#include <stdexcept>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace pcpos::cli {

void Interrupts::Raise() {
    // The listener runs under the lock, so Listen() cannot pull it away while
    // it is being told.
    std::lock_guard lock(mutex_);
    ++presses_;
    if (listener_) listener_(presses_);
}

Interrupts::Listener Interrupts::Listen(Listener listener) {
    std::lock_guard lock(mutex_);
    std::swap(listener_, listener);
    presses_ = 0;
    return listener;
}

#ifdef _WIN32

// The console control handler already runs on a thread of its own.
namespace {
Interrupts* g_target = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    if (Interrupts* target = g_target) target->Raise();
    return TRUE;
}
}  // namespace

struct CtrlCWatch::Impl {};

CtrlCWatch::CtrlCWatch(Interrupts& interrupts) : impl_(nullptr) {
    g_target = &interrupts;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

CtrlCWatch::~CtrlCWatch() {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    g_target = nullptr;
}

#else

// A signal handler may do next to nothing: it writes one byte into a pipe,
// and a watcher thread reads it and raises the press as ordinary code.
namespace {
int g_pipeWrite = -1;

void OnSigint(int) {
    const int saved = errno;
    const char press = 'i';
    [[maybe_unused]] const ssize_t n = ::write(g_pipeWrite, &press, 1);
    errno = saved;
}

// Our pipe never takes a standard descriptor's number, even if one was closed
// when the program started: the script reader would wait on it as its input.
bool AboveStandard(int& fd) {
    if (fd > STDERR_FILENO) return true;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    fd = moved;
    return moved >= 0;
}
}  // namespace

struct CtrlCWatch::Impl {
    int fds[2] = {-1, -1};
    struct sigaction previous {};
    std::thread watcher;
};

CtrlCWatch::CtrlCWatch(Interrupts& interrupts) : impl_(new Impl) {
    if (::pipe2(impl_->fds, O_CLOEXEC) != 0 || !AboveStandard(impl_->fds[0]) || !AboveStandard(impl_->fds[1])) {
        for (int fd : impl_->fds)
            if (fd >= 0) ::close(fd);
        delete impl_;
        throw std::runtime_error("Ctrl+C cannot be watched: no pipe");
    }
    // A burst of presses must never block the handler.
    ::fcntl(impl_->fds[1], F_SETFL, ::fcntl(impl_->fds[1], F_GETFL) | O_NONBLOCK);
    g_pipeWrite = impl_->fds[1];

    impl_->watcher = std::thread([read = impl_->fds[0], &interrupts] {
        for (;;) {
            char byte = 0;
            const ssize_t n = ::read(read, &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == 'q') return;
            interrupts.Raise();
        }
    });

    struct sigaction action {};
    action.sa_handler = OnSigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &impl_->previous);
}

CtrlCWatch::~CtrlCWatch() {
    ::sigaction(SIGINT, &impl_->previous, nullptr);
    const char quit = 'q';
    while (::write(impl_->fds[1], &quit, 1) < 0 && errno == EINTR) {}
    impl_->watcher.join();
    g_pipeWrite = -1;
    ::close(impl_->fds[0]);
    ::close(impl_->fds[1]);
    delete impl_;
}

#endif

}  // namespace pcpos::cli
