// The journal's ring and its newest-first walk, which listings take in short
// steps while other connections keep adding sales.
#include "simulator/Journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pcpos::simulator::test {
namespace {

namespace proto = pcpos::protocol;

// Fills small journals with numbered entries and reads them back through a cursor, comparing the
// amounts seen with the numbers added. Each test adds first, takes a cursor from NewestFirst, then
// passes that same cursor to Walk, which moves it on and returns whether the walk may continue.
// The number doubles as the entry's age: a higher amount is a newer entry.
proto::LogEntry Entry(int n) {
    return proto::LogEntry{std::to_string(n), "", std::to_string(n), "", "", "", "00", proto::LogOutcome::approved};
}

/// Walks `step` entries at a time and returns the amounts seen, newest first.
std::vector<std::string> WalkAll(const Journal& journal, Journal::Cursor& cursor, std::size_t step) {
    std::vector<std::string> seen;
    // Ends only when Walk returns false, so it relies on the cursor moving on with each call.
    while (journal.Walk(cursor, step, [&](const proto::LogEntry& e) {
        seen.push_back(e.amount);
        return true;
    })) {}
    return seen;
}

TEST(Journal, WalksNewestFirstAcrossTheRingsWrapInAnyStep) {
    struct Case {
        std::size_t capacity;
        int added;
        std::vector<std::string> expected;
    };
    // With capacity 5 and 8 added, entries 1 to 3 are overwritten and 8 down to 4 remain; 12 added
    // goes round the ring twice. Capacity 0 accepts entries and keeps none.
    const Case cases[] = {
        {5, 3, {"3", "2", "1"}},
        {5, 5, {"5", "4", "3", "2", "1"}},
        {5, 8, {"8", "7", "6", "5", "4"}},
        {5, 12, {"12", "11", "10", "9", "8"}},
        {1, 4, {"4"}},
        {0, 4, {}},
    };
    for (const Case& c : cases) {
        Journal journal(c.capacity);
        for (int n = 1; n <= c.added; ++n) journal.Add(Entry(n));
        for (std::size_t step : {1u, 2u, 3u, 100u}) {
            // A walk uses up its cursor, so each step size starts with a new one.
            Journal::Cursor cursor = journal.NewestFirst();
            EXPECT_EQ(WalkAll(journal, cursor, step), c.expected)
                << "capacity " << c.capacity << ", " << c.added << " added, step " << step;
        }
        std::vector<std::string> newest;
        // Asking for more than the journal holds returns just what is there.
        for (const auto& e : journal.Newest(100)) newest.push_back(e.amount);
        EXPECT_EQ(newest, c.expected);
    }
}

TEST(Journal, AWalkSkipsWhatWasAddedAfterItBeganAndEndsWhereEntriesWereOverwritten) {
    Journal journal(5);
    for (int n = 1; n <= 5; ++n) journal.Add(Entry(n));
    Journal::Cursor cursor = journal.NewestFirst();
    std::vector<std::string> seen;
    const auto visit = [&](const proto::LogEntry& e) {
        seen.push_back(e.amount);
        return true;
    };
    ASSERT_TRUE(journal.Walk(cursor, 2, visit));
    EXPECT_EQ(seen, (std::vector<std::string>{"5", "4"}));
    // Two sales overwrite entries 1 and 2, which the walk has not reached.
    journal.Add(Entry(6));
    journal.Add(Entry(7));
    // The walk resumes at 3 and then finds 2 gone. Following ring slots alone would go on to 7 and
    // 6, which now sit where 2 and 1 were.
    EXPECT_FALSE(journal.Walk(cursor, 10, visit));
    EXPECT_EQ(seen, (std::vector<std::string>{"5", "4", "3"}));
}

TEST(Journal, AVisitThatSaysStopEndsTheWalk) {
    Journal journal(10);
    for (int n = 1; n <= 10; ++n) journal.Add(Entry(n));
    Journal::Cursor cursor = journal.NewestFirst();
    int visited = 0;
    EXPECT_FALSE(journal.Walk(cursor, 100, [&](const proto::LogEntry&) { return ++visited < 3; }));
    EXPECT_EQ(visited, 3);
    // The visitor would accept everything, yet it is not called: a stopped walk stays finished
    // although seven entries were never visited.
    EXPECT_FALSE(journal.Walk(cursor, 100, [&](const proto::LogEntry&) { return ++visited, true; }));
    EXPECT_EQ(visited, 3);
}

}  // namespace
}  // namespace pcpos::simulator::test
