#include "automation/Apartment.h"

namespace ole {

namespace {
thread_local std::shared_ptr<Apartment> t_apartment;
}

Apartment::Apartment() : owner_(std::this_thread::get_id()) {}
Apartment::~Apartment() = default;

std::shared_ptr<Apartment> Apartment::Current() { return t_apartment; }

bool Apartment::Post(std::function<void()> work) {
    Waker waker;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        queue_.push_back(std::move(work));
        waker = waker_;
    }
    cv_.notify_all();
    if (waker) waker();
    return true;
}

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

std::size_t Apartment::WaitAndRun(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, timeout, [&] { return !queue_.empty() || closed_; });
    }
    return RunPending();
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

void Apartment::Close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
        waker_ = nullptr;
    }
    cv_.notify_all();
}

HRESULT CoInitialize() {
    if (t_apartment) {
        ++t_apartment->initCount_;
        return S_FALSE;
    }
    t_apartment = std::make_shared<Apartment>();
    t_apartment->initCount_ = 1;
    return S_OK;
}

void CoUninitialize() {
    if (!t_apartment) return;
    if (--t_apartment->initCount_ > 0) return;
    auto apt = std::move(t_apartment);
    t_apartment.reset();
    apt->Close();
}

}  // namespace ole
