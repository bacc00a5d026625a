#include "Worker.h"

#include <atomic>
#include <cstdio>

#include "ReferenceComponent.h"

namespace pcpos::component {

namespace {
std::atomic<long> g_workers{0};
}

long LiveWorkerThreads() noexcept { return g_workers.load(); }

Worker::~Worker() { Stop(); }

asio::io_context& Worker::Context() {
    if (!thread_.joinable()) {
        guard_.emplace(io_.get_executor());
        g_workers.fetch_add(1);
        try {
            thread_ = std::thread([this] {
                for (;;) {
                    try {
                        io_.run();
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
            guard_.reset();
            throw;
        }
    }
    return io_;
}

void Worker::Stop() {
    guard_.reset();
    io_.stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace pcpos::component
