// The queue between the simulator's traces and an output that may be slow,
// stalled or failing: its callers never wait, what is lost is counted and
// said where it was lost, and it can always be stopped.
#include "simulator/LineWriter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace pcpos::simulator::test {
namespace {

using namespace std::chrono_literals;

/// An output that takes nothing until opened, and records what it took.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int writes_begun = 0;
    std::string taken;

    void WaitForWrites(int n) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return writes_begun >= n; });
    }
    void Release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    /// hears_give_up: a system that can wait on a write with a timeout.
    LineWriter::Write Write(bool hears_give_up) {
        return [this, hears_give_up](std::string_view text, const std::function<bool()>& give_up) {
            std::unique_lock lock(mutex);
            ++writes_begun;
            changed.notify_all();
            while (!open) {
                changed.wait_for(lock, 10ms);
                if (hears_give_up && give_up()) return WriteResult{WriteResult::Status::abandoned, {}, false};
            }
            taken += text;
            return WriteResult{};
        };
    }
};

std::string LostNote(std::uint64_t n) { return "[" + std::to_string(n) + " lost]\n"; }

TEST(LineWriter, AFullQueueDropsLinesAndTheNoteSaysHowManyWhereTheyWentMissing) {
    auto gate = std::make_shared<Gate>();
    LineWriter out(gate->Write(true), LostNote, nullptr, {30, 1s, 1s});
    out.Push("line-0001\n");
    gate->WaitForWrites(1);  // the writer holds line 1 and waits on the output
    for (int i = 2; i <= 9; ++i) out.Push("line-000" + std::to_string(i) + "\n");  // 2-4 fit, 5-9 do not
    EXPECT_EQ(out.Dropped(), 5u);
    gate->Release();
    ASSERT_TRUE(out.Drain(10s));
    out.Push("after\n");
    ASSERT_TRUE(out.Drain(10s));
    std::lock_guard lock(gate->mutex);
    EXPECT_EQ(gate->taken, "line-0001\nline-0002\nline-0003\nline-0004\n[5 lost]\nafter\n");
}

TEST(LineWriter, ANoteFollowsALossEvenWhenNothingMoreComes) {
    auto gate = std::make_shared<Gate>();
    LineWriter out(gate->Write(true), LostNote, nullptr, {10, 1s, 1s});
    out.Push("line-0001\n");
    gate->WaitForWrites(1);
    out.Push("line-0002\n");
    out.Push("line-0003\n");
    gate->Release();
    ASSERT_TRUE(out.Drain(10s));
    std::lock_guard lock(gate->mutex);
    EXPECT_EQ(gate->taken, "line-0001\nline-0002\n[1 lost]\n");
}

// Stopping with the output stalled for good returns: a write that listens
// is given up, one that cannot is left behind.
TEST(LineWriter, StoppingGivesUpAStalledOutput) {
    for (const bool hears_give_up : {true, false}) {
        SCOPED_TRACE(hears_give_up ? "write hears give_up" : "write blocks");
        auto gate = std::make_shared<Gate>();
        {
            LineWriter out(
                [gate, hears_give_up](std::string_view text, const std::function<bool()>& give_up) {
                    return gate->Write(hears_give_up)(text, give_up);
                },
                LostNote, nullptr, {1 << 10, 50ms, 50ms});
            out.Push("stuck\n");
            gate->WaitForWrites(1);
            EXPECT_FALSE(out.Drain(50ms));
        }
        gate->Release();  // lets a write left behind end
    }
}

TEST(LineWriter, AFailedOutputIsToldOnceAndTakesNothingMore) {
    int writes = 0;
    int told = 0;
    std::string reason;
    {
        LineWriter out(
            [&](std::string_view, const std::function<bool()>&) {
                ++writes;
                return WriteResult{WriteResult::Status::failed, "No space left on device", false};
            },
            LostNote,
            [&](const WriteResult& failure) {
                ++told;
                reason = failure.error;
            });
        out.Push("one\n");
        EXPECT_FALSE(out.Drain(10s));
        EXPECT_TRUE(out.Failed());
        out.Push("two\n");
        out.Push("three\n");
        EXPECT_FALSE(out.Drain(10s));
        EXPECT_EQ(out.Dropped(), 0u);  // discarded after a failure, not lost to slowness
    }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(reason, "No space left on device");
}

}  // namespace
}  // namespace pcpos::simulator::test
