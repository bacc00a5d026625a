// The terminal without a line under it: a Session fed messages and events
// directly, its actions read back in order. What reaches a client over TCP is
// covered by SimulatorTest; here are the decisions themselves, including
// those a socket test cannot reach (an answer too big to send, a listing cut
// into steps, a timer for a hold that has already ended).
#include "simulator/Calendar.h"
#include "simulator/Terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pcpos::simulator {
namespace {

namespace proto = pcpos::protocol;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Kind = proto::TransactionKind;

// A fixed moment long ago: what is journalled must carry the time the
// transport gave, not the time the test ran.
const Session::Time kNow = std::chrono::sys_days{std::chrono::year{2024} / 12 / 14} + std::chrono::hours(12);

/// The actions as short texts ("send sale_result", "start_late_timer 800ms"),
/// so that a case reads as the script the transport would carry out. Every
/// frame to send is checked to decode back to its message.
std::vector<std::string> Script(const Actions& actions) {
    std::vector<std::string> out;
    for (const Action& a : actions) {
        if (const auto* s = std::get_if<action::Send>(&a)) {
            proto::FrameDecoder decoder;
            decoder.Feed(s->frame.data(), s->frame.size());
            const auto decoded = decoder.Next();
            EXPECT_TRUE(decoded && *decoded == s->message) << "frame does not hold " << proto::Describe(s->message);
            EXPECT_EQ(decoder.Buffered(), 0u);
            out.push_back("send " + std::string(proto::TypeName(s->message)));
        } else if (const auto* r = std::get_if<action::SendRaw>(&a)) {
            out.push_back("send_raw " + r->what);
        } else if (const auto* c = std::get_if<action::CloseNow>(&a)) {
            out.push_back("close_now " + c->reason);
        } else if (std::holds_alternative<action::CloseAfterSending>(a)) {
            out.push_back("close_after_sending");
        } else if (const auto* t = std::get_if<action::StartLateTimer>(&a)) {
            out.push_back("start_late_timer " + std::to_string(t->delay.count()) + "ms");
        } else if (std::holds_alternative<action::StopLateTimer>(a)) {
            out.push_back("stop_late_timer");
        } else if (std::holds_alternative<action::SuspendIdle>(a)) {
            out.push_back("suspend_idle");
        } else if (std::holds_alternative<action::RestartIdle>(a)) {
            out.push_back("restart_idle");
        } else if (std::holds_alternative<action::StepLater>(a)) {
            out.push_back("step_later");
        }
    }
    return out;
}

/// The one message the actions send.
template <typename T>
T Sent(const Actions& actions) {
    std::vector<const action::Send*> sends;
    for (const Action& a : actions) {
        if (const auto* s = std::get_if<action::Send>(&a)) sends.push_back(s);
    }
    if (sends.size() != 1) {
        ADD_FAILURE() << sends.size() << " messages sent, expected one";
        return T{};
    }
    const T* m = std::get_if<T>(&sends.front()->message);
    if (m == nullptr) {
        ADD_FAILURE() << "sent " << proto::Describe(sends.front()->message);
        return T{};
    }
    return *m;
}

std::uint64_t HoldOf(const Actions& actions) {
    for (const Action& a : actions) {
        if (const auto* t = std::get_if<action::StartLateTimer>(&a)) return t->hold;
    }
    ADD_FAILURE() << "no late timer started";
    return 0;
}

class TerminalTest : public ::testing::Test {
protected:
    static Terminal::Settings Settings() {
        Terminal::Settings s;
        s.late_ms = 800;
        return s;
    }

    /// Runs a listing or search to its answer, counting the steps it took.
    proto::LogResult List(Session& s, const proto::Message& request, int* steps = nullptr) {
        Actions actions = s.Receive(request, kNow);
        int n = 1;
        while (s.Listing()) {
            EXPECT_EQ(Script(actions).back(), "step_later");
            actions = s.Step();
            ++n;
            if (n > 1000) break;
        }
        if (steps != nullptr) *steps = n;
        return Sent<proto::LogResult>(actions);
    }

    std::vector<proto::LogEntry> Newest(std::int32_t count) {
        Session reader(terminal_);
        return List(reader, proto::LastTransactionsRequest{900, count}).entries;
    }

    Terminal terminal_{Settings()};
    Session session_{terminal_};
};

// ---- outcomes by amount ------------------------------------------------------

struct OutcomeCase {
    const char* name;
    const char* amount;
    std::vector<std::string> actions;
    std::optional<proto::LogOutcome> logged;  // none: held, nothing journalled yet
    const char* code;                         // answered and journalled
    bool card_read;
    const char* raw_error;  // what a client's decoder makes of raw bytes
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << "amount \"" << c.amount << '"'; }

class SessionOutcomes : public TerminalTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(SessionOutcomes, EachAmountGivesItsActionsAnswerAndEntry) {
    const OutcomeCase& c = GetParam();
    const Actions actions = session_.Receive(proto::SaleRequest{7, c.amount, "ORD-7"}, kNow);
    EXPECT_THAT(Script(actions), ElementsAreArray(c.actions));

    if (c.actions.size() > 1 && c.actions[1] == "send sale_result") {
        const auto r = Sent<proto::SaleResult>(actions);
        EXPECT_EQ(r.id, 7u);
        EXPECT_EQ(r.response_code, c.code);
        EXPECT_EQ(r.response_msg, ResponseMessage(c.code));
        EXPECT_EQ(r.order_id, "ORD-7");
        EXPECT_EQ(r.card_no.empty(), !c.card_read);
        EXPECT_EQ(r.rrn.empty(), std::string(c.code) != "00");
        EXPECT_EQ(r.date, TerminalStamp(kNow).date);
    }
    for (const Action& a : actions) {
        if (const auto* raw = std::get_if<action::SendRaw>(&a)) {
            proto::FrameDecoder decoder;
            decoder.Feed(raw->bytes.data(), raw->bytes.size());
            try {
                const auto m = decoder.Next();
                ADD_FAILURE() << "raw bytes decoded as " << (m ? proto::Describe(*m) : "nothing yet");
            } catch (const proto::ProtocolError& e) {
                EXPECT_THAT(e.what(), StartsWith(c.raw_error));
            }
        }
    }

    EXPECT_EQ(session_.Holding(), !c.logged.has_value());
    const auto entries = Newest(10);
    if (!c.logged) {
        EXPECT_THAT(entries, IsEmpty());
        return;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].outcome, *c.logged);
    EXPECT_EQ(entries[0].amount, c.amount);
    EXPECT_EQ(entries[0].response_code, c.code);
    EXPECT_EQ(entries[0].card_no.empty(), !c.card_read);
    EXPECT_EQ(entries[0].order_id, "ORD-7");
    EXPECT_EQ(entries[0].transaction_no, "000001");
    EXPECT_EQ(entries[0].date, TerminalStamp(kNow).date);
    EXPECT_EQ(entries[0].time, TerminalStamp(kNow).time);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionOutcomes,
    ::testing::Values(
        OutcomeCase{
            "approve", "10000", {"restart_idle", "send sale_result"}, proto::LogOutcome::approved, "00", true, ""},
        OutcomeCase{
            "decline_51", "1051", {"restart_idle", "send sale_result"}, proto::LogOutcome::declined, "51", true, ""},
        OutcomeCase{
            "decline_55", "1055", {"restart_idle", "send sale_result"}, proto::LogOutcome::declined, "55", true, ""},
        OutcomeCase{
            "not_an_amount", "12a", {"restart_idle", "send sale_result"}, proto::LogOutcome::declined, "13", false, ""},
        OutcomeCase{
            "empty_amount", "", {"restart_idle", "send sale_result"}, proto::LogOutcome::declined, "13", false, ""},
        OutcomeCase{
            "late", "2000", {"restart_idle", "suspend_idle", "start_late_timer 800ms"}, std::nullopt, "", true, ""},
        OutcomeCase{"silent", "3000", {"restart_idle", "suspend_idle"}, std::nullopt, "", true, ""},
        OutcomeCase{"drop",
                    "4000",
                    {"restart_idle", "close_now dropped the connection (outcome drop)"},
                    proto::LogOutcome::dropped,
                    "",
                    true,
                    ""},
        OutcomeCase{"garbage",
                    "5000",
                    {"restart_idle", "send_raw garbage", "close_after_sending"},
                    proto::LogOutcome::garbage,
                    "",
                    true,
                    "bad JSON: "},
        OutcomeCase{"oversized",
                    "6000",
                    {"restart_idle", "send_raw header announcing 1048576 bytes", "close_after_sending"},
                    proto::LogOutcome::oversized,
                    "",
                    true,
                    "frame too large: 1048576 bytes (limit 65536)"}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST_F(TerminalTest, CommandLineDefaultDecidesOrdinaryAmounts) {
    Terminal::Settings s;
    s.default_outcome = Outcome::decline;
    s.decline_code = "61";
    Terminal declining(s);
    Session session(declining);
    const auto r = Sent<proto::SaleResult>(session.Receive(proto::SaleRequest{1, "10000"}, kNow));
    EXPECT_EQ(r.outcome, proto::SaleOutcome::declined);
    EXPECT_EQ(r.response_code, "61");
    // A magic amount is not the default's to change.
    EXPECT_EQ(Sent<proto::SaleResult>(session.Receive(proto::SaleRequest{2, "1051"}, kNow)).response_code, "51");
}

// ---- the held sale ------------------------------------------------------------

TEST_F(TerminalTest, LateTimerApprovesOnlyTheSaleItWasStartedFor) {
    const std::uint64_t hold = HoldOf(session_.Receive(proto::SaleRequest{1, "2000", "ORD-1"}, kNow));
    // A timer that outlived its hold (an earlier sale, aborted) does nothing.
    EXPECT_THAT(Script(session_.LateDue(hold + 1, kNow)), IsEmpty());
    EXPECT_TRUE(session_.Holding());

    const Actions due = session_.LateDue(hold, kNow);
    EXPECT_THAT(Script(due), ElementsAre("restart_idle", "send sale_result"));
    const auto r = Sent<proto::SaleResult>(due);
    EXPECT_EQ(r.id, 1u);
    EXPECT_EQ(r.outcome, proto::SaleOutcome::approved);
    EXPECT_EQ(r.response_code, "00");
    EXPECT_FALSE(r.rrn.empty());
    EXPECT_FALSE(session_.Holding());
    ASSERT_EQ(Newest(10).size(), 1u);
    EXPECT_EQ(Newest(10)[0].outcome, proto::LogOutcome::approved);

    // Firing twice answers once.
    EXPECT_THAT(Script(session_.LateDue(hold, kNow)), IsEmpty());
    EXPECT_EQ(Newest(10).size(), 1u);
}

class SessionHeldSale : public TerminalTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        session_.Receive(proto::SaleRequest{1, GetParam(), "ORD-1"}, kNow);
        ASSERT_TRUE(session_.Holding());
    }
};

TEST_P(SessionHeldSale, AbortAnswersItAsCancelledAndJournalsIt) {
    const Actions actions = session_.Receive(proto::AbortRequest{2, 1}, kNow);
    EXPECT_THAT(Script(actions), ElementsAre("stop_late_timer", "restart_idle", "send sale_result"));
    const auto r = Sent<proto::SaleResult>(actions);
    EXPECT_EQ(r.id, 1u);
    EXPECT_EQ(r.outcome, proto::SaleOutcome::aborted);
    EXPECT_EQ(r.response_code, "17");
    EXPECT_EQ(r.response_msg, "Customer cancellation");
    EXPECT_TRUE(r.rrn.empty());
    EXPECT_FALSE(r.card_no.empty());
    EXPECT_FALSE(session_.Holding());
    const auto entries = Newest(10);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].outcome, proto::LogOutcome::aborted);
    EXPECT_EQ(entries[0].response_code, "17");
    EXPECT_EQ(entries[0].order_id, "ORD-1");
    // Nothing is left to abort.
    EXPECT_EQ(Sent<proto::ErrorResponse>(session_.Receive(proto::AbortRequest{3, 1}, kNow)).code, "no_held_sale");
}

TEST_P(SessionHeldSale, OtherRequestsAreServedWithoutRestartingTheIdleDeadline) {
    // Wrong target: refused, and the hold goes on.
    Actions a = session_.Receive(proto::AbortRequest{2, 99}, kNow);
    EXPECT_THAT(Script(a), ElementsAre("send error"));
    const auto wrong = Sent<proto::ErrorResponse>(a);
    EXPECT_EQ(wrong.id, 2u);
    EXPECT_EQ(wrong.code, "no_held_sale");
    EXPECT_EQ(wrong.message, "no sale with id 99 is in progress on this connection");

    a = session_.Receive(proto::SaleRequest{3, "10000"}, kNow);
    EXPECT_THAT(Script(a), ElementsAre("send error"));
    const auto busy = Sent<proto::ErrorResponse>(a);
    EXPECT_EQ(busy.id, 3u);
    EXPECT_EQ(busy.code, "busy");
    EXPECT_EQ(busy.message, "sale 1 is still in progress on this connection");

    EXPECT_THAT(Script(session_.Receive(proto::PingRequest{4}, kNow)), ElementsAre("send pong"));
    // A search for terminals may ask a terminal that is busy with a sale.
    EXPECT_THAT(Script(session_.Receive(proto::IdentifyRequest{8}, kNow)), ElementsAre("send identity"));
    // A listing's answer, too, leaves the deadline suspended.
    EXPECT_THAT(Script(session_.Receive(proto::LastTransactionsRequest{5, 10}, kNow)), ElementsAre("send log_result"));

    EXPECT_TRUE(session_.Holding());
    EXPECT_THAT(Newest(10), IsEmpty());
    // The refused sale took no transaction number: the held one is answered
    // with its own, and the next sale gets the one after it.
    const auto aborted = Sent<proto::SaleResult>(session_.Receive(proto::AbortRequest{6, 1}, kNow));
    EXPECT_EQ(aborted.transaction_no, "000001");
    EXPECT_EQ(Sent<proto::SaleResult>(session_.Receive(proto::SaleRequest{7, "10000"}, kNow)).transaction_no, "000002");
}

TEST_P(SessionHeldSale, ClientGoneOrUnreadableAbandonsIt) {
    struct Case {
        const char* name;
        std::function<Actions(Session&)> event;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        {"gone", [](Session& s) { return s.Gone(kNow); }, {"stop_late_timer"}},
        {"bad input",
         [](Session& s) {
             return s.Refuse(proto::ProtocolError(proto::error_code::bad_json, "bad JSON: at byte 3", 5), kNow);
         },
         {"send error", "stop_late_timer", "close_after_sending"}},
        {"response as a request",
         [](Session& s) { return s.Receive(proto::PongResponse{5}, kNow); },
         {"send error", "stop_late_timer", "close_after_sending"}},
    };
    // Each ends its hold, so each has a terminal of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal terminal(Settings());
        Session session(terminal);
        session.Receive(proto::SaleRequest{1, GetParam(), "ORD-1"}, kNow);
        EXPECT_THAT(Script(c.event(session)), ElementsAreArray(c.actions));
        const auto entries = terminal.GetJournal().Newest(10);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].outcome, proto::LogOutcome::abandoned);
        EXPECT_EQ(entries[0].response_code, "");
        EXPECT_EQ(entries[0].order_id, "ORD-1");
        EXPECT_FALSE(entries[0].card_no.empty());
        EXPECT_EQ(entries[0].date, TerminalStamp(kNow).date);
        EXPECT_FALSE(session.Holding());
        // Once abandoned, a late timer still running finds nothing to answer.
        EXPECT_THAT(Script(session.LateDue(1, kNow)), IsEmpty());
    }
}

// "The answer came after I gave up", on purpose: the abort is taken at once,
// its answer waits for the timer, and the sale stays held meanwhile.
TEST_P(SessionHeldSale, WithAnAbortDelayTheAnswerWaitsForItsTimer) {
    Terminal::Settings settings = Settings();
    settings.abort_delay_ms = 250;
    Terminal terminal(settings);
    Session session(terminal);
    session.Receive(proto::SaleRequest{1, GetParam(), "ORD-1"}, kNow);

    const Actions abort = session.Receive(proto::AbortRequest{2, 1}, kNow);
    EXPECT_THAT(Script(abort), ElementsAre("stop_late_timer", "start_late_timer 250ms"));
    EXPECT_TRUE(session.Holding());
    // A second abort changes nothing; a new sale is still busy.
    EXPECT_THAT(Script(session.Receive(proto::AbortRequest{3, 1}, kNow)), IsEmpty());
    EXPECT_EQ(Sent<proto::ErrorResponse>(session.Receive(proto::SaleRequest{4, "10000"}, kNow)).code, "busy");
    EXPECT_THAT(terminal.GetJournal().Newest(10), IsEmpty());

    const Actions due = session.LateDue(HoldOf(abort), kNow);
    EXPECT_THAT(Script(due), ElementsAre("restart_idle", "send sale_result"));
    const auto r = Sent<proto::SaleResult>(due);
    EXPECT_EQ(r.id, 1u);
    EXPECT_EQ(r.outcome, proto::SaleOutcome::aborted);
    EXPECT_EQ(r.response_code, "17");
    EXPECT_FALSE(session.Holding());
    const auto entries = terminal.GetJournal().Newest(10);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].outcome, proto::LogOutcome::aborted);
}

INSTANTIATE_TEST_SUITE_P(LateAndSilent, SessionHeldSale, ::testing::Values("2000", "3000"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "2000" ? "late" : "silent";
                         });

TEST_F(TerminalTest, WithNothingHeldEventsAndErrorsLeaveNoEntry) {
    EXPECT_THAT(Script(session_.Gone(kNow)), IsEmpty());

    Actions a = session_.Receive(proto::AbortRequest{4, 77}, kNow);
    EXPECT_THAT(Script(a), ElementsAre("restart_idle", "send error"));
    EXPECT_EQ(Sent<proto::ErrorResponse>(a).message, "no sale with id 77 is in progress on this connection");

    a = session_.Refuse(proto::ProtocolError(proto::error_code::missing_field, "missing field \"amount\"", 12), kNow);
    EXPECT_THAT(Script(a), ElementsAre("send error", "close_after_sending"));
    EXPECT_EQ(Sent<proto::ErrorResponse>(a), (proto::ErrorResponse{12, "missing_field", "missing field \"amount\""}));

    a = session_.Receive(proto::SaleResult{}, kNow);
    EXPECT_THAT(Script(a), ElementsAre("restart_idle", "send error", "close_after_sending"));
    const auto unexpected = Sent<proto::ErrorResponse>(a);
    EXPECT_EQ(unexpected.code, "unexpected_type");
    EXPECT_EQ(unexpected.message, "unexpected message type 'sale_result' from a client");

    EXPECT_THAT(Newest(10), IsEmpty());
}

TEST_F(TerminalTest, IdentifyIsAnsweredWithWhatTheTerminalSaysOfItselfAndLeavesNoTrace) {
    Terminal::Settings settings = Settings();
    settings.serial_number = "SN-42";
    settings.model = "Model-7";
    Terminal terminal(settings);
    Session session(terminal);
    const Actions actions = session.Receive(proto::IdentifyRequest{31}, kNow);
    EXPECT_THAT(Script(actions), ElementsAre("restart_idle", "send identity"));
    EXPECT_EQ(Sent<proto::IdentityResponse>(actions), (proto::IdentityResponse{31, "SN-42", "Model-7", "98760001"}));
    // The terminal id is the one its sales carry.
    const auto sale = Sent<proto::SaleResult>(session.Receive(proto::SaleRequest{32, "10000"}, kNow));
    EXPECT_EQ(sale.terminal_id, "98760001");
    // No journal entry and no transaction number for the probe: the sale
    // after it is the first.
    EXPECT_EQ(sale.transaction_no, "000001");
    Session reader(terminal);
    EXPECT_EQ(List(reader, proto::LastTransactionsRequest{33, 10}).entries.size(), 1u);
}

TEST_F(TerminalTest, AnswerTooBigToSendIsAnErrorAndLeavesNoEntry) {
    // The decoder bounds what a client may send; past it, a sale whose answer
    // cannot be framed must neither be told as done nor journalled.
    const std::string order_id(proto::kMaxFrame, '7');
    const Actions a = session_.Receive(proto::SaleRequest{3, "10000", order_id}, kNow);
    EXPECT_THAT(Script(a), ElementsAre("restart_idle", "send error"));
    const auto e = Sent<proto::ErrorResponse>(a);
    EXPECT_EQ(e.id, 3u);
    EXPECT_THAT(e.message, StartsWith("cannot answer sale_result: "));
    EXPECT_THAT(Newest(10), IsEmpty());
}

// ---- journal, listings and searches ------------------------------------------------

TEST_F(TerminalTest, ListingsAndSearchesReturnTheJournalNewestFirst) {
    const char* amounts[] = {"1100", "1051", "4000", "1200", "1300"};
    std::uint32_t id = 1;
    for (const char* amount : amounts) {
        Session s(terminal_);  // drop closes its line, so one session each
        s.Receive(proto::SaleRequest{id, amount, "ORD-" + std::to_string(id)}, kNow);
        ++id;
    }
    auto order_ids = [](const std::vector<proto::LogEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.order_id);
        return out;
    };
    EXPECT_THAT(order_ids(Newest(3)), ElementsAre("ORD-5", "ORD-4", "ORD-3"));
    EXPECT_THAT(order_ids(Newest(100)), ElementsAre("ORD-5", "ORD-4", "ORD-3", "ORD-2", "ORD-1"));

    Actions none = session_.Receive(proto::LastTransactionsRequest{8, 0}, kNow);
    EXPECT_THAT(Script(none), ElementsAre("restart_idle", "send log_result"));
    EXPECT_EQ(Sent<proto::LogResult>(none), (proto::LogResult{8, 0, "OK", {}}));

    const auto declined = List(session_, proto::SearchRequest{9, "outcome=declined"});
    EXPECT_EQ(declined.id, 9u);
    EXPECT_EQ(declined.status_text, "OK");
    EXPECT_THAT(order_ids(declined.entries), ElementsAre("ORD-2"));
    const auto by_order = List(session_, proto::SearchRequest{10, "order_id=ORD-4"});
    EXPECT_THAT(order_ids(by_order.entries), ElementsAre("ORD-4"));
}

TEST_F(TerminalTest, ListingLongerThanAStepIsAnsweredOverSeveralSteps) {
    // Every hundredth sale declined, so that a search finds few and walks it all.
    const std::size_t total = 2 * kListingStep + 10;
    Session seller(terminal_);
    for (std::size_t i = 1; i <= total; ++i) {
        seller.Receive(proto::SaleRequest{static_cast<std::uint32_t>(i), i % 100 == 0 ? "1051" : "10000"}, kNow);
    }
    auto numbers = [](const std::vector<proto::LogEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.transaction_no);
        return out;
    };

    Actions a = session_.Receive(proto::SearchRequest{1, "outcome=declined"}, kNow);
    EXPECT_THAT(Script(a), ElementsAre("restart_idle", "step_later"));
    EXPECT_TRUE(session_.Listing());
    // Between steps other sessions are served; what they add is not listed.
    seller.Receive(proto::SaleRequest{9999, "1051", "AFTER"}, kNow);
    a = session_.Step();
    EXPECT_THAT(Script(a), ElementsAre("step_later"));
    a = session_.Step();
    EXPECT_THAT(Script(a), ElementsAre("send log_result", "restart_idle"));
    EXPECT_FALSE(session_.Listing());
    EXPECT_THAT(numbers(Sent<proto::LogResult>(a).entries),
                ElementsAre("000500", "000400", "000300", "000200", "000100"));
    EXPECT_THAT(Script(session_.Step()), IsEmpty());

    // A listing of more than a step's worth, newest first and none skipped
    // where one step ends and the next begins.
    int steps = 0;
    const auto listed =
        List(session_, proto::LastTransactionsRequest{2, static_cast<std::int32_t>(kListingStep + 20)}, &steps);
    EXPECT_EQ(steps, 2);
    ASSERT_EQ(listed.entries.size(), kListingStep + 20);
    EXPECT_EQ(listed.entries.front().order_id, "AFTER");
    for (std::size_t i = 1; i < listed.entries.size(); ++i) {
        const std::string number = std::to_string(total + 1 - i);
        EXPECT_EQ(listed.entries[i].transaction_no, std::string(6 - number.size(), '0') + number);
    }

    // A short listing ends as soon as it is full, in the first step.
    a = session_.Receive(proto::LastTransactionsRequest{3, 3}, kNow);
    EXPECT_THAT(Script(a), ElementsAre("restart_idle", "send log_result"));
    EXPECT_EQ(Sent<proto::LogResult>(a).entries.size(), 3u);
}

TEST_F(TerminalTest, ListingFinishedWhileASaleIsHeldKeepsTheIdleDeadlineSuspended) {
    Session seller(terminal_);
    for (std::uint32_t i = 0; i < kListingStep + 1; ++i) seller.Receive(proto::SaleRequest{i + 1, "10000"}, kNow);
    session_.Receive(proto::SaleRequest{1000, "3000"}, kNow);
    EXPECT_THAT(Script(session_.Receive(proto::SearchRequest{1001, "order_id=NONE"}, kNow)), ElementsAre("step_later"));
    const Actions a = session_.Step();
    EXPECT_THAT(Script(a), ElementsAre("send log_result"));
    EXPECT_THAT(Sent<proto::LogResult>(a).entries, IsEmpty());
}

TEST_F(TerminalTest, ListingStopsWhereTheNextEntryWouldOverflowTheFrame) {
    // Entries of some 2 KiB each: a frame holds about thirty, none cut.
    Session seller(terminal_);
    for (std::uint32_t i = 0; i < 100; ++i) {
        seller.Receive(proto::SaleRequest{i + 1, "10000", std::string(2000, 'x')}, kNow);
    }
    const auto r = List(session_, proto::LastTransactionsRequest{1, 100});
    ASSERT_GT(r.entries.size(), 10u);
    ASSERT_LT(r.entries.size(), 100u);
    EXPECT_LE(proto::EncodePayload(r).size(), proto::kMaxFrame);
    proto::LogResult one_more = r;
    one_more.entries.push_back(r.entries.back());
    EXPECT_GT(proto::EncodePayload(one_more).size(), proto::kMaxFrame);
    EXPECT_EQ(r.entries.front().transaction_no, "000100");
}

// ---- kinds, processing codes and masking -----------------------------------------------

TEST_F(TerminalTest, EveryKindHasItsProcessingCodeAndKeepsItsInputs) {
    struct Case {
        Kind kind;
        const char* processing_code;
    };
    const Case cases[] = {
        {Kind::sale, "000000"},
        {Kind::bill_payment, "500000"},
        {Kind::identified_inquiry, "310000"},
        {Kind::government_inquiry, "320000"},
        {Kind::fixed_duty, "510000"},
        {Kind::food_basket, "000001"},
        {Kind::food_safety, "000002"},
    };
    std::uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(proto::ToString(c.kind)));
        proto::SaleRequest r{id, "1200", "O-" + std::to_string(id), c.kind};
        if (c.kind == Kind::bill_payment) {
            r.bill_id = "1234567890";
            r.payment_id = "50001";
        }
        const auto result = Sent<proto::SaleResult>(session_.Receive(r, kNow));
        EXPECT_EQ(result.processing_code, c.processing_code);
        EXPECT_EQ(result.terminal_id, "98760001");
        EXPECT_EQ(result.merchant_id, "110000123456");
        const auto entry = Newest(1).at(0);
        EXPECT_EQ(entry.kind, c.kind);
        EXPECT_EQ(entry.inputs, proto::DescribeInputs(r));
        ++id;
    }
    const auto bills = List(session_, proto::SearchRequest{50, "kind=bill_payment"});
    ASSERT_EQ(bills.entries.size(), 1u);
    EXPECT_EQ(bills.entries[0].inputs, "bill_id=1234567890 payment_id=50001");
}

TEST_F(TerminalTest, CardNumbersTypedByTheClientAreMaskedAndSearchedMasked) {
    const std::string typed = "6037991234567890";
    const std::string masked = "603799******7890";
    // Held first, so the masked text is what waits and what the abort answers.
    session_.Receive(proto::SaleRequest{1, "3000", typed}, kNow);
    EXPECT_EQ(Sent<proto::SaleResult>(session_.Receive(proto::AbortRequest{2, 1}, kNow)).order_id, masked);
    const auto approved = Sent<proto::SaleResult>(session_.Receive(proto::SaleRequest{3, "10000", typed}, kNow));
    EXPECT_EQ(approved.order_id, masked);
    for (const auto& e : Newest(10)) EXPECT_EQ(e.order_id, masked);
    // The query is masked like the journal, so the number as typed finds both.
    EXPECT_EQ(List(session_, proto::SearchRequest{4, "order_id=" + typed}).entries.size(), 2u);
    // The terminal's own card: masked, and the same for the same transaction.
    EXPECT_TRUE(proto::IsMaskedCardNumber(approved.card_no));
    EXPECT_THAT(approved.card_no, HasSubstr("******"));
}

}  // namespace
}  // namespace pcpos::simulator
