// Transactions of every kind and searches, against the in-process simulator:
// the outcome table applies to each kind, the journal keeps the kind and the
// inputs, and listings and searches return entries of every kind.
#include "SimFixture.h"

#include <gmock/gmock.h>

namespace pcpos::simulator::test {
namespace {

using ::testing::HasSubstr;
using Kind = proto::TransactionKind;

// Sends transactions of several kinds to an in-process simulator and checks each result against
// the journal, the listings, the searches and the readable trace. Transaction builds the requests
// and EntriesOf unpacks listing and search replies. Journal and listings are newest first, so the
// latest transaction is at the front and expected lists run backwards from the order of sending.
// The request ids matter beyond matching replies, because they are built into order ids, payment
// ids and expected trace lines.
proto::SaleRequest Transaction(std::uint32_t id, Kind kind, std::string amount, std::string order_id = "") {
    proto::SaleRequest r{id, std::move(amount), std::move(order_id), kind};
    if (kind == Kind::bill_payment) {
        r.bill_id = "1234567890";
        // Derived from the id, so that id 1 gives 50001 and id 2 gives 50002, the values expected
        // later in the journal and the trace.
        r.payment_id = "5000" + std::to_string(id);
    }
    return r;
}

std::vector<proto::LogEntry> EntriesOf(const proto::Message& m) {
    const auto* r = std::get_if<proto::LogResult>(&m);
    if (r == nullptr) {
        // ADD_FAILURE, because an ASSERT cannot return from a function that yields a value. The
        // caller gets an empty list and fails its own checks on it.
        ADD_FAILURE() << "expected a log_result, got " << proto::Describe(m);
        return {};
    }
    EXPECT_EQ(r->status_code, 0);
    // Returned by value, so the entries outlive the temporary message that callers pass in.
    return r->entries;
}

class Kinds : public SimFixture {};

TEST_F(Kinds, OutcomeTableAppliesToEveryKindAndTheJournalKeepsTheKind) {
    Start();
    struct Case {
        Kind kind;
        const char* amount;
        proto::SaleOutcome outcome;
        const char* code;
        const char* processing_code;
    };
    // The amount picks the outcome and the kind picks the processing code: bill payments of 1200
    // and 1051 end differently, but both carry 500000. In the declined rows with an amount, its
    // last two digits are the response code, as 1055 gives 55, while an empty amount gives 13.
    const Case cases[] = {
        {Kind::sale, "1200", proto::SaleOutcome::approved, "00", "000000"},
        {Kind::bill_payment, "1200", proto::SaleOutcome::approved, "00", "500000"},
        {Kind::bill_payment, "1051", proto::SaleOutcome::declined, "51", "500000"},
        {Kind::identified_inquiry, "1055", proto::SaleOutcome::declined, "55", "310000"},
        {Kind::government_inquiry, "1200", proto::SaleOutcome::approved, "00", "320000"},
        {Kind::fixed_duty, "", proto::SaleOutcome::declined, "13", "510000"},
        {Kind::food_basket, "1200", proto::SaleOutcome::approved, "00", "000001"},
        {Kind::food_safety, "1005", proto::SaleOutcome::declined, "05", "000002"},
    };
    auto client = Connect();
    std::uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(proto::ToString(c.kind)) + " " + c.amount);
        const auto m = client->Request(Transaction(id, c.kind, c.amount, "O-" + std::to_string(id)));
        const auto* r = std::get_if<proto::SaleResult>(&m);
        ASSERT_NE(r, nullptr) << proto::Describe(m);
        EXPECT_EQ(r->id, id);
        EXPECT_EQ(r->outcome, c.outcome);
        EXPECT_EQ(r->response_code, c.code);
        EXPECT_EQ(r->processing_code, c.processing_code);
        EXPECT_EQ(r->order_id, "O-" + std::to_string(id));
        // Read after each reply, when the transaction just answered must already be the newest
        // entry.
        const auto j = sim_->Journal();
        EXPECT_EQ(j.front().kind, c.kind);
        EXPECT_EQ(j.front().order_id, "O-" + std::to_string(id));
        EXPECT_EQ(j.front().amount, c.amount);
        ++id;
    }
    // Declined transactions count too, and none may be entered twice.
    EXPECT_EQ(sim_->Journal().size(), std::size(cases));
}

TEST_F(Kinds, HeldDroppedAndGarbledTransactionsAreJournalledWithTheirKind) {
    Start();
    {
        auto client = Connect();
        // The amount 3000 gets no immediate answer, which leaves the transaction open for the next
        // two requests on this connection.
        client->Send(Transaction(1, Kind::bill_payment, "3000"));
        // Held like a sale: abortable, and a second request on it is busy.
        const auto busy = client->Request(Transaction(2, Kind::food_basket, "1200"));
        ASSERT_TRUE(std::holds_alternative<proto::ErrorResponse>(busy)) << proto::Describe(busy);
        EXPECT_EQ(std::get<proto::ErrorResponse>(busy).code, proto::error_code::busy);
        // Request 3 names transaction 1 as its target, and the reply is that transaction's own
        // result, with outcome aborted.
        const auto aborted = client->Request(proto::AbortRequest{3, 1});
        ASSERT_TRUE(std::holds_alternative<proto::SaleResult>(aborted)) << proto::Describe(aborted);
        EXPECT_EQ(std::get<proto::SaleResult>(aborted).outcome, proto::SaleOutcome::aborted);
    }
    {
        auto client = Connect();
        client->Send(Transaction(4, Kind::fixed_duty, "4000"));
        // The amount 4000 makes the simulator close the connection without a result, yet the
        // transaction is still journalled, as dropped.
        EXPECT_TRUE(client->WaitClosed());
    }
    // Two entries, not three: the request refused as busy leaves no trace in the journal. The
    // dropped one is newer, so it comes first.
    const auto j = JournalWhen([](const auto& j) { return j.size() == 2; });
    EXPECT_EQ(j[0].kind, Kind::fixed_duty);
    EXPECT_EQ(j[0].outcome, proto::LogOutcome::dropped);
    EXPECT_EQ(j[1].kind, Kind::bill_payment);
    EXPECT_EQ(j[1].outcome, proto::LogOutcome::aborted);
    EXPECT_EQ(j[1].inputs, "bill_id=1234567890 payment_id=50001");
}

TEST_F(Kinds, ListingsAndSearchesReturnEveryKindWithItsInputs) {
    Start();
    auto client = Connect();
    proto::SaleRequest split{1, "10000", "A-1"};
    // The shares add up to the sale's amount, 6000 + 4000 = 10000.
    split.shares = "110000123456:6000,220:4000";
    split.card = "610433******9876";
    client->Request(split);
    client->Request(Transaction(2, Kind::bill_payment, "2500", "B-1"));
    // The amount 1051 is declined, which the search for approved fixed_duty entries below depends
    // on.
    proto::SaleRequest duty = Transaction(3, Kind::fixed_duty, "1051");
    duty.duty = proto::DutyCodes{12, 345, 2};
    client->Request(duty);

    const auto all = EntriesOf(client->Request(proto::LastTransactionsRequest{4, 10, 1}));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].kind, Kind::fixed_duty);
    EXPECT_EQ(all[0].inputs, "provider_id=12 service_code=345 count=2");
    EXPECT_EQ(all[1].kind, Kind::bill_payment);
    EXPECT_EQ(all[1].order_id, "B-1");
    EXPECT_EQ(all[2].kind, Kind::sale);
    EXPECT_EQ(all[2].card_no, "610433******9876") << "the card the request named is the one read";
    // The request sets no share mode, so the 0 is its default, written out along with the shares.
    EXPECT_EQ(all[2].inputs, "card=610433******9876 shares=110000123456:6000,220:4000 share_mode=0");

    struct Case {
        std::string query;
        std::vector<std::string> amounts;
    };
    // Conditions joined by commas must all hold: two entries are approved and one is fixed_duty,
    // but none is both. A card can be found by its last four digits. The transaction number, rrn
    // and date are copied from the listing, since the simulator assigns them.
    const Case cases[] = {
        {"kind=bill_payment", {"2500"}},
        {"order_id=A-1", {"10000"}},
        {"card=9876", {"10000"}},
        {"outcome=approved", {"2500", "10000"}},
        {"outcome=approved,kind=fixed_duty", {}},
        {"transaction_no=" + all[1].transaction_no, {"2500"}},
        {"rrn=" + all[1].rrn + ",date=" + all[1].date, {"2500"}},
    };
    // The first search must have id 10, because the trace line checked at the end contains it.
    std::uint32_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        std::vector<std::string> amounts;
        for (const auto& e : EntriesOf(client->Request(proto::SearchRequest{id++, c.query})))
            amounts.push_back(e.amount);
        EXPECT_EQ(amounts, c.amounts);
    }

    // The readable trace records each kind's inputs.
    std::string lines;
    // The newline keeps entries apart, so an expected text without one can only match inside a
    // single trace line.
    for (const auto& line : Trace()) lines += line + "\n";
    EXPECT_THAT(lines, HasSubstr("<- transaction id=2 kind=bill_payment amount=2500 order_id=B-1 bill_id=1234567890 "
                                 "payment_id=50002"));
    EXPECT_THAT(lines, HasSubstr(R"(<- search id=10 query="kind=bill_payment")"));
}

}  // namespace
}  // namespace pcpos::simulator::test
