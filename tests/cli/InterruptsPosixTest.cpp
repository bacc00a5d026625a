// Ctrl+C's self-pipe on POSIX. Its numbers are never a standard descriptor's,
// even when the program was started with one closed: a reader of standard
// input would otherwise wait on the program's own pipe, and a press would be
// read as a line of the script.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "Interrupts.h"

namespace {

using namespace std::chrono_literals;

bool IsClosed(int fd) {
    errno = 0;
    return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

TEST(CtrlCWatch, ItsPipeLeavesAClosedStandardNumberClosedAndPressesStillArrive) {
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        SCOPED_TRACE(standard);
        const int saved = ::fcntl(standard, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ASSERT_GE(saved, 0);
        ::close(standard);
        bool leftClosed = false;
        int presses = 0;
        {
            pcpos::cli::Interrupts interrupts;
            std::mutex mutex;
            std::condition_variable pressed;
            interrupts.Listen([&](int n) {
                std::lock_guard lock(mutex);
                presses = n;
                pressed.notify_all();
            });
            pcpos::cli::CtrlCWatch watch(interrupts);
            leftClosed = IsClosed(standard);
            ::raise(SIGINT);
            std::unique_lock lock(mutex);
            pressed.wait_for(lock, 10s, [&] { return presses > 0; });
        }
        // Put back before anything is said: the test's own output may be the one closed.
        ::dup2(saved, standard);
        ::close(saved);
        EXPECT_TRUE(leftClosed);
        EXPECT_EQ(presses, 1);
    }
}

}  // namespace
