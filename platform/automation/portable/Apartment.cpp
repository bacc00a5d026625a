/*
 * Gives each thread that calls CoInitialize a work queue to which other threads can post. Post
 * wakes the waiting owner, and WaitAndRun sleeps until work arrives, the queue closes or the time
 * is up, then runs what is pending. Nested CoInitialize calls are counted, and the last
 * CoUninitialize closes the queue.
 */
#include "automation/Apartment.h"

namespace pcpos::ole {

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

std::size_t Apartment::WaitAndRun(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, timeout, [&] { return !queue_.empty() || closed_; });
    }
    return RunPending();
}

void Apartment::Close() {
    // Destroyed after the lock is released, since destroying dropped work may run code that calls
    // Post.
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
    // Taken out of the thread first, so work destroyed by Close finds no current apartment.
    auto apt = std::move(t_apartment);
    t_apartment.reset();
    apt->Close();
}

}  // namespace pcpos::ole
