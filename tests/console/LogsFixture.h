/*
 * Builds numbered log entries together with the exact memo text each should produce, and delivers
 * answers to the real window through the component's event. The entry number ties both halves
 * together: Entry(2) carries amount 102 and Block(2) spells the same values, so a change to one
 * needs the same change in the other. LogsTest creates the window in SetUp, after the base fixture
 * has prepared the application and the component class. Deliver makes sure a request was clicked
 * before it fires the event.
 */
#pragma once
// The log request's fixture: entries, answers and the blocks they make.
#include <string>
#include <vector>

#include "ConsoleFixture.h"

namespace console_test {

using pcpos::fakes::FakeLog;
using pcpos::fakes::FakeLogResult;
using pcpos::fakes::LogField;
using pcpos::fakes::LogResultField;

inline pcpos::ole::ComPtr<FakeLog> Entry(int n) {
    auto log = FakeLog::Make();
    const auto s = [n](const char* prefix) { return pcpos::rtl::FromUtf8(prefix + std::to_string(n)); };
    log->Set(LogField::Amount, s("10"))
        .Set(LogField::CardNo, s("603799******"))
        .Set(LogField::TransactionNo, s("T"))
        .Set(LogField::Rrn, s("R"))
        .Set(LogField::TransactionDate, s("1403/09/"))
        .Set(LogField::TransactionTime, s("12:00:"))
        .Set(LogField::ResponseCode, s("0"));
    return log;
}

inline std::string Block(int n) {
    const std::string k = std::to_string(n);
    return "Amount: 10" + k + "\r\nCard No: 603799******" + k + "\r\nTransactionNo: T" + k + "\r\nRrn: R" + k +
           "\r\nTransactionDate: 1403/09/" + k + "\r\nTransactionTime: 12:00:" + k + "\r\nResponseCode: 0" + k + "\r\n";
}
// Stands only between two entries of one answer. A block already ends in CR LF, so the leading one
// here leaves an empty line.
inline const std::string kSeparator = "\r\n=====================\r\n";

// `lower` is the lower bound of the array of entries, which a test can set to something other than
// 0.
inline pcpos::ole::ComPtr<FakeLogResult> Answer(std::vector<pcpos::ole::ComPtr<FakeLog>> entries, std::int32_t lower,
                                                std::int32_t code = 0, const pcpos::rtl::String& text = u"OK") {
    auto r = FakeLogResult::Make();
    r->SetLogs(entries, lower).SetStatusCode(code).SetStatusText(text);
    return r;
}

// Card numbers holding the characters a memo might break a line at, or lose.
struct MemoValue {
    const char* name;
    pcpos::rtl::String cardNo;
};
inline const MemoValue kMemoValues[] = {
    {"noBreakSpace", u"6037\u00A099"},
    {"loneCr", u"6037\r99"},
    {"loneLf", u"6037\n99"},
    {"lineSeparator", u"6037\u202899"},
    {"paragraphSeparator", u"6037\u202999"},
    {"crBeforeCrLf", u"6037\r\r\n99"},
};

class LogsTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        Form();
    }
    // Answers arrive for a request, whose click points the event at the window.
    void Deliver(FakeLogResult* r) {
        // Clicks only while no handler is set, so further deliveries add no request to the journal
        // and push no settings again.
        if (!Form().PcPos->OnLogResultEvent().Assigned()) Request();
        ASSERT_EQ(Fake().FireEvent(pcpos::DISPID_LogResultEvent, {pcpos::ole::Variant::Dispatch(r)}), pcpos::ole::S_OK);
    }
    std::string Memo() { return U8(Form().txtLogResult->Text()); }
    void Request() { Form().btnRequestLogs->Click(); }
    // Delivers one entry whose card number is `cardNo`; returns its block.
    pcpos::rtl::String DeliverCardNo(const pcpos::rtl::String& cardNo) {
        // The block is made from the usual entry and its card number swapped afterwards, so the
        // expected text holds the raw characters of `cardNo`. The search always succeeds, because
        // Block(1) contains that number.
        auto entry = Entry(1);
        entry->Set(LogField::CardNo, cardNo);
        auto answer = Answer({entry}, 0);
        Deliver(answer.Get());
        pcpos::rtl::String block = pcpos::rtl::FromUtf8(Block(1));
        const pcpos::rtl::String usualCard = u"603799******1";
        return block.replace(block.find(usualCard), usualCard.size(), cardNo);
    }
};

}  // namespace console_test
