/*
 * Runs a real simulator on loopback and compares what a client receives with what the journal and
 * the traces record. A test fills Options, calls Start, which sets the port that Connect uses,
 * then sends requests and checks the answers. Late and silent sales are held by the server, so the
 * tests about them set a long delay and end the sale by an abort or a disconnect. Start has to
 * come before Connect, and trace files are read after Stop, when nothing more is being written.
 * What the server records after the client has stopped listening is polled for with JournalWhen.
 */
#include "SimFixture.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <unistd.h>

namespace pcpos::simulator::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

// GoogleTest's MatchesRegex is POSIX regex only where the C library has it
// (not on Windows); std::regex reads the same everywhere.
MATCHER_P(FullyMatches, pattern, std::string(negation ? "doesn't match " : "matches ") + pattern) {
    // The whole string has to match, so 13 digits fail against [0-9]{12} instead of passing on a
    // part.
    return std::regex_match(arg, std::regex(pattern));
}

// A steady clock is not moved by changes to the system time. The cast cuts to whole milliseconds,
// so 799.9 ms reads as 799, one reason for slack in the lower bounds below.
std::chrono::milliseconds Since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t);
}

// By value: the message is often a temporary.
proto::SaleResult AsSaleResult(const proto::Message& m) {
    const auto* r = std::get_if<proto::SaleResult>(&m);
    if (r == nullptr) {
        // GoogleTest's fatal assertions need a function returning void, so this records a failure
        // and returns an empty result. The caller's own checks then fail on values instead of on a
        // null pointer.
        ADD_FAILURE() << "expected a sale_result, got " << proto::Describe(m);
        return {};
    }
    return *r;
}

// Works like AsSaleResult: a message of another type marks the test as failed and gives an empty
// error, so callers may read the fields without a check.
proto::ErrorResponse AsError(const proto::Message& m) {
    const auto* r = std::get_if<proto::ErrorResponse>(&m);
    if (r == nullptr) {
        ADD_FAILURE() << "expected an error, got " << proto::Describe(m);
        return {};
    }
    return *r;
}

// ---- the outcome table, end to end ------------------------------------------------

enum class Seen { answer, nothing, closed, bad_frame };

// One row of the table: the amount sent, what the client notices and what the journal must then
// say. The code is compared with the journal even when no answer is sent, and in those rows it is
// empty.
struct OutcomeCase {
    const char* amount;
    Seen seen;
    proto::SaleOutcome outcome;  // for Seen::answer
    const char* code;            // response code answered and journalled
    proto::LogOutcome logged;
    const char* error;  // for Seen::bad_frame: start of the client's decode error
};

// The two empty classes only give the tests their suite names; the server, client and trace
// handling all come from SimFixture.
class OutcomeTable : public SimFixture {};
class Serving : public SimFixture {};

TEST_F(OutcomeTable, EachAmountGetsItsOutcome) {
    // Splits prompt answers from late ones: a prompt answer must arrive in under 800 ms, the one
    // for 2000 no sooner than 780.
    constexpr auto kLate = std::chrono::milliseconds(800);
    Options options;
    options.late_ms = static_cast<std::uint32_t>(kLate.count());
    Start(options);

    // For 5000 and 6000 the error text comes from the client's decoder, not from an answer of the
    // server. The length announced for 6000 is sixteen times the limit, so the client refuses it
    // by the length alone.
    const OutcomeCase cases[] = {
        {"10000", Seen::answer, proto::SaleOutcome::approved, "00", proto::LogOutcome::approved, ""},
        {"1051", Seen::answer, proto::SaleOutcome::declined, "51", proto::LogOutcome::declined, ""},
        {"1055", Seen::answer, proto::SaleOutcome::declined, "55", proto::LogOutcome::declined, ""},
        {"", Seen::answer, proto::SaleOutcome::declined, "13", proto::LogOutcome::declined, ""},
        {"abc", Seen::answer, proto::SaleOutcome::declined, "13", proto::LogOutcome::declined, ""},
        {"2000", Seen::answer, proto::SaleOutcome::approved, "00", proto::LogOutcome::approved, ""},
        {"3000", Seen::nothing, {}, "", proto::LogOutcome::abandoned, ""},
        {"4000", Seen::closed, {}, "", proto::LogOutcome::dropped, ""},
        {"5000", Seen::bad_frame, {}, "", proto::LogOutcome::garbage, "bad JSON: "},
        {"6000", Seen::bad_frame, {}, "", proto::LogOutcome::oversized, "frame too large: 1048576 bytes (limit 65536)"},
    };
    std::uint32_t id = 100;
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(std::string("amount \"") + c.amount + "\"");
        // Each row gets a new connection, because several outcomes end the one they happen on and
        // a held sale would block the next.
        auto client = Connect();
        const auto sent = Clock::now();
        // Ids run from 101 upwards, so an answer left over from another row cannot pass for this
        // one.
        ++id;
        client->Send(Sale(id, c.amount, "ORD-" + std::to_string(id)));
        switch (c.seen) {
            case Seen::answer: {
                auto m = client->Receive();
                ASSERT_TRUE(m);
                const auto r = AsSaleResult(*m);
                EXPECT_EQ(r.id, id);
                EXPECT_EQ(r.outcome, c.outcome);
                EXPECT_EQ(r.response_code, c.code);
                EXPECT_EQ(r.order_id, "ORD-" + std::to_string(id));
                if (std::string(c.amount) == "2000") {
                    // The 20 ms of slack allows for rounding and timer differences.
                    EXPECT_GE(Since(sent), kLate - std::chrono::milliseconds(20));
                } else {
                    EXPECT_LT(Since(sent), kLate);
                }
                break;
            }
            case Seen::nothing:
                // Silence has to be told apart from a lost connection: half a second without an
                // answer, yet still open. Closing the client then ends the held sale, which the
                // journal check below expects as abandoned.
                EXPECT_FALSE(client->Receive(500ms));
                EXPECT_FALSE(client->Closed());
                client->Close();
                break;
            case Seen::closed:
                EXPECT_TRUE(client->WaitClosed());
                // Received holds the raw bytes, so even part of a frame sent before the close
                // would be noticed.
                EXPECT_TRUE(client->Received().empty());
                break;
            case Seen::bad_frame:
                // The decoder is expected to throw. Getting back from Receive at all is a failure,
                // whether it brought a message or nothing.
                try {
                    auto m = client->Receive();
                    ADD_FAILURE() << "decoded " << (m ? proto::Describe(*m) : "nothing");
                } catch (const proto::ProtocolError& e) {
                    EXPECT_THAT(e.what(), ::testing::StartsWith(c.error));
                }
                EXPECT_TRUE(client->WaitClosed());
                break;
        }
        // The entry may be written after the client has seen the outcome, so the journal is polled
        // until its newest entry carries this row's amount and outcome. A transaction number of
        // six characters is required even for sales that were never answered.
        const auto journal = JournalWhen([&](const auto& j) {
            return !j.empty() && j.front().transaction_no.size() == 6 && j.front().amount == c.amount &&
                   j.front().outcome == c.logged;
        });
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.front().response_code, c.code);
    }
    // One entry for each row: refused amounts and broken answers are journalled too, and no sale
    // is entered twice.
    EXPECT_EQ(sim_->Journal().size(), std::size(cases));
}

TEST_F(OutcomeTable, ApprovedSaleCarriesEveryField) {
    Start();
    auto client = Connect();
    // The order id has Persian letters and a Persian digit, so it also shows that text outside
    // ASCII comes back unchanged.
    const auto r = AsSaleResult(client->Request(Sale(42, "10000", "سفارش-۷")));
    EXPECT_EQ(r.id, 42u);
    EXPECT_EQ(r.outcome, proto::SaleOutcome::approved);
    EXPECT_EQ(r.response_msg, "Approved");
    EXPECT_THAT(r.rrn, FullyMatches("[0-9]{12}"));
    EXPECT_THAT(r.transaction_no, FullyMatches("[0-9]{6}"));
    EXPECT_FALSE(r.terminal_id.empty());
    EXPECT_FALSE(r.merchant_id.empty());
    // Six digits, six stars and four digits: the 16 places of a card number with the middle
    // hidden.
    EXPECT_THAT(r.card_no, FullyMatches("[0-9]{6}\\*{6}[0-9]{4}"));
    EXPECT_EQ(r.processing_code, "000000");
    EXPECT_THAT(r.date, FullyMatches("14[0-9]{2}/[01][0-9]/[0-3][0-9]"));
    EXPECT_THAT(r.time, FullyMatches("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"));
    EXPECT_EQ(r.order_id, "سفارش-۷");

    // Read without polling, which holds only if the server journals an answered sale before the
    // client can see the answer.
    const auto j = sim_->Journal();
    ASSERT_EQ(j.size(), 1u);
    // The whole entry is compared, so a field that differs between answer and journal fails here,
    // including the card number, which is stored masked.
    EXPECT_EQ(j[0], (proto::LogEntry{"10000", r.card_no, r.transaction_no, r.rrn, r.date, r.time, "00",
                                     proto::LogOutcome::approved, proto::TransactionKind::sale, "سفارش-۷"}));

    // Each sale is a new transaction with its own card.
    const auto second = AsSaleResult(client->Request(Sale(43, "10000")));
    EXPECT_NE(second.transaction_no, r.transaction_no);
    EXPECT_NE(second.rrn, r.rrn);
    EXPECT_NE(second.card_no, r.card_no);
}

// ---- command-line switches ------------------------------------------------------------

struct SwitchCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    Outcome default_outcome;
    const char* decline_code;
    // Checked only in the row whose default is late; the other rows just pass 3000.
    std::uint32_t late_ms;
    Seen seen;
    // This and the code are compared only when an answer is expected; the other rows leave them
    // empty.
    proto::SaleOutcome outcome;
    const char* code;
};

// The fixture brings the server, the second base brings the row that GetParam returns. GoogleTest
// builds a new object for each row, so each row has its own simulator.
class Switches : public SimFixture, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switches, ChangeTheOutcomeOfOrdinaryAmounts) {
    const SwitchCase& c = GetParam();
    Options options;
    options.default_outcome = c.default_outcome;
    options.decline_code = c.decline_code;
    options.late_ms = c.late_ms;
    Start(options);

    auto client = Connect();
    const auto sent = Clock::now();
    // 777 has no rule of its own, so it takes whatever default the row configures.
    client->Send(Sale(1, "777"));
    switch (c.seen) {
        case Seen::answer: {
            auto m = client->Receive();
            ASSERT_TRUE(m);
            const auto r = AsSaleResult(*m);
            EXPECT_EQ(r.outcome, c.outcome);
            EXPECT_EQ(r.response_code, c.code);
            // Only the late row has a lower bound: with 150 ms configured, the answer may not come
            // before 130 ms.
            if (c.default_outcome == Outcome::late) {
                EXPECT_GE(Since(sent), std::chrono::milliseconds(c.late_ms) - 20ms);
            }
            break;
        }
        case Seen::nothing:
            // The sale is still held when this case ends, which is why the last check of the test
            // needs another connection.
            EXPECT_FALSE(client->Receive(300ms));
            EXPECT_FALSE(client->Closed());
            break;
        case Seen::closed:
            EXPECT_TRUE(client->WaitClosed());
            EXPECT_TRUE(client->Received().empty());
            break;
        case Seen::bad_frame:
            EXPECT_THROW(client->Receive(), proto::ProtocolError);
            break;
    }
    // The fixed amounts keep their meaning whatever the default.
    auto other = Connect();
    // 1061 declines with 61, its last two digits, whichever default is set. The first connection
    // may be closed or holding a sale by now, so it could not be used for this.
    EXPECT_EQ(AsSaleResult(other->Request(Sale(2, "1061"))).response_code, "61");
}

// Empty braces give the outcome its zero value, which the test does not read for silent, drop and
// garbage.
INSTANTIATE_TEST_SUITE_P(Table, Switches,
                         ::testing::Values(SwitchCase{"decline_default_code", Outcome::decline, "51", 3000,
                                                      Seen::answer, proto::SaleOutcome::declined, "51"},
                                           SwitchCase{"decline_code_05", Outcome::decline, "05", 3000, Seen::answer,
                                                      proto::SaleOutcome::declined, "05"},
                                           SwitchCase{"late_150ms", Outcome::late, "51", 150, Seen::answer,
                                                      proto::SaleOutcome::approved, "00"},
                                           SwitchCase{"silent", Outcome::silent, "51", 3000, Seen::nothing, {}, ""},
                                           SwitchCase{"drop", Outcome::drop, "51", 3000, Seen::closed, {}, ""},
                                           SwitchCase{
                                               "garbage", Outcome::garbage, "51", 3000, Seen::bad_frame, {}, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Serving, LateMsSetsTheDelayOfAmount2000) {
    Options options;
    options.late_ms = 50;
    Start(options);
    auto client = Connect();
    const auto sent = Clock::now();
    EXPECT_EQ(AsSaleResult(client->Request(Sale(1, "2000"))).outcome, proto::SaleOutcome::approved);
    // With 50 ms configured, anything from 30 up to 2000 passes: the usual 20 ms of slack below,
    // and room for a busy machine above.
    EXPECT_GE(Since(sent), 30ms);
    EXPECT_LT(Since(sent), 2000ms);
}

// ---- abort and held sales ----------------------------------------------------------

class HeldSale : public SimFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeldSale, AbortAnswersItAtOnce) {
    Options options;
    // Twenty seconds is far longer than the test runs, so the late sale cannot be answered by its
    // own timer and behaves like the silent one.
    options.late_ms = 20000;
    Start(options);
    auto client = Connect();
    client->Send(Sale(7, GetParam(), "A-7"));
    // Shows that the sale is being held before the abort goes out; an early answer would be caught
    // here.
    EXPECT_FALSE(client->Receive(200ms));

    const auto sent = Clock::now();
    // The first number is the abort's own id, the second the sale it ends: request 8 aborts sale
    // 7. A single answer comes back, and it carries the sale's id and not the abort's.
    client->Send(proto::AbortRequest{8, 7});
    auto m = client->Receive();
    ASSERT_TRUE(m);
    // Two seconds is well below the 20 second delay, so the answer must come from the abort.
    EXPECT_LT(Since(sent), 2000ms);
    const auto r = AsSaleResult(*m);
    EXPECT_EQ(r.id, 7u);
    EXPECT_EQ(r.outcome, proto::SaleOutcome::aborted);
    EXPECT_EQ(r.response_code, "17");
    EXPECT_EQ(r.order_id, "A-7");

    const auto j = sim_->Journal();
    // The sale enters the journal once, with its final outcome; holding it leaves no entry of its
    // own.
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].outcome, proto::LogOutcome::aborted);
    EXPECT_EQ(j[0].amount, GetParam());

    // The connection goes on serving, and the aborted sale never answers again.
    EXPECT_EQ(client->Request(proto::PingRequest{9}), proto::Message(proto::PongResponse{9}));
    EXPECT_FALSE(client->Receive(200ms));
}

TEST_P(HeldSale, OnlyTheHeldSaleCanBeAbortedAndNothingElseSold) {
    Options options;
    options.late_ms = 20000;
    Start(options);
    auto client = Connect();

    // Nothing is held yet, so even an abort that names its own id has no target. Errors carry the
    // id of the request they refuse, here 1.
    const auto nothing = AsError(client->Request(proto::AbortRequest{1, 1}));
    EXPECT_EQ(nothing.id, 1u);
    EXPECT_EQ(nothing.code, proto::error_code::no_held_sale);

    // Sent without waiting, since a held sale gives no answer to wait for.
    client->Send(Sale(2, GetParam()));
    // Sale 2 is held but 99 is named. The abort must be refused and the sale left alone, which the
    // last abort of this test confirms.
    const auto wrong = AsError(client->Request(proto::AbortRequest{3, 99}));
    EXPECT_EQ(wrong.id, 3u);
    EXPECT_EQ(wrong.code, proto::error_code::no_held_sale);

    // A connection holds one sale at a time. A second one is refused at once and not queued behind
    // the first.
    const auto busy = AsError(client->Request(Sale(4, "10000")));
    EXPECT_EQ(busy.id, 4u);
    EXPECT_EQ(busy.code, proto::error_code::busy);

    // Other requests are served while the sale is held.
    EXPECT_EQ(client->Request(proto::PingRequest{5}), proto::Message(proto::PongResponse{5}));
    const auto answer = client->Request(proto::LastTransactionsRequest{6, 5, 1});
    const auto* log = std::get_if<proto::LogResult>(&answer);
    ASSERT_NE(log, nullptr);
    // The held sale is not journalled until it ends, and the sale refused as busy leaves no trace
    // there either, so the list is empty.
    EXPECT_TRUE(log->entries.empty());

    // Sale 2 can still be aborted, so neither the wrong abort nor the refused sale has disturbed
    // it.
    const auto aborted = AsSaleResult(client->Request(proto::AbortRequest{7, 2}));
    EXPECT_EQ(aborted.id, 2u);
    EXPECT_EQ(aborted.outcome, proto::SaleOutcome::aborted);
}

TEST_P(HeldSale, DisconnectIsJournalledAsAbandoned) {
    Options options;
    options.late_ms = 20000;
    Start(options);
    auto client = Connect();
    client->Send(Sale(1, GetParam()));
    // Gives the server time to take the sale before the client leaves, and shows that it was not
    // answered.
    EXPECT_FALSE(client->Receive(100ms));
    client->Close();
    // JournalWhen gives up after about 5 seconds, well before the 20 second delay runs out, so an
    // entry found here comes from the disconnect and not from the timer.
    const auto j = JournalWhen([](const auto& j) { return !j.empty(); });
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0].outcome, proto::LogOutcome::abandoned);
    EXPECT_EQ(j[0].amount, GetParam());
}

TEST_P(HeldSale, IsNotCutByTheIdleTimeout) {
    Options options;
    options.late_ms = 20000;
    options.idle_timeout_ms = 200;
    Start(options);
    auto client = Connect();
    client->Send(Sale(1, GetParam()));
    // 600 ms is three times the idle timeout, so a connection treated as idle would have been
    // closed by now.
    EXPECT_FALSE(client->Receive(600ms));
    EXPECT_FALSE(client->Closed());
    EXPECT_EQ(AsSaleResult(client->Request(proto::AbortRequest{2, 1})).outcome, proto::SaleOutcome::aborted);
    // Once nothing is held, the idle timeout applies again.
    EXPECT_TRUE(client->WaitClosed(3000ms));
}

// The amount is the parameter, and the name function calls anything but 2000 silent. A third
// amount needs a name of its own there, because two tests may not share one.
INSTANTIATE_TEST_SUITE_P(LateAndSilent, HeldSale, ::testing::Values("2000", "3000"),
                         [](const auto& info) { return std::string(info.param) == "2000" ? "late" : "silent"; });

// ---- journal ----------------------------------------------------------------------

TEST_F(Serving, LastTransactionsNewestFirstWithinCountAndJournalSize) {
    Options options;
    options.journal_size = 4;
    Start(options);
    auto client = Connect();
    // Amounts 101 to 106 go into a journal of four places, so 101 and 102 have dropped out when
    // the questions start.
    for (std::uint32_t i = 1; i <= 6; ++i) {
        client->Request(Sale(i, std::to_string(100 + i)));
    }

    struct Case {
        std::int32_t count;
        std::vector<std::string> amounts;
    };
    // The count is a ceiling: 100 returns the four entries there are. Zero and negative counts
    // give an empty list with an OK status, not an error.
    const Case cases[] = {
        {3, {"106", "105", "104"}},
        {4, {"106", "105", "104", "103"}},
        {100, {"106", "105", "104", "103"}},
        {1, {"106"}},
        {0, {}},
        {-5, {}},
    };
    for (const Case& c : cases) {
        const auto m = client->Request(proto::LastTransactionsRequest{50, c.count, 1});
        const auto* log = std::get_if<proto::LogResult>(&m);
        ASSERT_NE(log, nullptr) << proto::Describe(m);
        EXPECT_EQ(log->id, 50u);
        EXPECT_EQ(log->status_code, 0);
        EXPECT_EQ(log->status_text, "OK");
        std::vector<std::string> amounts;
        for (const auto& e : log->entries) amounts.push_back(e.amount);
        EXPECT_EQ(amounts, c.amounts) << "count " << c.count;
    }
    EXPECT_EQ(sim_->Journal().size(), 4u);
}

TEST_F(Serving, LogResultStaysWithinTheFrameLimit) {
    Start();
    auto client = Connect();
    // The largest entries a client can make: texts at their limits, every
    // character escaped in JSON. Far more of them than one frame holds.
    const std::string amount(64, '\x01');
    constexpr std::uint32_t kSales = 200;
    for (std::uint32_t i = 1; i <= kSales; ++i) {
        // Sixty quotes and a four-digit number, 1001 to 1200, make exactly 64 characters. The
        // number also keeps the entries distinct, so a skipped or repeated one would show in the
        // comparison below.
        proto::SaleRequest request{i, amount, std::string(60, '"') + std::to_string(1000 + i),
                                   proto::TransactionKind::bill_payment};
        request.bill_id = std::string(64, '1');
        request.payment_id = std::string(64, '2');
        const auto m = client->Request(request);
        // Approved or declined makes no difference here; what counts is that the sale was taken
        // and not refused with an error.
        ASSERT_TRUE(std::holds_alternative<proto::SaleResult>(m)) << proto::Describe(m);
    }
    const auto m = client->Request(proto::LastTransactionsRequest{9, 1000, 1});
    const auto* log = std::get_if<proto::LogResult>(&m);
    ASSERT_NE(log, nullptr) << proto::Describe(m);
    // The lower bound catches a list cut far too short. The upper one proves that the frame limit,
    // and not the number of sales, ended it.
    ASSERT_GE(log->entries.size(), 10u);
    ASSERT_LT(log->entries.size(), kSales);
    // The limit is measured on the encoded payload, so escaping counts and the number of
    // characters does not.
    EXPECT_LE(proto::EncodePayload(*log).size(), proto::kMaxFrame);

    // The newest entries, in order, none skipped: as many as fit, and not one
    // fewer (the next older one would not have fitted).
    const auto journal = sim_->Journal();
    for (std::size_t i = 0; i < log->entries.size(); ++i) EXPECT_EQ(log->entries[i], journal[i]) << i;
    proto::LogResult one_more = *log;
    one_more.entries.push_back(journal[log->entries.size()]);
    EXPECT_GT(proto::EncodePayload(one_more).size(), proto::kMaxFrame);
}

TEST_F(Serving, OversizedInputsAreRefusedAndLeaveNoEntry) {
    Start();
    {
        // Six sales go in first, so that the end of the test can show that refused ones neither
        // added an entry nor pushed one out. Amounts 1001 to 1006 decline, and declines are
        // journalled like approvals.
        auto client = Connect();
        for (std::uint32_t i = 1; i <= 6; ++i) client->Request(Sale(i, std::to_string(1000 + i)));
    }
    // Takes the request by value, sets the kind on that copy and returns it, so a row of the table
    // can be written as one expression.
    auto with_kind = [](proto::SaleRequest r, proto::TransactionKind kind) {
        r.kind = kind;
        return r;
    };
    struct Case {
        const char* name;
        proto::SaleRequest request;
    };
    // 65 characters is one more than the 64 accepted elsewhere. The order id of 65190 leaves 346
    // bytes under the frame limit of 65536 for the rest of the request, so it is the value that is
    // refused and not the frame.
    const Case cases[] = {
        {"order id of 65 characters", Sale(7, "10000", std::string(65, 'o'))},
        // Its answer would not fit a frame: it used to be approved and
        // journalled while the client got only an error.
        {"order id filling the frame", Sale(8, "10000", std::string(65190, 'o'))},
        {"amount of 65 characters", Sale(9, std::string(65, '1'))},
        {"food basket with a long order id",
         with_kind(Sale(10, "10000", std::string(200, 'o')), proto::TransactionKind::food_basket)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal closes the connection, so each case needs a new one.
        auto client = Connect();
        client->Send(c.request);
        const auto m = client->Receive();
        ASSERT_TRUE(m.has_value());
        const auto* error = std::get_if<proto::ErrorResponse>(&*m);
        ASSERT_NE(error, nullptr) << proto::Describe(*m);
        // The refusal names the sale's id, so the client can tell which request it belongs to even
        // though the connection ends.
        EXPECT_EQ(error->id, c.request.id);
        EXPECT_EQ(error->code, proto::error_code::bad_value);
        EXPECT_TRUE(client->WaitClosed());
    }
    EXPECT_EQ(sim_->Journal().size(), 6u);

    auto client = Connect();
    const auto m = client->Request(proto::LastTransactionsRequest{20, 1000, 1});
    const auto* log = std::get_if<proto::LogResult>(&m);
    ASSERT_NE(log, nullptr) << proto::Describe(m);
    std::vector<std::string> amounts;
    for (const auto& e : log->entries) amounts.push_back(e.amount);
    EXPECT_EQ(amounts, (std::vector<std::string>{"1006", "1005", "1004", "1003", "1002", "1001"}));
}

TEST_F(Serving, PingIsAnsweredWhileSearchesWalkALargeJournal) {
    Options options;
    options.journal_size = 30000;
    // One thread: the searches and the ping share it, so a search that holds
    // its thread until it is done would hold the ping up too.
    options.io_threads = 1;
    Start(options);
    {
        auto filler = Connect();
        // Filling takes 60 rounds of 500 sales. All answers of a round are read before the next is
        // sent, so unread answers do not pile up and stall both sides.
        constexpr std::uint32_t kBatch = 500;
        for (std::uint32_t sent = 0; sent < options.journal_size; sent += kBatch) {
            std::vector<std::uint8_t> batch;
            for (std::uint32_t i = 1; i <= kBatch; ++i) {
                // Order ids run from fill-1 to fill-30000, which makes the last one the newest
                // entry; the listings below are checked against it.
                const auto frame = proto::Encode(Sale(sent + i, "10000", "fill-" + std::to_string(sent + i)));
                batch.insert(batch.end(), frame.begin(), frame.end());
            }
            filler->SendRaw(batch);
            for (std::uint32_t i = 0; i < kBatch; ++i) ASSERT_TRUE(filler->Receive(30s).has_value());
        }
    }
    // Stops the test here if the journal is short, because quick searches would prove nothing.
    ASSERT_EQ(sim_->Journal().size(), options.journal_size);

    auto pinger = Connect();
    // One answered ping makes sure that this connection is already being served before the only
    // thread gets busy.
    ASSERT_TRUE(std::holds_alternative<proto::PongResponse>(pinger->Request(proto::PingRequest{1})));
    auto searcher = Connect();
    // Every fourth request, from i = 3 to i = 39, is a listing, which makes 10 listings and 30
    // searches. The last request is a listing with id 139.
    constexpr std::uint32_t kRequests = 40;
    std::vector<std::uint8_t> pipelined;
    for (std::uint32_t i = 0; i < kRequests; ++i) {
        // Searches that match nothing walk the whole journal; listings that ask
        // for everything stop when the frame is full.
        const proto::Message request = i % 4 == 3
                                           ? proto::Message(proto::LastTransactionsRequest{100 + i, 2147483647, 1})
                                           : proto::Message(proto::SearchRequest{100 + i, "order_id=none"});
        const auto frame = proto::Encode(request);
        pipelined.insert(pipelined.end(), frame.begin(), frame.end());
    }
    searcher->SendRaw(pipelined);
    // The first answer shows the server is at work on them.
    const auto first = searcher->Receive(60s);
    ASSERT_TRUE(first.has_value());
    // The first request has id 100, so this is a search answered while the others still wait.
    ASSERT_EQ(proto::IdOf(*first), 100u);

    pinger->Send(proto::PingRequest{2});
    // The long timeout only guards against a hang. Whether the ping was served in time is judged
    // by the order of the trace lines further down.
    const auto pong = pinger->Receive(60s);
    ASSERT_TRUE(pong.has_value());
    EXPECT_EQ(*pong, proto::Message(proto::PongResponse{2}));

    for (std::uint32_t i = 1; i < kRequests; ++i) {
        const auto m = searcher->Receive(60s);
        ASSERT_TRUE(m.has_value()) << "answer " << i;
        const auto* log = std::get_if<proto::LogResult>(&*m);
        ASSERT_NE(log, nullptr) << proto::Describe(*m);
        // Serving another connection in between must not change the order of answers on this one.
        EXPECT_EQ(log->id, 100 + i);
        if (i % 4 == 3) {
            // The count asked for is the largest a signed 32-bit number holds, so the frame limit
            // ends the list. It must still be well filled and begin with the newest sale.
            EXPECT_GT(log->entries.size(), 100u);
            EXPECT_EQ(log->entries.front().order_id, "fill-30000");
        } else {
            EXPECT_TRUE(log->entries.empty());
        }
    }

    // The one thread wrote its trace in the order it served: the pong must
    // come before the last answer to the pipelined requests.
    const auto lines = Trace();
    // Gives the position of the first line containing the text, or lines.size() when there is
    // none. The two range checks below therefore come before the comparison, where a missing line
    // would look like a very late one.
    const auto at = [&](const std::string& what) {
        const auto it = std::find_if(lines.begin(), lines.end(),
                                     [&](const std::string& line) { return line.find(what) != std::string::npos; });
        return it - lines.begin();
    };
    const auto pong_at = at("-> pong id=2");
    // The space after the id keeps 139 from matching a longer number that begins with the same
    // digits.
    const auto last_at = at("-> log_result id=" + std::to_string(100 + kRequests - 1) + " ");
    ASSERT_LT(pong_at, static_cast<std::ptrdiff_t>(lines.size()));
    ASSERT_LT(last_at, static_cast<std::ptrdiff_t>(lines.size()));
    EXPECT_LT(pong_at, last_at);
}

// ---- card numbers are never shown ------------------------------------------------------

/// The first run of at least `run` digits, with some context, or "".
std::string LongDigitRun(std::string_view text, std::size_t run) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Any other character starts the count again, so digits written in groups do not add up to
        // one run.
        n = (text[i] >= '0' && text[i] <= '9') ? n + 1 : 0;
        if (n >= run) {
            // The excerpt starts up to 40 characters back, counting the current digit, and is at
            // most 60 long. With i = 99 it covers 60 to 119; near the start of the text it begins
            // at 0.
            const std::size_t from = i + 1 > 40 ? i + 1 - 40 : 0;
            return std::string(text.substr(from, 60));
        }
    }
    return "";
}

TEST_F(Serving, NoFullCardNumberInFramesJournalOrTraces) {
    // The process id keeps test runs going on at the same time from writing to the same file.
    const std::string trace_path = ::testing::TempDir() + "/pcpos-sim-mask-" + std::to_string(::getpid()) + ".jsonl";
    Options options;
    options.late_ms = 10;
    options.trace_json = trace_path;
    Start(options);

    std::string everything;
    // The amounts cover approval, declines, a late answer, silence, a drop and both kinds of
    // broken frame, since each of them produces different bytes and trace lines.
    for (const char* amount : {"10000", "1051", "2000", "", "4000", "5000", "6000", "3000", "12345"}) {
        auto client = Connect();
        client->Send(Sale(1, amount));
        try {
            // The result does not matter, and 5000 and 6000 make the decoder throw. The bytes are
            // taken from Received afterwards, whether they could be decoded or not.
            client->Receive(300ms);
        } catch (const proto::ProtocolError&) {}
        // A silent sale stays held, so it is aborted here to get its answer and its journal entry.
        if (std::string(amount) == "3000") client->Request(proto::AbortRequest{2, 1});
        const auto& bytes = client->Received();
        everything.append(bytes.begin(), bytes.end());
    }
    auto client = Connect();
    const auto m = client->Request(proto::LastTransactionsRequest{3, 100, 1});
    const auto* log = std::get_if<proto::LogResult>(&m);
    ASSERT_NE(log, nullptr);
    // Nine amounts give nine entries, the dropped and garbled sales included.
    EXPECT_EQ(log->entries.size(), 9u);
    everything.append(client->Received().begin(), client->Received().end());

    std::set<std::string> cards;
    for (const auto& e : sim_->Journal()) {
        EXPECT_TRUE(proto::IsMaskedCardNumber(e.card_no)) << e.card_no;
        // An entry may have no card, as when the amount was refused before one was read; empty
        // texts would only blur the count of distinct cards.
        if (!e.card_no.empty()) cards.insert(e.card_no);
        everything += e.card_no + " " + e.rrn + " " + e.transaction_no + "\n";
    }
    // Guards against passing on nothing: several different cards must really have been through the
    // journal.
    EXPECT_GE(cards.size(), 5u);
    // The server is stopped before the traces are collected, so no line is still on its way to the
    // list or the file.
    sim_->Stop();
    for (const auto& line : Trace()) everything += line + "\n";
    std::ifstream file(trace_path);
    everything.append(std::istreambuf_iterator<char>(file), {});

    EXPECT_EQ(LongDigitRun(everything, 16), "");
    // The stricter of the two checks. Reference numbers here have 12 digits, so 13 is the shortest
    // run that they cannot cause by themselves.
    EXPECT_EQ(LongDigitRun(everything, 13), "");
    std::remove(trace_path.c_str());
}

TEST_F(Serving, CardNumbersTypedIntoOtherFieldsAreMaskedEverywhere) {
    const std::string trace_path = ::testing::TempDir() + "/pcpos-sim-typed-" + std::to_string(::getpid()) + ".jsonl";
    Options options;
    options.trace_json = trace_path;
    Start(options);
    const std::string card = "6037991234567890";

    std::string everything;
    // Collects the raw bytes a client received. The line break keeps digits at the end of one
    // client's bytes from joining those of the next source.
    const auto keep = [&](TestClient& client) {
        everything.append(client.Received().begin(), client.Received().end());
        everything += '\n';
    };
    {
        auto client = Connect();
        // Card-shaped amount, order id, bill id and sale ids, plain and grouped.
        const auto approved = AsSaleResult(client->Request(Sale(1, "10000", "6037 9912 3456 7890")));
        // The mask sees through the spaces: the grouped number comes out like the plain one, with
        // its first six and last four digits.
        EXPECT_EQ(approved.order_id, "603799******7890");
        client->Request(Sale(2, card, "order-" + card));
        proto::SaleRequest bill{3, "10000", card, proto::TransactionKind::bill_payment};
        // Nineteen digits, to cover a card number followed directly by more digits.
        bill.bill_id = card + "123";
        bill.payment_id = "1";
        client->Request(bill);
        proto::SaleRequest inquiry{4, "10000", "", proto::TransactionKind::identified_inquiry};
        inquiry.sale_ids = "1," + card;
        client->Request(inquiry);
        // The search finds what was stored masked (the grouped order id and the
        // bill's, both of which mask to the same text), and answers it masked.
        const auto found = client->Request(proto::SearchRequest{5, "order_id=" + card});
        const auto* log = std::get_if<proto::LogResult>(&found);
        ASSERT_NE(log, nullptr) << proto::Describe(found);
        // Sale 2 is not among them: its order id has order- in front of the number, so it is a
        // different text.
        EXPECT_EQ(log->entries.size(), 2u);
        client->Request(proto::LastTransactionsRequest{6, 100, 1});
        keep(*client);
    }
    {
        // A frame broken inside the string that holds the card.
        auto client = Connect();
        // The text stops right after the card's digits, with no closing quote or brace. An error
        // message that quotes what was read last would therefore repeat the card.
        const std::string broken = R"({"v":1,"id":7,"type":"sale","amount":"1","card":")" + card;
        std::string frame(4, '\0');
        // A frame begins with its length in four bytes, the highest first. This text is shorter
        // than 256 bytes, so the last byte alone holds the length.
        frame[3] = static_cast<char>(broken.size());
        client->SendRaw(frame + broken);
        // If no answer arrives, the ping stands in for it, and AsError reports a wrong type where
        // an empty optional would have been read.
        const auto error = AsError(client->Receive(2s).value_or(proto::PingRequest{}));
        EXPECT_EQ(error.code, "bad_json");
        EXPECT_THAT(error.message, HasSubstr("missing closing quote"));
        keep(*client);
    }
    const auto journal = sim_->Journal();
    // Four sales were sent whole; the broken frame adds no entry.
    EXPECT_EQ(journal.size(), 4u);
    for (const auto& e : journal) {
        everything += e.amount + " " + e.card_no + " " + e.order_id + " " + e.inputs + "\n";
    }
    sim_->Stop();
    for (const auto& line : Trace()) everything += line + "\n";
    std::ifstream file(trace_path);
    everything.append(std::istreambuf_iterator<char>(file), {});

    // The digits the mask hides, whole or grouped, appear nowhere.
    EXPECT_EQ(LongDigitRun(everything, 16), "");
    // These are the six hidden digits and the first of the visible four, so this catches a leak
    // even when the beginning of the number is missing.
    EXPECT_THAT(everything, Not(HasSubstr("1234567")));
    EXPECT_THAT(everything, Not(HasSubstr("9912 3456")));
    // The masked form has to be present, otherwise the checks above could pass simply because
    // nothing was collected.
    EXPECT_THAT(everything, HasSubstr("603799******7890"));
    std::remove(trace_path.c_str());
}

// ---- traces -----------------------------------------------------------------------------

TEST_F(Serving, TraceJsonHasOneObjectPerFrame) {
    const std::string trace_path = ::testing::TempDir() + "/pcpos-sim-trace-" + std::to_string(::getpid()) + ".jsonl";
    Options options;
    options.trace_json = trace_path;
    Start(options);
    {
        auto client = Connect();
        client->Request(proto::PingRequest{1});
        client->Request(Sale(3, "10000"));
        client->Send(Sale(4, "5000"));
        // Waiting for the close makes sure that the broken answer has gone out before the
        // simulator is stopped.
        EXPECT_TRUE(client->WaitClosed());
    }
    sim_->Stop();

    std::ifstream file(trace_path);
    std::string line;
    std::vector<std::string> seen;
    while (std::getline(file, line)) {
        const auto j = nlohmann::json::parse(line);  // throws on anything but one JSON value
        ASSERT_TRUE(j.is_object()) << line;
        EXPECT_TRUE(j.at("time").is_string());
        EXPECT_THAT(j.at("peer").get<std::string>(), ::testing::StartsWith("127.0.0.1:"));
        const std::string dir = j.at("dir");
        // Objects with neither a frame nor raw bytes are passed over here, although they too must
        // have had a time, a peer and a direction.
        if (j.contains("frame")) {
            seen.push_back(dir + " " + j["frame"].at("type").get<std::string>());
            EXPECT_EQ(j["frame"].at("v"), 1);
        } else if (j.contains("raw")) {
            // Bytes that form no frame cannot be shown as a message, so the answer to 5000 is
            // recorded as raw.
            seen.push_back(dir + " raw");
        }
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"in ping", "out pong", "in sale", "out sale_result", "in sale", "out raw"}));
    std::remove(trace_path.c_str());

    const auto lines = Trace();
    const auto has = [&](const std::string& pattern) {
        // Searches inside each line, so a pattern needs ^ or $ wherever the start or end of the
        // line matters.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return std::regex_search(l, std::regex(pattern)); });
    };
    // The $ right after the amount shows that nothing is added for a sale without an order id.
    EXPECT_TRUE(has(R"(^\d\d:\d\d:\d\d\.\d{3} 127\.0\.0\.1:\d+ <- sale id=3 amount=10000$)"));
    EXPECT_TRUE(has(R"( -> sale_result id=3 approved code=00 )"));
    EXPECT_TRUE(has(R"( -> garbage \(28 bytes, not a frame\)$)"));
}

TEST_F(Serving, UnwritableTraceFileFailsTheStart) {
    Options options;
    options.port = 0;
    options.quiet = true;
    options.trace_json = "/nonexistent-dir/trace.jsonl";
    // A simulator of its own, not the fixture's: sim_ stays empty, and TearDown has nothing to
    // stop.
    Simulator sim(options);
    try {
        sim.Start();
        FAIL() << "started";
    } catch (const std::runtime_error& e) {
        // The message has to name the path, so that whoever started the simulator can see which
        // file is meant.
        EXPECT_THAT(e.what(), HasSubstr("/nonexistent-dir/trace.jsonl"));
    }
}

TEST_F(Serving, AddressInUseFailsTheStart) {
    Start();
    Options options;
    // The system picked this port for the first simulator, which is still listening, so it is
    // certain to be taken. The listen address is left at its default, which the expected message
    // shows to be 127.0.0.1.
    options.port = port_;
    options.quiet = true;
    Simulator second(options);
    try {
        second.Start();
        FAIL() << "a second simulator started on port " << port_;
    } catch (const std::runtime_error& e) {
        // What follows the last colon is the reason given by the system, which differs between
        // platforms, so the check ends there.
        EXPECT_THAT(e.what(), HasSubstr("cannot listen on 127.0.0.1:" + std::to_string(port_) + ": "));
    }
    // The port is still the first one's alone.
    EXPECT_EQ(Connect()->Request(proto::PingRequest{7}), proto::Message(proto::PongResponse{7}));
}

// ---- connections ----------------------------------------------------------------------

TEST_F(Serving, PipelinedRequestsAreAnsweredInOrder) {
    Start();
    auto client = Connect();
    // Four frames go out in one write, so the server may find several in a single read and has to
    // take them apart without losing any.
    std::vector<std::uint8_t> burst;
    for (const proto::Message& m :
         {proto::Message(proto::PingRequest{1}), proto::Message(Sale(2, "10000")),
          proto::Message(proto::LastTransactionsRequest{3, 1, 1}), proto::Message(Sale(4, "1051"))}) {
        const auto f = proto::Encode(m);
        burst.insert(burst.end(), f.begin(), f.end());
    }
    client->SendRaw(burst);
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 4; ++i) {
        auto m = client->Receive();
        ASSERT_TRUE(m);
        ids.push_back(proto::IdOf(*m));
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

TEST_F(Serving, ResponseSentAsARequestIsRefusedAndCloses) {
    Start();
    auto client = Connect();
    // A pong is a well-formed message, so it decodes and its id is known for the error. It is
    // refused because only a server sends it.
    const auto e = AsError(client->Request(proto::PongResponse{5}));
    EXPECT_EQ(e.id, 5u);
    EXPECT_EQ(e.code, proto::error_code::unexpected_type);
    EXPECT_TRUE(client->WaitClosed());
}

TEST_F(Serving, ManyConcurrentClients) {
    Options options;
    options.io_threads = 2;
    Start(options);
    // A held sale on one connection must not slow anyone else.
    auto holder = Connect();
    holder->Send(Sale(1, "3000"));

    constexpr int kClients = 8;
    constexpr int kRequests = 200;
    // The client threads only count, and the checks are made after they have been joined. The
    // counter is atomic because all of them add to it.
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kClients; ++t) {
        threads.emplace_back([&, t] {
            TestClient client(port_);
            for (int i = 0; i < kRequests; ++i) {
                // Each thread has a range of 1000 ids and uses 200 of them, so an answer delivered
                // to the wrong client would not be counted.
                const auto id = static_cast<std::uint32_t>(t * 1000 + i);
                // Even numbers are sales and odd ones pings, which makes 100 sales for each
                // client.
                const proto::Message m =
                    i % 2 ? proto::Message(proto::PingRequest{id}) : proto::Message(Sale(id, "10000"));
                client.Send(m);
                auto answer = client.Receive();
                if (answer && proto::IdOf(*answer) == id) ++answered;
            }
            // And the one-request-per-connection style.
            for (int i = 0; i < 20; ++i) {
                TestClient once(port_);
                once.Send(proto::PingRequest{7});
                if (once.Receive()) ++answered;
            }
        });
    }
    for (auto& th : threads) th.join();
    // Eight clients with 200 + 20 requests each make 1760 answers.
    EXPECT_EQ(answered.load(), kClients * (kRequests + 20));
    // Eight times 100 sales is 800. The holder's sale is not among them, because it has not ended
    // yet, and the default journal size must be at least that large.
    EXPECT_EQ(sim_->Journal().size(), static_cast<std::size_t>(kClients * kRequests / 2));
    // The held sale has come through all that traffic and can still be aborted.
    EXPECT_EQ(AsSaleResult(holder->Request(proto::AbortRequest{2, 1})).outcome, proto::SaleOutcome::aborted);
}

TEST_F(Serving, StopClosesOpenConnectionsAndCanRestart) {
    Start();
    auto idle = Connect();
    auto held = Connect();
    held->Send(Sale(1, "3000"));
    // Gives the server time to take the sale, so that Stop meets one idle connection and one with
    // a held sale.
    EXPECT_FALSE(held->Receive(100ms));
    sim_->Stop();
    EXPECT_TRUE(idle->WaitClosed(2000ms));
    EXPECT_TRUE(held->WaitClosed(2000ms));
    sim_->Stop();  // idempotent

    // The fixture asks for port 0, so a restart may get a different port; port_ must be updated
    // before Connect uses it.
    port_ = sim_->Start();
    auto again = Connect();
    EXPECT_EQ(again->Request(proto::PingRequest{2}), proto::Message(proto::PongResponse{2}));
}

}  // namespace
}  // namespace pcpos::simulator::test
