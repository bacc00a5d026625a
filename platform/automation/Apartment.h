#pragma once
// The apartment: the thread that initialised it runs work that any thread
// posts to it, in order, between the messages of its loop. Components use it
// to raise their events on their creator's thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Status.h"

namespace pcpos::ole {

class Apartment {
public:
    // Told that work is waiting; called from the posting thread. The toolkit's
    // pump schedules a drain on its event loop; it must not run work itself.
    using Waker = std::function<void()>;

    // The apartment of the calling thread, or nullptr before CoInitialize.
    static std::shared_ptr<Apartment> Current();

    std::thread::id OwnerThread() const noexcept { return owner_; }
    bool IsOwnerThread() const noexcept { return std::this_thread::get_id() == owner_; }

    // Thread-safe. False (and the work is dropped) once the apartment is closed.
    bool Post(std::function<void()> work);

    // Owner thread only. Runs what is queued now, not what that work posts;
    // returns how many ran. Exceptions from work propagate after the rest of
    // the batch stays queued.
    std::size_t RunPending();

    // Plain pump for hosts without an event loop (tests, tools): waits up to
    // `timeout` for work, then runs what is queued.
    std::size_t WaitAndRun(std::chrono::milliseconds timeout);
    // Pumps until `done()` is true or `timeout` passes; returns done().
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    void SetWaker(Waker waker);
    std::size_t PendingCount() const;
    bool IsClosed() const;

    Apartment();  // use CoInitialize
    ~Apartment();

private:
    friend HRESULT CoInitialize();
    friend void CoUninitialize();
    friend struct ApartmentBackend;
    void Close();

    const std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    Waker waker_;
    bool closed_ = false;
    int initCount_ = 0;
    // The backend's way to wake the owner thread's own message loop (on
    // Windows the apartment's message-only window); the portable runtime
    // has none.
    void* native_ = nullptr;
};

// Initialises the calling thread's apartment: S_OK the first time, S_FALSE
// when already initialised (each call still needs its CoUninitialize).
HRESULT CoInitialize();
// The last matching call closes the apartment and drops the work still queued.
void CoUninitialize();

}  // namespace pcpos::ole
