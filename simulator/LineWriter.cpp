#include "simulator/LineWriter.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pcpos::simulator {

namespace {

// What the writer takes from the queue for one write: enough to keep a
// fast output busy, little enough to be given up between batches.
constexpr std::size_t kBatchBytes = 64 * 1024;

}  // namespace

struct LineWriter::State {
    Write write;
    DropNote drop_note;
    OnFailure on_failure;
    std::size_t limit = 0;

    std::mutex mutex;
    std::condition_variable wake;     // the writer: lines, or stop
    std::condition_variable settled;  // Drain() and the destructor
    std::deque<std::string> queue;
    std::size_t queued_bytes = 0;
    std::uint64_t dropped = 0;         // in all
    std::uint64_t dropped_unsaid = 0;  // since the last note
    bool writing = false;
    bool stopping = false;
    bool failed = false;
    bool finished = false;
    std::atomic<bool> abandon{false};

    bool Idle() const { return (queue.empty() && !writing && dropped_unsaid == 0) || failed || finished; }

    void Run() {
        PrepareWriterThread();
        const auto give_up = [this] { return abandon.load(); };
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !queue.empty() || dropped_unsaid > 0; });
            if (queue.empty() && dropped_unsaid == 0) break;
            std::string batch;
            while (!queue.empty() && (batch.empty() || batch.size() + queue.front().size() <= kBatchBytes)) {
                batch += queue.front();
                queued_bytes -= queue.front().size();
                queue.pop_front();
            }
            // Caught up after a loss: the note goes where the lines went missing.
            if (queue.empty() && dropped_unsaid > 0) {
                batch += drop_note(dropped_unsaid);
                dropped_unsaid = 0;
            }
            writing = true;
            lock.unlock();
            const WriteResult result = write(batch, give_up);
            lock.lock();
            writing = false;
            if (result.status == WriteResult::Status::failed) {
                failed = true;
                queue.clear();
                queued_bytes = 0;
                dropped_unsaid = 0;
                lock.unlock();
                if (on_failure) on_failure(result);
                lock.lock();
                break;
            }
            if (result.status == WriteResult::Status::abandoned) break;
            settled.notify_all();
        }
        finished = true;
        settled.notify_all();
    }
};

LineWriter::LineWriter(Write write, DropNote drop_note, OnFailure on_failure, Limits limits)
    : state_(std::make_shared<State>()), limits_(limits) {
    state_->write = std::move(write);
    state_->drop_note = std::move(drop_note);
    state_->on_failure = std::move(on_failure);
    state_->limit = limits.queued_bytes;
    // The thread owns the state with us: given up at exit, it may outlive us.
    thread_ = std::thread([state = state_] { state->Run(); });
}

LineWriter::~LineWriter() {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.stopping = true;
    s.wake.notify_all();
    if (!s.settled.wait_for(lock, limits_.drain, [&] { return s.finished; })) {
        s.abandon = true;
        // A write that cannot be given up (a system without a timed wait on
        // it) is left to the thread, which ends with the process.
        s.settled.wait_for(lock, limits_.give_up, [&] { return s.finished; });
    }
    const bool finished = s.finished;
    lock.unlock();
    if (finished) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void LineWriter::Push(std::string line) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.failed) return;
    if (s.queued_bytes + line.size() > s.limit) {
        ++s.dropped;
        ++s.dropped_unsaid;
        return;
    }
    if (s.dropped_unsaid > 0) {
        // The note may pass the limit: it is short, and one per loss.
        std::string note = s.drop_note(s.dropped_unsaid);
        s.dropped_unsaid = 0;
        s.queued_bytes += note.size();
        s.queue.push_back(std::move(note));
    }
    s.queued_bytes += line.size();
    s.queue.push_back(std::move(line));
    s.wake.notify_one();
}

bool LineWriter::Drain(std::chrono::milliseconds timeout) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    return s.settled.wait_for(lock, timeout, [&] { return s.Idle(); }) && !s.failed;
}

std::uint64_t LineWriter::Dropped() const {
    std::lock_guard lock(state_->mutex);
    return state_->dropped;
}

bool LineWriter::Failed() const {
    std::lock_guard lock(state_->mutex);
    return state_->failed;
}

}  // namespace pcpos::simulator
