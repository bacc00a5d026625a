// One sale against every way a terminal can answer, fail to answer or be
// interrupted. Whatever happens, the host must hear exactly one sale result,
// on its own thread, with a status it can act on, in a record that does not
// change under it, and the component must be ready for the next sale.
#include <atomic>

#include "ComponentFixture.h"
#include "ScriptedTerminal.h"
#include "support/RefusingPort.h"
#include "automation/Errors.h"

namespace pcpos::component::test {
namespace {

namespace proto = pcpos::protocol;

// What stands at the other end: the fixture's simulator, a port that refuses, a listener that
// leaves the attempt hanging, a script, or a serial connection with no port set.
enum class Terminal { Simulator, ClosedPort, Unanswered, Scripted, Serial };
// RightAway aborts straight after the call that starts the sale; WhenHeld first waits until the
// terminal has read the request.
enum class AbortAt { Never, RightAway, WhenHeld };

// Set by scripts once the sale frame is in, so a test can abort a held sale.
std::atomic<bool> g_saleArrived{false};

// Echoes the sale's id and order id, since the component matches an answer by id and the test
// looks for the order id in the record. Each outcome has its own response code, so the record
// shows which answer got through.
proto::SaleResult Answer(const proto::SaleRequest& sale, proto::SaleOutcome outcome = proto::SaleOutcome::approved) {
    proto::SaleResult r;
    r.id = sale.id;
    r.outcome = outcome;
    switch (outcome) {
        case proto::SaleOutcome::approved:
            r.response_code = "00";
            break;
        case proto::SaleOutcome::declined:
            r.response_code = "51";
            break;
        case proto::SaleOutcome::aborted:
            r.response_code = "17";
            break;
    }
    r.response_msg = "as scripted";
    r.rrn = "123456789012";
    r.transaction_no = "000042";
    r.terminal_id = "SCRIPTED";
    r.merchant_id = "110000999";
    r.card_no = "603799******4321";
    r.processing_code = "000000";
    r.date = "1403/09/24";
    r.time = "12:34:56";
    r.order_id = sale.order_id;
    r.optional_field = "scripted";
    return r;
}

// Gives nothing when no message came or it was not a sale. The flag is raised only for a real
// sale, so a test waiting on it fails instead of aborting too early.
std::optional<proto::SaleRequest> ReadSale(Peer& peer) {
    auto m = peer.Read();
    if (!m) return std::nullopt;
    auto* sale = std::get_if<proto::SaleRequest>(&*m);
    if (!sale) return std::nullopt;
    g_saleArrived = true;
    return *sale;
}

void SplitAnswer(Peer& peer) {
    auto sale = ReadSale(peer);
    if (!sale) return;
    const auto frame = proto::Encode(Answer(*sale));
    // Header byte by byte, then the payload in two uneven pieces.
    std::vector<std::vector<std::uint8_t>> pieces;
    for (std::size_t i = 0; i < proto::kHeaderSize; ++i) pieces.push_back({frame[i]});
    // Cuts the payload after its seventh byte. The payload has to be longer than that, which the
    // texts filled in by Answer ensure; with a shorter one `mid` would lie past the end of the
    // frame.
    const std::size_t mid = proto::kHeaderSize + 7;
    pieces.emplace_back(frame.begin() + proto::kHeaderSize, frame.begin() + mid);
    pieces.emplace_back(frame.begin() + mid, frame.end());
    for (const auto& piece : pieces) {
        peer.Write(piece);
        // Without the pause the pieces could be merged on the way and arrive in one read, and the
        // case would no longer test reassembly.
        std::this_thread::sleep_for(15ms);
    }
    peer.WaitClosed();
}

void CoalescedAnswer(Peer& peer) {
    auto sale = ReadSale(peer);
    if (!sale) return;
    // The answer and a stray frame behind it arrive in one read.
    auto bytes = proto::Encode(Answer(*sale));
    // Nobody asked for this pong. The answer in front of it must still count as Approved, and the
    // leftover must not raise a second event.
    const auto extra = proto::Encode(proto::PongResponse{999});
    bytes.insert(bytes.end(), extra.begin(), extra.end());
    peer.Write(bytes);
    peer.WaitClosed();
}

void ErrorFrame(Peer& peer) {
    auto sale = ReadSale(peer);
    if (!sale) return;
    // Code and message should reach the operator joined: the case looks for "busy: sale 7" in
    // OptionalField.
    peer.Send(proto::ErrorResponse{sale->id, "busy", "sale 7 is still in progress on this connection"});
    peer.WaitClosed();
}

void AnswerToAnotherRequest(Peer& peer) {
    auto sale = ReadSale(peer);
    if (!sale) return;
    auto answer = Answer(*sale);
    // A well-formed approval under the wrong id. For a sale with id 1 it carries 101, and the case
    // expects ProtocolError, not Approved.
    answer.id = sale->id + 100;
    peer.Send(answer);
    peer.WaitClosed();
}

void CloseAtOnce(Peer& peer) { peer.Close(); }

// Reads the sale and then nothing more, so the abort stays unconfirmed. It serves both the timeout
// and the operator's abort; the 5 s bound ends the script if the component does not hang up.
void IgnoreAbort(Peer& peer) {
    if (!ReadSale(peer)) return;
    peer.WaitClosed(5s);
}

// Reads the abort before it approves, so the abort is certain to have been sent. The card was
// charged all the same, and the host must hear Approved.
void ApproveDespiteAbort(Peer& peer) {
    auto sale = ReadSale(peer);
    if (!sale) return;
    auto abort = peer.Read();
    if (!abort || !std::holds_alternative<proto::AbortRequest>(*abort)) return;
    peer.Send(Answer(*sale));
    peer.WaitClosed();
}

// The terminal had finished the sale when the abort came: it refuses the
// abort and sends the result, both in one write, the refusal first.
void RefuseAbortThenAnswer(Peer& peer) {
    auto sale = ReadSale(peer);
    if (!sale) return;
    auto abort = peer.Read();
    if (!abort) return;
    const auto* request = std::get_if<proto::AbortRequest>(&*abort);
    if (!request || request->target != sale->id) return;
    // The refusal carries the abort's id, the result behind it the sale's. The component must not
    // take the first for the answer to the sale, and must go on to the second in the same read.
    auto bytes = proto::Encode(proto::ErrorResponse{request->id, "no_held_sale", "no sale is in progress"});
    const auto answer = proto::Encode(Answer(*sale, proto::SaleOutcome::declined));
    bytes.insert(bytes.end(), answer.begin(), answer.end());
    peer.Write(bytes);
    peer.WaitClosed();
}

// One row of the matrix: the terminal and settings to run the sale with, and the result the host
// must get.
struct FaultCase {
    const char* name;
    Terminal terminal;
    const char16_t* amount;
    ScriptedTerminal::Script script;
    const char16_t* retryTimeOut;     // nullptr: the fixture's
    const char16_t* responseTimeout;  // nullptr: the fixture's
    AbortAt abort;
    ResultStatus status;
    const char* responseCode;      // expected ResponseCode
    const char* optionalContains;  // part of OptionalField
    bool fromTerminal;             // the terminal's own fields are filled
};

// For simulator rows the amount picks the behaviour: 1051 is declined with code 51, 3000 is held,
// 4000 drops the connection. NoAnswerInTime expects TimedOut together with code 17 and the
// terminal's fields, because the simulator confirms the abort that follows the 300 ms; with
// IgnoreAbort the same timeout leaves those fields empty.
const FaultCase kCases[] = {
    {"Approved",
     Terminal::Simulator,
     u"1200",
     {},
     nullptr,
     nullptr,
     AbortAt::Never,
     ResultStatus::Approved,
     "00",
     "pcpos-simulator",
     true},
    {"DeclinedWithCode",
     Terminal::Simulator,
     u"1051",
     {},
     nullptr,
     nullptr,
     AbortAt::Never,
     ResultStatus::Declined,
     "51",
     "",
     true},
    {"DeclinedInvalidAmount",
     Terminal::Simulator,
     u"12a",
     {},
     nullptr,
     nullptr,
     AbortAt::Never,
     ResultStatus::Declined,
     "13",
     "",
     true},
    {"ApprovedLate",
     Terminal::Simulator,
     u"2000",
     {},
     nullptr,
     nullptr,
     AbortAt::Never,
     ResultStatus::Approved,
     "00",
     "",
     true},
    {"ConnectionRefused",
     Terminal::ClosedPort,
     u"1200",
     {},
     u"500,50,0",
     nullptr,
     AbortAt::Never,
     ResultStatus::ConnectionFailed,
     "",
     "(1 attempt)",
     false},
    {"ConnectionRefusedAfterRetries",
     Terminal::ClosedPort,
     u"1200",
     {},
     u"500,20,200",
     nullptr,
     AbortAt::Never,
     ResultStatus::ConnectionFailed,
     "",
     " attempts)",
     false},
    {"ConnectTimeout",
     Terminal::Unanswered,
     u"1200",
     {},
     u"150,20,0",
     nullptr,
     AbortAt::Never,
     ResultStatus::ConnectionFailed,
     "",
     "timed out",
     false},
    {"SerialConnection",
     Terminal::Serial,
     u"1200",
     {},
     nullptr,
     nullptr,
     AbortAt::Never,
     ResultStatus::ConnectionFailed,
     "",
     "no serial port is set (ComPortName is empty)",
     false},
    {"NoAnswerInTime",
     Terminal::Simulator,
     u"3000",
     {},
     nullptr,
     u"300,500,500",
     AbortAt::Never,
     ResultStatus::TimedOut,
     "17",
     "no answer within 300 ms",
     true},
    {"NoAnswerAndAbortIgnored", Terminal::Scripted, u"1200", IgnoreAbort, nullptr, u"300,150,150", AbortAt::Never,
     ResultStatus::TimedOut, "", "did not confirm the abort", false},
    {"DroppedAfterRequest",
     Terminal::Simulator,
     u"4000",
     {},
     nullptr,
     nullptr,
     AbortAt::Never,
     ResultStatus::ConnectionLost,
     "",
     "closed the connection",
     false},
    {"DroppedBeforeRequest", Terminal::Scripted, u"1200", CloseAtOnce, nullptr, nullptr, AbortAt::Never,
     ResultStatus::ConnectionLost, "", "", false},
    {"GarbageAnswer",
     Terminal::Simulator,
     u"5000",
     {},
     nullptr,
     nullptr,
     AbortAt::Never,
     ResultStatus::ProtocolError,
     "",
     "",
     false},
    {"OversizedFrameHeader",
     Terminal::Simulator,
     u"6000",
     {},
     nullptr,
     nullptr,
     AbortAt::Never,
     ResultStatus::ProtocolError,
     "",
     "frame too large",
     false},
    {"AnswerSplitAcrossReads", Terminal::Scripted, u"1200", SplitAnswer, nullptr, nullptr, AbortAt::Never,
     ResultStatus::Approved, "00", "scripted", true},
    {"AnswerCoalescedWithNextFrame", Terminal::Scripted, u"1200", CoalescedAnswer, nullptr, nullptr, AbortAt::Never,
     ResultStatus::Approved, "00", "scripted", true},
    {"TerminalErrorFrame", Terminal::Scripted, u"1200", ErrorFrame, nullptr, nullptr, AbortAt::Never,
     ResultStatus::TerminalError, "", "busy: sale 7", false},
    {"AnswerToAnotherRequest", Terminal::Scripted, u"1200", AnswerToAnotherRequest, nullptr, nullptr, AbortAt::Never,
     ResultStatus::ProtocolError, "", "unexpected message", false},
    {"AbortWhileHeld",
     Terminal::Simulator,
     u"3000",
     {},
     nullptr,
     nullptr,
     AbortAt::WhenHeld,
     ResultStatus::Aborted,
     "17",
     "aborted by the operator",
     true},
    {"AbortBeforeConnected",
     Terminal::Unanswered,
     u"1200",
     {},
     u"5000,50,0",
     nullptr,
     AbortAt::RightAway,
     ResultStatus::Aborted,
     "",
     "nothing was sent",
     false},
    {"AbortUnconfirmed", Terminal::Scripted, u"1200", IgnoreAbort, nullptr, u"5000,200,200", AbortAt::WhenHeld,
     ResultStatus::Aborted, "", "did not confirm the abort", false},
    {"AbortLosesRaceToApproval", Terminal::Scripted, u"1200", ApproveDespiteAbort, nullptr, nullptr, AbortAt::WhenHeld,
     ResultStatus::Approved, "00", "before the abort reached it", true},
    {"AbortRefusedThenResultInOneRead", Terminal::Scripted, u"1200", RefuseAbortThenAnswer, nullptr, nullptr,
     AbortAt::WhenHeld, ResultStatus::Declined, "51", "before the abort reached it", true},
};

// Lets a failing test print the row's name instead of the bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Every row runs with its own SetUp and TearDown, so the checks for leftover objects and workers
// hold for each fault separately.
class FaultMatrix : public ComponentTest, public ::testing::WithParamInterface<FaultCase> {};

// Reads a property as a late-binding host does: name to id, then a property get without arguments.
// The name is copied first because GetIDsOfNames takes pointers to writable text.
BStr ByName(IDispatch* record, const char16_t* name) {
    ole::DISPID id = 0;
    rtl::String copy(name);
    ole::LPOLESTR names[] = {ole::OleStr(copy.data())};
    ole::OleCheck(record->GetIDsOfNames(ole::GUID_NULL, names, 1, ole::LOCALE_USER_DEFAULT, &id));
    ole::DISPPARAMS none{};
    ole::Variant value;
    ole::OleCheck(record->Invoke(id, ole::GUID_NULL, ole::LOCALE_USER_DEFAULT, ole::DISPATCH_PROPERTYGET, &none,
                                 value.Ptr(), nullptr, nullptr));
    return value.bstrView();
}

TEST_P(FaultMatrix, OneResultThenReadyForTheNextSale) {
    const FaultCase& c = GetParam();
    // The flag is shared by all rows run in this process, so a value left by an earlier script
    // would end the wait below at once.
    g_saleArrived = false;
    // Held outside the switch so that the chosen listener keeps its port until the test body ends,
    // after the second sale.
    std::optional<ScriptedTerminal> scripted;
    std::optional<UnansweredListener> unanswered;
    std::optional<pcpos::test::RefusingPort> refusing;
    std::uint16_t port = simPort_;
    switch (c.terminal) {
        case Terminal::Simulator:
            break;
        case Terminal::ClosedPort:
            port = refusing.emplace().Port();
            break;
        case Terminal::Unanswered:
            try {
                port = unanswered.emplace().Port();
            } catch (const NoUnansweredAttempt& e) {
                // Some machines cannot produce an attempt that stays unanswered; the row is then
                // skipped, and TearDown still runs.
                GTEST_SKIP() << e.what();
            }
            break;
        case Terminal::Scripted:
            port = scripted.emplace(c.script).Port();
            break;
        case Terminal::Serial:
            break;
    }
    AimAt(port, c.amount);
    // The row's own values must come after AimAt, which writes the fixture's timeouts and
    // connection type 0.
    if (c.retryTimeOut) PutText(u"RetryTimeOut", c.retryTimeOut);
    if (c.responseTimeout) PutText(u"ResponseTimeout", c.responseTimeout);
    if (c.terminal == Terminal::Serial) ole::OleCheck(pos->put_ConnectionType(1));
    VariantBool accepted = 0;
    ole::OleCheck(pos->SetOrderId(BStr(u"A-1").Get(), &accepted));

    ole::OleCheck(pos->AsyncSaleTransaction());
    // Nothing is pumped between the two calls, and the listener leaves the connection pending, so
    // the abort arrives before any request could be sent.
    if (c.abort == AbortAt::RightAway) ole::OleCheck(pos->AbortOperation());
    if (c.abort == AbortAt::WhenHeld) {
        // The simulator shows the sale in its trace, a script through the flag.
        const bool held = c.terminal == Terminal::Simulator ? WaitUntilSimulatorHoldsSale()
                                                            : Pump([] { return g_saleArrived.load(); });
        ASSERT_TRUE(held) << "the terminal never received the sale";
        // Guards the meaning of the row: a sale that had already ended would make the abort test
        // nothing.
        ASSERT_EQ(sink->Count(), 0u) << "the sale ended before it could be aborted";
        ole::OleCheck(pos->AbortOperation());
    }

    const auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u) << "exactly one sale result per sale";
    const RecordedEvent& e = events[0];
    EXPECT_EQ(e.dispId, DISPID_SaleResultEvent);
    EXPECT_EQ(e.argCount, 1u);
    EXPECT_EQ(e.thread, std::this_thread::get_id()) << "events run on the apartment's thread only";
    _PcPosTransactionResult* result = AsTransaction(e);
    ASSERT_NE(result, nullptr);

    const ResultFields first = ReadFields(result);
    // Kept in the test report: what an operator would read for this fault.
    RecordProperty("PcPosStatus", Utf8(first.status));
    RecordProperty("ResponseCode", Utf8(first.responseCode));
    RecordProperty("OptionalField", Utf8(first.optionalField));
    // Goes through all the getters a second time and compares the two readings field by field.
    EXPECT_EQ(ReadFields(result), first) << "a result must not change once raised";
    EXPECT_EQ(first.statusCode, static_cast<ole::LONG>(c.status)) << Utf8(first.optionalField);
    EXPECT_EQ(first.status, ResultStatusText(c.status));
    EXPECT_EQ(Utf8(first.responseCode), c.responseCode);
    EXPECT_NE(Utf8(first.optionalField).find(c.optionalContains), std::string::npos)
        << "OptionalField: " << Utf8(first.optionalField);
    EXPECT_EQ(first.orderId, u"A-1");
    // Amount is not part of ResultFields, so it is read by name. It must come back as written,
    // even "12a", which the terminal declined.
    EXPECT_EQ(ByName(e.record.Get(), u"Amount"), c.amount);
    // A result made without an answer must leave the terminal's fields blank, so that the host
    // cannot take it for a receipt.
    if (c.fromTerminal) {
        EXPECT_FALSE(first.terminalId.empty());
        EXPECT_FALSE(first.transactionNo.empty());
        EXPECT_FALSE(first.transactionDate.empty());
        EXPECT_TRUE(protocol::IsMaskedCardNumber(Utf8(first.cardNo))) << Utf8(first.cardNo);
    } else {
        EXPECT_EQ(first.terminalId, u"");
        EXPECT_EQ(first.merchantId, u"");
        EXPECT_EQ(first.cardNo, u"");
        EXPECT_EQ(first.rrn, u"");
        EXPECT_EQ(first.transactionNo, u"");
    }

    // The same component sells again at once, to the simulator.
    sink->Clear();
    // Also puts back the connection type and the timeouts the row may have changed, so the second
    // sale depends on nothing but the component's recovery.
    AimAtSimulator(u"1300");
    ole::OleCheck(pos->AsyncSaleTransaction());
    const auto next = WaitForEvents(1);
    ASSERT_EQ(next.size(), 1u);
    // Starts from a value no status uses here, so a getter that writes nothing cannot pass for 0.
    ole::LONG code = -100;
    ole::OleCheck(AsTransaction(next[0])->get_PcPosStatusCode(&code));
    EXPECT_EQ(code, 0);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Sale, FaultMatrix, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace pcpos::component::test
