#include "Worker.h"

#include <atomic>
#include <cstdio>

#include "ReferenceComponent.h"
#include "Threads.h"

namespace pcpos::component {

namespace {
std::atomic<long> g_workers{0};
}

long LiveWorkerThreads() noexcept { return g_workers.load(); }

Worker::~Worker() { Stop(); }

asio::io_context& Worker::Context() {
    if (!thread_.joinable()) {
        StartNetworking();
        loop_->guard.emplace(loop_->io.get_executor());
        g_workers.fetch_add(1);
        try {
            thread_ = std::thread([loop = loop_] {
                for (;;) {
                    try {
                        loop->io.run();
                        break;
                    } catch (const std::exception& e) {
                        // A handler that throws must not take the process
                        // down, and the other operations still need the thread.
                        std::fprintf(stderr, "payment component worker: %s\n", e.what());
                    }
                }
                g_workers.fetch_sub(1);
            });
        } catch (...) {
            g_workers.fetch_sub(1);
            loop_->guard.reset();
            throw;
        }
    }
    return loop_->io;
}

void Worker::Stop() {
    loop_->guard.reset();
    loop_->io.stop();
    if (!thread_.joinable()) return;
    if (MayWaitForThreads()) {
        thread_.join();
        return;
    }
    // The thread cannot end while this one holds the loader lock, and
    // destroying the context would wait for Asio's own timer thread, which
    // cannot end either. Both are left to the process: the context is never
    // destroyed, and the thread ends by itself once the lock is free.
    thread_.detach();
    new std::shared_ptr<Loop>(loop_);
}

}  // namespace pcpos::component
