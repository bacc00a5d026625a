#pragma once
// The component's network thread: one io_context, run by one thread that is
// started on first use. Stop() ends it promptly (handlers never block) and
// joins, which is what keeps a released component from leaving anything
// running.
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <optional>
#include <thread>

namespace pcpos::component {

class Worker {
public:
    Worker() = default;
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the thread when needed; callers serialise calls.
    asio::io_context& Context();
    // Drops queued work unrun; objects owned by it are destroyed with the
    // context, i.e. in the destructor.
    void Stop();

private:
    asio::io_context io_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
    std::thread thread_;
};

}  // namespace pcpos::component
