// Whatever a terminal answers, no card number leaves the component in the
// clear: not in a result's fields, not in a log entry, not in the text that
// tells the host what went wrong.
#include <algorithm>
#include <string>

#include "ComponentFixture.h"
#include "ScriptedTerminal.h"

namespace pcpos::component::test {
namespace {

namespace proto = pcpos::protocol;

const std::string kCard = "6037991234567890";

// The digits the mask hides, or a run of card length: either means a leak.
bool ShowsTheCard(const std::string& text) {
    std::size_t run = 0;
    for (char c : text) {
        run = c >= '0' && c <= '9' ? run + 1 : 0;
        if (run >= 16) return true;
    }
    return text.find("1234567") != std::string::npos || text.find("9912 3456") != std::string::npos;
}

std::vector<std::uint8_t> RawFrame(const std::string& payload) {
    // Sized once and filled in place: growing a 4-byte vector by insert
    // trips GCC 12's array-bounds warning at -O3 (a false positive).
    std::vector<std::uint8_t> bytes(proto::kHeaderSize + payload.size(), 0);
    bytes[2] = static_cast<std::uint8_t>(payload.size() >> 8);
    bytes[3] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), bytes.begin() + proto::kHeaderSize);
    return bytes;
}

std::uint32_t RequestId(Peer& peer) {
    auto m = peer.Read();
    return m ? proto::IdOf(*m) : 0;
}

struct LeakCase {
    const char* name;
    ScriptedTerminal::Script script;
    const char* shown;  // what the host still reads, in some field
};

const LeakCase kSaleCases[] = {
    {"malformed_frame",
     [](Peer& peer) {
         const std::uint32_t id = RequestId(peer);
         peer.Write(RawFrame(R"({"v":1,"id":)" + std::to_string(id) + R"(,"type":"sale_result","card_no":")" + kCard));
         peer.WaitClosed();
     },
     "missing closing quote"},
    {"card_in_every_text_field",
     [](Peer& peer) {
         proto::SaleResult r;
         r.id = RequestId(peer);
         r.outcome = proto::SaleOutcome::approved;
         r.response_code = "00";
         r.response_msg = "card " + kCard;
         r.rrn = kCard;
         r.transaction_no = kCard;
         r.terminal_id = kCard;
         r.merchant_id = kCard;
         r.card_no = "603799******7890";
         r.processing_code = kCard;
         r.order_id = "6037 9912 3456 7890";
         r.optional_field = "card_no=" + kCard;
         peer.Send(r);
         peer.WaitClosed();
     },
     "card_no=603799******7890"},
    {"card_in_an_error_frame",
     [](Peer& peer) {
         peer.Send(proto::ErrorResponse{RequestId(peer), "busy" + kCard, "card 6037-9912-3456-7890 is busy"});
         peer.WaitClosed();
     },
     "card 603799******7890 is busy"},
};

class ComponentMasks : public ComponentTest, public ::testing::WithParamInterface<LeakCase> {};

TEST_P(ComponentMasks, CardNumbersInASaleAnswer) {
    ScriptedTerminal terminal(GetParam().script);
    AimAt(terminal.Port());
    ole::OleCheck(pos->AsyncSaleTransaction());
    const auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    const ResultFields f = ReadFields(AsTransaction(events[0]));
    for (const rtl::String* field :
         {&f.status, &f.processingCode, &f.transactionNo, &f.transactionTime, &f.terminalId, &f.merchantId,
          &f.optionalField, &f.cardNo, &f.transactionDate, &f.rrn, &f.responseCode, &f.responseMsg, &f.orderId}) {
        EXPECT_FALSE(ShowsTheCard(Utf8(*field))) << Utf8(*field);
    }
    // What there was to say still gets through, masked.
    EXPECT_NE(Utf8(f.optionalField).find(GetParam().shown), std::string::npos) << Utf8(f.optionalField);
}

INSTANTIATE_TEST_SUITE_P(Table, ComponentMasks, ::testing::ValuesIn(kSaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComponentTest, MasksCardNumbersInLogEntries) {
    ScriptedTerminal terminal([](Peer& peer) {
        proto::LogResult log{RequestId(peer), 0, "OK " + kCard, {}};
        log.entries.push_back(proto::LogEntry{kCard, "", kCard, kCard, "", "", "00", proto::LogOutcome::approved});
        peer.Send(log);
        peer.WaitClosed();
    });
    AimAt(terminal.Port());
    ASSERT_EQ(pos->AsyncLastTransactions(5, 1), ole::S_OK);
    const auto events = WaitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    const LogView v = Read(AsLog(events[0]));
    EXPECT_FALSE(ShowsTheCard(rtl::ToUtf8(v.text.Str()))) << rtl::ToUtf8(v.text.Str());
    ASSERT_EQ(v.entries.size(), 1u);
    for (auto getter : {&_PcPosLog::get_Amount, &_PcPosLog::get_TransactionNo, &_PcPosLog::get_Rrn}) {
        BStr value;
        ole::OleCheck((v.entries[0].Get()->*getter)(value.Put()));
        EXPECT_EQ(rtl::ToUtf8(value.Str()), "603799******7890");
    }
}

}  // namespace
}  // namespace pcpos::component::test
