// What every runtime's apartment shares: the queue of posted work and the
// loops that drain it. How work is posted, how the owner thread waits and
// how the apartment starts and ends are the backend's (portable/, windows/).
#include "Apartment.h"

#include <algorithm>

namespace pcpos::ole {

std::size_t Apartment::RunPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
    }
    std::size_t ran = 0;
    while (!batch.empty()) {
        auto work = std::move(batch.front());
        batch.pop_front();
        try {
            work();
        } catch (...) {
            // What is left of the batch goes back in front, in order.
            std::lock_guard lock(mutex_);
            for (auto it = batch.rbegin(); it != batch.rend(); ++it) queue_.push_front(std::move(*it));
            throw;
        }
        ++ran;
    }
    return ran;
}

bool Apartment::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (IsClosed()) return done();  // nothing will ever arrive
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return done();
        WaitAndRun(std::min<std::chrono::milliseconds>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1),
            std::chrono::milliseconds(50)));
    }
    return true;
}

void Apartment::SetWaker(Waker waker) {
    bool pending;
    {
        std::lock_guard lock(mutex_);
        waker_ = std::move(waker);
        pending = !queue_.empty();
        if (!pending || !waker_) return;
        waker = waker_;
    }
    waker();
}

std::size_t Apartment::PendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool Apartment::IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace pcpos::ole
