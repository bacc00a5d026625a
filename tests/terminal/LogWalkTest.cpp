// The walk over a log result's entries that the window and pcpos-cli share:
// the indices it reports, which entry it keeps, and how far it gets before a
// failure.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LogWalk.h"
#include "rtl/Errors.h"
#include "support/FakeRecords.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace {

using pcpos::LogWalk;
using pcpos::fakes::FakeLog;
using pcpos::fakes::FakeLogResult;
using pcpos::fakes::LogResultField;

std::string U8(const rtl::String& s) { return rtl::ToUtf8(s); }

struct Visit {
    pcpos::_PcPosLog* entry;
    ole::LONG index;
    bool operator==(const Visit&) const = default;
};

pcpos::_PcPosLog* Raw(const ole::ComPtr<FakeLog>& entry) { return entry.Get(); }

TEST(LogWalk, VisitsEveryEntryInOrderWithItsIndexFromTheListsLowerBound) {
    auto a = FakeLog::Make(), b = FakeLog::Make(), c = FakeLog::Make();
    auto answer = FakeLogResult::Make();
    answer->SetLogs({a, b, c}, -1);
    const LogWalk walk(answer.Get());
    EXPECT_EQ(walk.Lower(), -1);
    EXPECT_EQ(walk.Upper(), 1);
    std::vector<Visit> visits;
    walk.Visit([&](pcpos::_PcPosLog* entry, ole::LONG index) { visits.push_back({entry, index}); });
    EXPECT_EQ(visits, (std::vector<Visit>{{Raw(a), -1}, {Raw(b), 0}, {Raw(c), 1}}));
}

ole::ComPtr<FakeLogResult> WithLogsArray(ole::SafeArrayPtr logs) {
    auto r = FakeLogResult::Make();
    r->SetLogsArray(std::move(logs));
    return r;
}

// Entries at 3 and 4, a hole at 5.
ole::ComPtr<FakeLogResult> HoleAfterTwoEntries() {
    auto logs = ole::SafeArrayPtr::Vector(ole::VT_DISPATCH, 3, 3);
    auto a = FakeLog::Make(), b = FakeLog::Make();
    ole::LONG i = 3;
    EXPECT_EQ(ole::SafeArrayPutElement(logs.Get(), &i, static_cast<ole::IDispatch*>(a.Get())), ole::S_OK);
    i = 4;
    EXPECT_EQ(ole::SafeArrayPutElement(logs.Get(), &i, static_cast<ole::IDispatch*>(b.Get())), ole::S_OK);
    return WithLogsArray(std::move(logs));
}

// The window keeps the entry it showed last in its own slot; the slot lets
// go of what it held before the next entry is fetched, not after.
TEST(LogWalk, TheSlotIsEmptiedBeforeEachFetchAndKeepsTheLastEntry) {
    auto earlier = FakeLog::Make(), a = FakeLog::Make(), b = FakeLog::Make();
    auto answer = FakeLogResult::Make();
    answer->SetLogs({a, b}, 0);
    const LogWalk walk(answer.Get());
    const ole::ULONG earlierAlone = earlier->RefCount(), aAlone = a->RefCount(), bAlone = b->RefCount();
    ole::ComPtr<pcpos::_PcPosLog> held(earlier.Get());
    ASSERT_EQ(earlier->RefCount(), earlierAlone + 1);

    std::vector<std::string> seen;
    walk.Visit(held, [&](pcpos::_PcPosLog* entry, ole::LONG index) {
        EXPECT_EQ(held.Get(), entry) << index;
        EXPECT_EQ(earlier->RefCount(), earlierAlone) << index;
        if (index == 1) {
            EXPECT_EQ(a->RefCount(), aAlone) << "the entry before is let go";
        }
        seen.push_back(std::to_string(index));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(held.Get(), Raw(b));
    EXPECT_EQ(b->RefCount(), bAlone + 1);

    auto empty = FakeLogResult::Make();
    empty->SetLogs({}, 0);
    LogWalk(empty.Get()).Visit(held, [&](pcpos::_PcPosLog*, ole::LONG) { ADD_FAILURE() << "an entry in none"; });
    EXPECT_EQ(held.Get(), Raw(b)) << "a list without entries replaces none";

    held.Reset();
    LogWalk(answer.Get()).Visit([](pcpos::_PcPosLog*, ole::LONG) {});
    EXPECT_EQ(a->RefCount(), aAlone);
    EXPECT_EQ(b->RefCount(), bAlone) << "without a slot no entry outlives the walk";

    held = ole::ComPtr<pcpos::_PcPosLog>(b.Get());
    auto hole = HoleAfterTwoEntries();
    EXPECT_THROW(LogWalk(hole.Get()).Visit(held, [](pcpos::_PcPosLog*, ole::LONG) {}), rtl::Exception);
    EXPECT_FALSE(held) << "the slot is emptied before the fetch that fails";
    EXPECT_EQ(b->RefCount(), bAlone);
}

// Lists the walk cannot go through: each failure names what is wrong, and
// the entries before it have been visited.
struct BadListCase {
    const char* name;
    std::function<ole::ComPtr<FakeLogResult>()> make;
    std::string message;
    int visitedBefore;
};

const BadListCase kBadLists[] = {
    {"ListReadFails",
     [] {
         auto r = FakeLogResult::Make();
         r->SetLogs({FakeLog::Make()}, 0).Fail(LogResultField::Logs, ole::E_FAIL, u"List unavailable");
         return r;
     },
     "List unavailable", 0},
    {"NoList", [] { return WithLogsArray(ole::SafeArrayPtr()); },
     "The payment component's log result holds no list of transactions", 0},
    {"NotObjects", [] { return WithLogsArray(ole::SafeArrayPtr::Vector(ole::VT_I4, 0, 2)); },
     "The transaction list does not hold log entries", 0},
    {"HoleNamedByItsIndex", HoleAfterTwoEntries, "Transaction 5 of the list is empty", 2},
};

void PrintTo(const BadListCase& c, std::ostream* os) { *os << c.name; }

class BadListTest : public ::testing::TestWithParam<BadListCase> {};

TEST_P(BadListTest, StopsWhereTheListFailsWithItsReason) {
    auto answer = GetParam().make();
    int visited = 0;
    std::optional<std::string> error;
    try {
        LogWalk(answer.Get()).Visit([&](pcpos::_PcPosLog*, ole::LONG) { ++visited; });
    } catch (const rtl::Exception& e) {
        error = U8(e.Message());
    }
    EXPECT_EQ(error, GetParam().message);
    EXPECT_EQ(visited, GetParam().visitedBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, BadListTest, ::testing::ValuesIn(kBadLists),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
