// The apartment: initialisation nesting, posting from other threads, order,
// failure inside work, and shut-down.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "automation/Apartment.h"

namespace ole = pcpos::ole;

namespace {

using ole::Apartment;
using namespace std::chrono_literals;

// Apartment state is per thread; running each case on a thread of its own
// keeps a failed case's half-open apartment away from the next one.
template <class F>
void OnFreshThread(F&& body) {
    // The body is forwarded into the thread, so a temporary lambda is moved there and may capture
    // the test's locals by reference.
    std::thread t(std::forward<F>(body));
    // Joining here makes the call synchronous: whatever the body captured by reference outlives
    // it, and its checks have finished before the test case returns.
    t.join();
}

TEST(Apartment, InitialisationNestsAndTheLastUninitialiseCloses) {
    OnFreshThread([] {
        EXPECT_EQ(Apartment::Current(), nullptr);
        ASSERT_EQ(ole::CoInitialize(), ole::S_OK);
        auto apt = Apartment::Current();
        ASSERT_NE(apt, nullptr);
        EXPECT_TRUE(apt->IsOwnerThread());
        EXPECT_EQ(apt->OwnerThread(), std::this_thread::get_id());

        // S_FALSE reports that the thread was already initialised, yet the call still counts. Two
        // successful calls here need two CoUninitialize calls, and only the second closes the
        // apartment.
        EXPECT_EQ(ole::CoInitialize(), ole::S_FALSE);
        EXPECT_EQ(Apartment::Current(), apt) << "nesting must not replace the apartment";

        ole::CoUninitialize();  // inner: still open
        EXPECT_EQ(Apartment::Current(), apt);
        EXPECT_FALSE(apt->IsClosed());
        EXPECT_TRUE(apt->Post([] {}));
        EXPECT_EQ(apt->RunPending(), 1u);

        ole::CoUninitialize();  // outer: closed
        EXPECT_EQ(Apartment::Current(), nullptr);
        EXPECT_TRUE(apt->IsClosed());
        // The shared pointer keeps the closed apartment alive so it can still be questioned. A
        // refused Post returns false and queues nothing, which is why the next RunPending finds 0
        // items.
        EXPECT_FALSE(apt->Post([] { ADD_FAILURE() << "ran after close"; }));
        EXPECT_EQ(apt->RunPending(), 0u);

        ole::CoUninitialize();  // one too many: harmless
        // S_OK rather than S_FALSE shows that the surplus uninitialise left no skewed nesting
        // count behind. The old apartment is still held by apt, so its address cannot be reused
        // and the pointer comparison below is meaningful.
        ASSERT_EQ(ole::CoInitialize(), ole::S_OK);
        EXPECT_NE(Apartment::Current(), apt) << "a closed apartment is never reopened";
        ole::CoUninitialize();
    });
}

TEST(Apartment, EachThreadHasItsOwn) {
    OnFreshThread([] {
        ASSERT_EQ(ole::CoInitialize(), ole::S_OK);
        auto mine = Apartment::Current();
        // Both results start with the wrong answer, a non-null apartment and true, so the checks
        // pass only if the other thread really overwrote them.
        std::shared_ptr<Apartment> seenThere = mine;
        bool ownerThere = true;
        std::thread other([&] {
            seenThere = Apartment::Current();
            ownerThere = mine->IsOwnerThread();
        });
        // The join puts the other thread's writes before the reads below, so plain variables are
        // enough.
        other.join();
        EXPECT_EQ(seenThere, nullptr);
        EXPECT_FALSE(ownerThere);
        ole::CoUninitialize();
    });
}

TEST(Apartment, WorkPostedFromOtherThreadsRunsOnTheOwnerInOrder) {
    OnFreshThread([] {
        ASSERT_EQ(ole::CoInitialize(), ole::S_OK);
        auto apt = Apartment::Current();
        constexpr int kPerThread = 1000;
        struct Ran {
            int poster;
            int seq;
            std::thread::id on;
        };
        std::vector<Ran> ran;  // touched only by work, i.e. only on the owner thread
        std::vector<std::thread> posters;
        for (int poster = 0; poster < 2; ++poster)
            posters.emplace_back([&, poster] {
                for (int seq = 0; seq < kPerThread; ++seq)
                    ASSERT_TRUE(apt->Post([&ran, poster, seq] {
                        ran.push_back({poster, seq, std::this_thread::get_id()});
                    }));
            });
        // The deadline only guards against a hang; nothing here is timed.
        const bool done = apt->PumpUntil([&] { return ran.size() == 2 * kPerThread; }, 30s);
        for (auto& t : posters) t.join();
        apt->RunPending();
        ASSERT_TRUE(done);
        ASSERT_EQ(ran.size(), 2u * kPerThread);

        int next[2] = {0, 0};
        for (const auto& r : ran) {
            EXPECT_EQ(r.on, apt->OwnerThread());
            ASSERT_EQ(r.seq, next[r.poster]) << "poster " << r.poster << " out of order";
            ++next[r.poster];
        }
        ole::CoUninitialize();
    });
}

TEST(Apartment, RunPendingRunsOnlyWhatWasQueuedWhenItStarted) {
    OnFreshThread([] {
        ole::CoInitialize();
        auto apt = Apartment::Current();
        int second = 0;
        // The outer work posts the inner one while RunPending is already running. The first call
        // returns 1 and leaves the inner work pending for the second, so work that reposts itself
        // cannot hold one call forever.
        apt->Post([&] { apt->Post([&] { ++second; }); });
        EXPECT_EQ(apt->RunPending(), 1u);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(apt->PendingCount(), 1u);
        EXPECT_EQ(apt->RunPending(), 1u);
        EXPECT_EQ(second, 1);
        ole::CoUninitialize();
    });
}

TEST(Apartment, WorkThatThrowsLeavesTheRestQueuedInOrder) {
    OnFreshThread([] {
        ole::CoInitialize();
        auto apt = Apartment::Current();
        std::vector<int> order;
        apt->Post([&] { order.push_back(1); });
        apt->Post([] { throw std::runtime_error("work failed"); });
        apt->Post([&] { order.push_back(3); });
        apt->Post([&] { order.push_back(4); });
        // The exception travels out to the caller and the failed item is not put back: of four
        // posted, one ran, one threw and two remain.
        EXPECT_THROW(apt->RunPending(), std::runtime_error);
        EXPECT_EQ(order, std::vector<int>{1});
        EXPECT_EQ(apt->PendingCount(), 2u);

        apt->Post([&] { order.push_back(5); });  // posted after the failure: goes after the rest
        EXPECT_EQ(apt->RunPending(), 3u);
        EXPECT_EQ(order, (std::vector<int>{1, 3, 4, 5}));
        ole::CoUninitialize();
    });
}

TEST(Apartment, ClosingDropsQueuedWorkWithoutRunningIt) {
    OnFreshThread([] {
        ole::CoInitialize();
        auto apt = Apartment::Current();
        auto token = std::make_shared<int>(0);
        apt->Post([token] { ADD_FAILURE() << "dropped work ran"; });
        apt->Post([token] { ADD_FAILURE() << "dropped work ran"; });
        // One reference is the local token and one sits in each of the two queued lambdas, so a
        // drop back to 1 proves the lambdas were destroyed and not just skipped.
        EXPECT_EQ(token.use_count(), 3);
        ole::CoUninitialize();
        EXPECT_EQ(token.use_count(), 1) << "closing must let go of what the work holds";
        EXPECT_EQ(apt->PendingCount(), 0u);
    });
}

TEST(Apartment, TheWakerHearsOfEveryPostFromThePostingThread) {
    OnFreshThread([] {
        ole::CoInitialize();
        auto apt = Apartment::Current();
        std::atomic<int> wakes{0};
        std::thread::id wokenOn;
        apt->SetWaker([&] {
            ++wakes;
            wokenOn = std::this_thread::get_id();
        });
        EXPECT_EQ(wakes, 0) << "nothing waiting yet";

        std::thread poster([&] { apt->Post([] {}); });
        // The id has to be taken before the join, since a joined std::thread reports only the
        // default id.
        const auto posterId = poster.get_id();
        poster.join();
        EXPECT_EQ(wakes, 1);
        EXPECT_EQ(wokenOn, posterId);
        EXPECT_EQ(apt->PendingCount(), 1u) << "the waker must not run the work itself";

        // A waker installed while work waits is told at once.
        std::atomic<int> lateWakes{0};
        apt->SetWaker([&] { ++lateWakes; });
        EXPECT_EQ(lateWakes, 1);
        apt->RunPending();

        ole::CoUninitialize();
        // The refused post must not reach the waker, so the count stays at the 1 from its
        // installation.
        EXPECT_FALSE(apt->Post([] {}));
        EXPECT_EQ(lateWakes, 1) << "a closed apartment wakes nobody";
    });
}

}  // namespace
