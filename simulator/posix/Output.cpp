#include "simulator/Output.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace pcpos::simulator {

namespace {

// How long one wait for a stalled output lasts before give_up() is asked.
constexpr int kWaitSliceMs = 50;

}  // namespace

WriteResult WriteStream(std::FILE* stream, std::string_view text, const std::function<bool()>& give_up) {
    const int fd = ::fileno(stream);
    while (!text.empty()) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, kWaitSliceMs);
        if (ready < 0 && errno != EINTR) {
            return {WriteResult::Status::failed, std::strerror(errno), false};
        }
        if (ready <= 0) {
            if (give_up && give_up()) return {WriteResult::Status::abandoned, {}, false};
            continue;
        }
        // Writable means room for PIPE_BUF bytes on a pipe: a write no larger
        // cannot block, where a larger one could wait for the reader forever.
        const std::size_t chunk = text.size() < PIPE_BUF ? text.size() : PIPE_BUF;
        const ssize_t n = ::write(fd, text.data(), chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return {WriteResult::Status::failed, std::strerror(errno), errno == EPIPE};
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void PrepareWriterThread() {
    // A write to a pipe nobody reads raises SIGPIPE in the writing thread;
    // blocked there it leaves the write's EPIPE to handle, in-process users'
    // handlers included.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace pcpos::simulator
