/*
 * Checks the simulator's building blocks by direct calls, with no server running: how an amount
 * and a configured default become an outcome and a response code, how outcome names and decline
 * codes are read, how dates turn into Solar Hijri ones, and how the bounded journal orders and
 * drops entries. Tables hold the cases, and most checks made in loops print their input, because
 * the source line alone would not tell which row failed. The journal test makes its entries with
 * Entry and flattens the result with Amounts, so one string comparison covers order, count and
 * content.
 */
#include "simulator/Calendar.h"
#include "simulator/Journal.h"
#include "simulator/Rules.h"

#include <gtest/gtest.h>

#include <string>

namespace pcpos::simulator {
namespace {

TEST(Rules, OutcomeByAmount) {
    struct Case {
        const char* amount;
        Outcome outcome;
        const char* code;
        bool card_read;
    };
    // Amounts 1001 to 1099 decline with their last two digits as the code, so 1051 gives 51, while
    // 10510 is an ordinary amount and takes the default. Rows with card_read false are empty, all
    // zeros, not plain ASCII digits or longer than 12 digits; they decline with 13 and no card is
    // read.
    const Case cases[] = {
        {"10000", Outcome::approve, "00", true},
        {"1", Outcome::approve, "00", true},
        {"999999999999", Outcome::approve, "00", true},  // 12 digits
        {"01051", Outcome::approve, "00", true},         // the table matches the text as sent
        {"1000", Outcome::approve, "00", true},          // "00" is no decline code
        {"1051", Outcome::decline, "51", true},
        {"1001", Outcome::decline, "01", true},
        {"1099", Outcome::decline, "99", true},
        {"1013", Outcome::decline, "13", true},
        {"10510", Outcome::approve, "00", true},
        {"2000", Outcome::late, "", true},
        {"3000", Outcome::silent, "", true},
        {"4000", Outcome::drop, "", true},
        {"5000", Outcome::garbage, "", true},
        {"6000", Outcome::oversized, "", true},
        {"", Outcome::decline, "13", false},
        {"0", Outcome::decline, "13", false},
        {"000", Outcome::decline, "13", false},
        {"abc", Outcome::decline, "13", false},
        {"12.5", Outcome::decline, "13", false},
        {"-100", Outcome::decline, "13", false},
        {" 100", Outcome::decline, "13", false},
        {"10,000", Outcome::decline, "13", false},
        {"۱۰۰۰۰", Outcome::decline, "13", false},          // Persian digits are not ASCII digits
        {"1234567890123", Outcome::decline, "13", false},  // 13 digits
    };
    for (const Case& c : cases) {
        // The configured decline code is 51, so the rows that expect 01, 99 or 13 prove that the
        // code comes from the amount and not from this argument.
        const Decision d = Decide(c.amount, Outcome::approve, "51");
        EXPECT_EQ(d.outcome, c.outcome) << '"' << c.amount << '"';
        EXPECT_EQ(d.response_code, c.code) << '"' << c.amount << '"';
        EXPECT_EQ(d.card_read, c.card_read) << '"' << c.amount << '"';
    }
}

// Four amounts run under each default, and 10000, the one valid amount with no rule of its own, is
// the one that follows it. The configured code is 05, so it cannot be mistaken for the 51 and 13
// that come from the amounts.
TEST(Rules, DefaultOutcomeAppliesOnlyOutsideTheTable) {
    for (Outcome o :
         {Outcome::approve, Outcome::decline, Outcome::late, Outcome::silent, Outcome::drop, Outcome::garbage}) {
        EXPECT_EQ(Decide("10000", o, "05").outcome, o) << ToString(o);
        EXPECT_EQ(Decide("1051", o, "05").response_code, "51") << ToString(o);
        EXPECT_EQ(Decide("x", o, "05").response_code, "13") << ToString(o);
        EXPECT_EQ(Decide("4000", o, "05").outcome, Outcome::drop) << ToString(o);
    }
    EXPECT_EQ(Decide("10000", Outcome::decline, "05").response_code, "05");
    EXPECT_EQ(Decide("10000", Outcome::late, "05").response_code, "00");
}

TEST(Rules, NamesAndCodes) {
    // Names must survive a round trip. The list is written out by hand, so a new outcome is
    // covered only once it is added here.
    for (Outcome o : {Outcome::approve, Outcome::decline, Outcome::late, Outcome::silent, Outcome::drop,
                      Outcome::garbage, Outcome::oversized}) {
        EXPECT_EQ(OutcomeFromString(ToString(o)), o);
    }
    EXPECT_FALSE(OutcomeFromString("approved"));

    EXPECT_TRUE(IsValidDeclineCode("51"));
    EXPECT_TRUE(IsValidDeclineCode("A1"));
    // A code is two ASCII letters or digits other than 00, which means approval. The last string
    // looks like two digits but takes four bytes in UTF-8.
    for (const char* bad : {"00", "5", "511", "", "5 ", "۵۱"}) {
        EXPECT_FALSE(IsValidDeclineCode(bad)) << bad;
    }

    EXPECT_EQ(ResponseMessage("00"), "Approved");
    EXPECT_EQ(ResponseMessage("13"), "Invalid amount");
    EXPECT_EQ(ResponseMessage("51"), "Insufficient funds");
    EXPECT_EQ(ResponseMessage("17"), "Customer cancellation");
    // A well-formed code without a text of its own falls back to a general message.
    EXPECT_EQ(ResponseMessage("X9"), "Declined");
}

TEST(Calendar, GregorianToSolarHijri) {
    struct Case {
        YearMonthDay gregorian;
        YearMonthDay solar_hijri;
    };
    // The pairs sit where a conversion slips by a day: 1403 has a 30th day in its last month, so
    // 2025-03-20 still belongs to it, while 1404 ends on the 29th.
    const Case cases[] = {
        {{2024, 12, 14}, {1403, 9, 24}}, {{2025, 3, 20}, {1403, 12, 30}},  // last day of a leap year
        {{2025, 3, 21}, {1404, 1, 1}},                                     // Nowruz
        {{2026, 3, 20}, {1404, 12, 29}},                                   // last day of a common year
        {{2024, 3, 20}, {1403, 1, 1}},   {{2020, 3, 20}, {1399, 1, 1}},
        {{2024, 9, 21}, {1403, 6, 31}},                                    // last 31-day month ends
        {{2024, 9, 22}, {1403, 7, 1}},   {{2024, 2, 29}, {1402, 12, 10}},  // Gregorian leap day
        {{2000, 1, 1}, {1378, 10, 11}},  {{1979, 2, 11}, {1357, 11, 22}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GregorianToSolarHijri(c.gregorian), c.solar_hijri)
            << c.gregorian.year << "-" << c.gregorian.month << "-" << c.gregorian.day;
    }
}

TEST(Calendar, StampShapes) {
    const Stamp s = TerminalStamp(std::chrono::system_clock::now());
    // The clock supplies the input, so only the shape can be checked. The size is asserted first
    // because the indexing below needs a string that long.
    ASSERT_EQ(s.date.size(), 10u);
    EXPECT_EQ(s.date[4], '/');
    EXPECT_EQ(s.date[7], '/');
    EXPECT_EQ(s.date.substr(0, 2), "14");  // this century of the Solar Hijri calendar
    ASSERT_EQ(s.time.size(), 8u);
    EXPECT_EQ(s.time[2], ':');
    // Twelve characters fit hh:mm:ss.mmm: eight for the time, one dot and three digits.
    EXPECT_EQ(TraceClock(std::chrono::system_clock::now()).size(), 12u);
}

protocol::LogEntry Entry(int n) {
    protocol::LogEntry e;
    e.amount = std::to_string(n);
    return e;
}

// Joins the amounts in the order given, as in "5,4,3"; no entries give an empty string.
std::string Amounts(const std::vector<protocol::LogEntry>& entries) {
    std::string out;
    for (const auto& e : entries) out += (out.empty() ? "" : ",") + e.amount;
    return out;
}

TEST(Journal, NewestFirstWithinCapacity) {
    Journal j(3);
    EXPECT_EQ(Amounts(j.Newest(10)), "");
    j.Add(Entry(1));
    j.Add(Entry(2));
    EXPECT_EQ(Amounts(j.Newest(10)), "2,1");
    j.Add(Entry(3));
    j.Add(Entry(4));
    j.Add(Entry(5));
    EXPECT_EQ(j.size(), 3u);
    EXPECT_EQ(Amounts(j.Newest(10)), "5,4,3");
    EXPECT_EQ(Amounts(j.Newest(2)), "5,4");
    EXPECT_EQ(Amounts(j.Newest(0)), "");
    // Five more entries pass through three places, so nothing of 5,4,3 may remain.
    for (int i = 6; i <= 10; ++i) j.Add(Entry(i));
    EXPECT_EQ(Amounts(j.Newest(3)), "10,9,8");

    // Zero is a valid capacity: adding is accepted and nothing is kept.
    Journal none(0);
    none.Add(Entry(1));
    EXPECT_EQ(none.size(), 0u);
    EXPECT_TRUE(none.Newest(5).empty());
}

}  // namespace
}  // namespace pcpos::simulator
