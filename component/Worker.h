#pragma once
// The component's network thread: one io_context, run by one thread that is
// started on first use. Stop() ends it promptly (handlers never block) and
// joins, which is what keeps a released component from leaving anything
// running. Where joining could never return (under Windows' loader lock),
// Stop() leaves the thread and its context to the end of the process.
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <memory>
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
    // Shared with the thread, so that a thread left running still has its
    // context.
    struct Loop {
        asio::io_context io;
        std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    };
    std::shared_ptr<Loop> loop_ = std::make_shared<Loop>();
    std::thread thread_;
};

}  // namespace pcpos::component
