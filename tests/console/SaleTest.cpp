// The sale button (start, abort, the caption as the only state), the request
// settings it pushes, and OnPcPosResult filling the "Response" group.
#include <limits>
#include <map>
#include <set>

#include "ConsoleFixture.h"
#include "support/Runtime.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;
namespace toolkit = pcpos::toolkit;

namespace console_test {
namespace {

using pcpos::fakes::FakeTransactionResult;
using pcpos::fakes::TxField;

// The caption is the button's only state, so this test fixes the whole idle path: settings first,
// the start as the last call, and then the caption that makes the next click an abort.
TEST_F(ConsoleTest, DefaultClickPushesSettingsInOrderThenStartsTheSale) {
    TForm1& f = Form();
    // Creating the form already writes to the journal (version, reset, ports), so the position is
    // taken after Form() and only the click's own calls are compared.
    const auto from = Journal().Entries().size();
    f.Btn_Sale->Click();
    EXPECT_TRUE(boxes_.empty());
    // The whole list is compared, order included, so an extra, missing or swapped call fails here.
    EXPECT_EQ(CallsSince(from), Then(kDefaultSettingsCalls, "AsyncSaleTransaction"));
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Abort Transaction");
    EXPECT_TRUE(f.PcPos->OnSaleResultEvent().Assigned());
}

// The first click only brings the button into its busy state. The second must send the abort
// alone, without pushing the settings again, and must leave the caption busy, since the result
// event is what turns it back.
TEST_F(ConsoleTest, ClickWhileBusyOnlyAborts) {
    TForm1& f = Form();
    f.Btn_Sale->Click();
    const auto from = Journal().Entries().size();
    f.Btn_Sale->Click();
    EXPECT_EQ(CallsSince(from), (std::vector<std::string>{"AbortOperation"}));
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Abort Transaction");

    // The scripted text has no full stop, yet the box ends with one: the display adds it. A text
    // that already ends with a full stop, such as "Amount must be positive." further down, does
    // not get a second.
    Fake().Fail("AbortOperation", ole::E_FAIL, u"Nothing to abort");
    f.Btn_Sale->Click();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Nothing to abort.");
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Abort Transaction");
}

// The text differs from the idle caption only in the case of its letters, so the comparison must
// be exact. No sale was started here, and the click still aborts.
TEST_F(ConsoleTest, AnyOtherCaptionCountsAsBusy) {
    TForm1& f = Form();
    f.Btn_Sale->SetCaption(u"sale transaction");
    const auto from = Journal().Entries().size();
    f.Btn_Sale->Click();
    EXPECT_EQ(CallsSince(from), (std::vector<std::string>{"AbortOperation"}));
}

struct PortCase {
    const char* name;
    const char16_t* text;
    std::optional<int> port;  // nullopt: the conversion fails
};

// GoogleTest finds this overload through the namespace of PortCase, so it must stay beside the
// type. Without it a failing case would be printed as raw bytes instead of by its name.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class PortTextTest : public ConsoleTest, public ::testing::WithParamInterface<PortCase> {};

// The port is converted in the middle of pushing the settings, after the connection type and the
// address. A bad text therefore leaves exactly two calls in the journal, and a good one makes
// put_Port the third.
TEST_P(PortTextTest, PortConvertsOrFailsBeforeAnythingStarts) {
    TForm1& f = Form();
    const rtl::String text = GetParam().text;
    f.txtPort->SetText(text);
    const auto from = Journal().Entries().size();
    f.Btn_Sale->Click();
    const auto calls = CallsSince(from);
    if (GetParam().port) {
        EXPECT_TRUE(boxes_.empty());
        // Index 2 is the place right after put_ConnectionType and the Ip put. at() throws when the
        // list is shorter, so a click that stopped early fails the test instead of reading past
        // the end.
        EXPECT_EQ(calls.at(2), "put_Port(" + std::to_string(*GetParam().port) + ")");
        EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Abort Transaction");
    } else {
        // The message puts two single quotes on each side of the text as typed, blanks included.
        // For the Empty case nothing stands between them, so the box starts with four quotes in a
        // row.
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0], "''" + U8(text) + "'' is not a valid integer value.");
        // What was pushed before the conversion stays pushed; nothing after it.
        EXPECT_EQ(calls, (std::vector<std::string>{"put_ConnectionType(0)", "byname:Ip=192.168.1.10"}));
        EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Sale Transaction");
    }
}

// Leading blanks are skipped, but a trailing blank, a leading tab or a blank after the sign fails.
// Both hex forms give 2*4096 + 2*256 + 11*16 + 8 = 8888. 2147483648 is one more than a 32-bit int
// can hold. -1 passes, because the click checks only that the text converts, not that the number
// is a usable port. The case names become part of the test names, so they must be unique and free
// of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortTextTest,
    ::testing::Values(PortCase{"TrailingBlank", u"8888 ", std::nullopt}, PortCase{"Empty", u"", std::nullopt},
                      PortCase{"Blank", u" ", std::nullopt}, PortCase{"LeadingTab", u"\t8888", std::nullopt},
                      PortCase{"BlankAfterSign", u"+ 1", std::nullopt}, PortCase{"LetterInside", u"88a8", std::nullopt},
                      PortCase{"AboveInt32", u"2147483648", std::nullopt}, PortCase{"Markup", u"<b>1", std::nullopt},
                      PortCase{"LeadingBlank", u" 8888", 8888}, PortCase{"DollarHex", u"$22B8", 8888},
                      PortCase{"ZeroXHex", u"0x22b8", 8888}, PortCase{"MinusOne", u"-1", -1},
                      PortCase{"LeadingZeros", u"0008888", 8888}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the port, the amount is never converted: empty text, letters, outer blanks, Persian
// digits and a thousands comma all reach the component unchanged and raise no box.
TEST_F(ConsoleTest, AmountIsPassedOnExactlyAsTyped) {
    TForm1& f = Form();
    for (const char16_t* amount : {u"", u"abc", u" 12 ", u"۱۲۳", u"1,000"}) {
        // Each round ends with a started sale and the busy caption. Without this reset the second
        // round would send only an abort.
        f.Btn_Sale->SetCaption(u"Sale Transaction");
        f.txtAmount->SetText(amount);
        const auto from = Journal().Entries().size();
        f.Btn_Sale->Click();
        const auto calls = CallsSince(from);
        // Six settings and the start make seven calls, with the amount as the last setting at
        // index 5. The assertion also guards that index.
        ASSERT_EQ(calls.size(), 7u) << Journal().Joined();
        EXPECT_EQ(calls[5], "byname:Amount=" + U8(rtl::String(amount)));
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ConsoleTest, FailingPutByNameStopsTheClickWithTheComponentsText) {
    TForm1& f = Form();
    pcpos::fakes::MemberFailure failure;
    // DISP_E_EXCEPTION only says that the details are in the exception record, so the failure
    // carries a code and a description there. The box must show the description, not either of the
    // two codes.
    failure.status = ole::DISP_E_EXCEPTION;
    failure.exceptionCode = ole::MakeStatus(0x80041001u);
    failure.description = u"Amount must be positive.";
    Fake().Fail("byname:Amount", failure);
    const auto from = Journal().Entries().size();
    f.Btn_Sale->Click();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Amount must be positive.");
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Sale Transaction");
    // The fake journals a call even when it is told to fail, so the failed put is the last entry
    // and proves that nothing followed it.
    EXPECT_EQ(CallsSince(from).back(), "byname:Amount=10000");
    EXPECT_EQ(Journal().Count("AsyncSaleTransaction"), 0);
}

// The caption may change only once the start has succeeded. If it changed earlier, a failed start
// would leave the button offering to abort a sale that never began.
TEST_F(ConsoleTest, FailingStartKeepsTheButtonIdle) {
    TForm1& f = Form();
    // This failure comes without a description, so the box falls back to the status as eight hex
    // digits.
    Fake().Fail("AsyncSaleTransaction", ole::MakeStatus(0x8000ABCDu));
    f.Btn_Sale->Click();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "OLE error 8000ABCD.");
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Sale Transaction");
}

// Every field gets a value of its own, so a value that lands in the wrong box is noticed.
// kFullResultBoxes repeats these values as the boxes show them; change both together.
ole::ComPtr<FakeTransactionResult> FullResult() {
    auto r = FakeTransactionResult::Make();
    r->Set(TxField::TransactionNo, u"000123")
        .Set(TxField::OrderId, u"ORD-9")
        .Set(TxField::TerminalId, u"T1002003")
        .Set(TxField::MerchantId, u"M900800")
        .Set(TxField::CardNo, u"603799******1234")
        .Set(TxField::Rrn, u"431200001234")
        .Set(TxField::ProcessingCode, u"000000")
        .Set(TxField::TransactionDate, u"1403/09/24")
        .Set(TxField::TransactionTime, u"12:30:05")
        .Set(TxField::ResponseCode, u"00")
        .Set(TxField::ResponseMsg, u"تراکنش موفق")
        .SetStatusCode(-5)
        .Set(TxField::PcPosStatus, u"approved")
        .Set(TxField::OptionalField, u"extra");
    return r;
}

TEST_F(ConsoleTest, ResultFillsEveryBoxWithItsLabels) {
    TForm1& f = Form();
    f.Btn_Sale->Click();
    auto r = FullResult();
    ASSERT_EQ(Fake().FireEvent(pcpos::DISPID_SaleResultEvent, {ole::Variant::Dispatch(r.Get())}), ole::S_OK);
    EXPECT_TRUE(boxes_.empty());
    // The click above left the busy caption, so this shows that the result event itself makes the
    // button idle again.
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Sale Transaction");
    EXPECT_EQ(U8(f.txtTransactionNo->Text()), "000123");
    EXPECT_EQ(U8(f.txtOrderId->Text()), "ORD-9");
    EXPECT_EQ(U8(f.txtTerminalId->Text()), "T1002003");
    EXPECT_EQ(U8(f.txtMerchantId->Text()), "M900800");
    EXPECT_EQ(U8(f.txtCardNo->Text()), "603799******1234");
    EXPECT_EQ(U8(f.txtRrn->Text()), "431200001234");
    EXPECT_EQ(U8(f.txtProcessingCode->Text()), "000000");
    EXPECT_EQ(U8(f.txtTransactionDateTime->Text()),
              "[ TransactionDate ] \u00BB 1403/09/24 [ TransactionTime ] \u00BB 12:30:05");
    EXPECT_EQ(U8(f.txtResponseCode->Text()), "00");
    EXPECT_EQ(U8(f.txtResponseMsg->Text()), "تراکنش موفق");
    EXPECT_EQ(U8(f.txtStatus->Text()), "[ PcPosStatusCode ] \u00BB -5 - [ PcPosStatus ] \u00BB approved");
    EXPECT_EQ(U8(f.txtDesc->Text()),
              "[ OptionalField ] \u00BB extra - [ PcPosStatus ] \u00BB approved - [ ResponseCode ] \u00BB 00");
    // Status and response code each feed two places, their own box and the description memo, and
    // the handler reads the field anew for each. Keeping the first value for the second use would
    // change these counts.
    EXPECT_EQ(r->Reads(TxField::PcPosStatus), 2);
    EXPECT_EQ(r->Reads(TxField::ResponseCode), 2);
}

// An edit holds whatever arrives, however long: the component's fields and
// what the operator types go through whole. The response code and status
// keep their usual values: they also reach the description memo, which wraps
// its text, and Wine's edit control wraps a long paragraph in time that
// grows with the square of its length (minutes at 100,000 characters). Every
// edit has the same limit, which the toolkits' own tests check. Under Wine
// (and qemu for 32-bit) every 100,000-character edit costs about two
// seconds, so Windows builds use 40,000: still beyond the 32,767 at which
// either toolkit cuts by default.
TEST_F(ConsoleTest, LongTextsArriveWholeInEveryEdit) {
    TForm1& f = Form();
    const std::size_t kLong = pcpos_test::RuntimeIsSystems() ? 40000 : 100000;
    const rtl::String amount(kLong, u'7');
    f.txtAmount->SetText(amount);
    f.Btn_Sale->Click();
    // The streamed text is evaluated only when the assertion fails, which means there is a box;
    // calling front() on an empty list would be undefined.
    ASSERT_TRUE(boxes_.empty()) << boxes_.front();
    EXPECT_EQ(Journal().Count("byname:Amount=" + U8(amount)), 1);

    const std::pair<TxField, toolkit::TEdit*> fields[] = {
        {TxField::TransactionNo, f.txtTransactionNo},
        {TxField::OrderId, f.txtOrderId},
        {TxField::TerminalId, f.txtTerminalId},
        {TxField::MerchantId, f.txtMerchantId},
        {TxField::CardNo, f.txtCardNo},
        {TxField::Rrn, f.txtRrn},
        {TxField::ProcessingCode, f.txtProcessingCode},
        {TxField::ResponseMsg, f.txtResponseMsg},
    };
    auto r = FullResult();
    char16_t fill = u'A';
    // Each field is filled with its own letter, from 'A' for TransactionNo to 'H' for ResponseMsg,
    // so two swapped fields of equal length still differ. The checking loop must walk the same
    // array in the same order, starting again at 'A'.
    for (auto [field, edit] : fields) r->Set(field, rtl::String(kLong, fill++));
    ASSERT_EQ(Fake().FireEvent(pcpos::DISPID_SaleResultEvent, {ole::Variant::Dispatch(r.Get())}), ole::S_OK);
    EXPECT_TRUE(boxes_.empty());
    // Compared as flags, so that a failure does not print 100,000 letters.
    fill = u'A';
    for (auto [field, edit] : fields) {
        // The length is checked on its own because it prints usefully: a cut text shows the number
        // of characters at which it was cut.
        EXPECT_EQ(edit->Text().size(), kLong) << U8(edit->Name());
        EXPECT_TRUE(edit->Text() == rtl::String(kLong, fill++)) << U8(edit->Name());
    }
    EXPECT_EQ(U8(f.txtResponseCode->Text()), "00");
}

// The full result comes first so that the boxes hold text which the empty one must replace.
TEST_F(ConsoleTest, EmptyResultStillWritesTheLabelsAndArrivesWhileIdle) {
    TForm1& f = Form();
    f.Btn_Sale->Click();
    auto first = FullResult();
    Fake().FireEvent(pcpos::DISPID_SaleResultEvent, {ole::Variant::Dispatch(first.Get())});
    // These two assertions secure the starting point: the button is idle and the boxes are filled
    // before the second result arrives.
    ASSERT_EQ(U8(f.Btn_Sale->Caption()), "Sale Transaction");
    ASSERT_EQ(U8(f.txtRrn->Text()), "431200001234");
    // A second result while idle refreshes the fields all the same.
    auto r = FakeTransactionResult::Make();
    Fake().FireEvent(pcpos::DISPID_SaleResultEvent, {ole::Variant::Dispatch(r.Get())});
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(U8(f.txtRrn->Text()), "");
    // A field never set reads as empty text, and the status code as 0. The labels and separators
    // are written regardless, which leaves two blanks where the date would stand.
    EXPECT_EQ(U8(f.txtTransactionDateTime->Text()), "[ TransactionDate ] \u00BB  [ TransactionTime ] \u00BB ");
    EXPECT_EQ(U8(f.txtStatus->Text()), "[ PcPosStatusCode ] \u00BB 0 - [ PcPosStatus ] \u00BB ");
    EXPECT_EQ(U8(f.txtDesc->Text()), "[ OptionalField ] \u00BB  - [ PcPosStatus ] \u00BB  - [ ResponseCode ] \u00BB ");
}

// Reading order and the box each read feeds. A failing read stops the
// handler: the boxes before it are new, the rest keep their old text.
struct ReadStep {
    // Used as the last part of the test's name, so it must be unique within the table.
    const char* name;
    TxField field;
    // Both the name by which the edit is found on the form and the key into kFullResultBoxes.
    const char* box;
};
// The position in this table is the test parameter, so the rows must follow the handler's reading
// order. The second reads of PcPosStatus and ResponseCode for the memo have no rows, because a
// field that fails already stops the handler at its first read.
constexpr ReadStep kReadOrder[] = {
    {"TransactionNo", TxField::TransactionNo, "txtTransactionNo"},
    {"OrderId", TxField::OrderId, "txtOrderId"},
    {"TerminalId", TxField::TerminalId, "txtTerminalId"},
    {"MerchantId", TxField::MerchantId, "txtMerchantId"},
    {"CardNo", TxField::CardNo, "txtCardNo"},
    {"Rrn", TxField::Rrn, "txtRrn"},
    {"ProcessingCode", TxField::ProcessingCode, "txtProcessingCode"},
    {"TransactionDate", TxField::TransactionDate, "txtTransactionDateTime"},
    {"TransactionTime", TxField::TransactionTime, "txtTransactionDateTime"},
    {"ResponseCode", TxField::ResponseCode, "txtResponseCode"},
    {"ResponseMsg", TxField::ResponseMsg, "txtResponseMsg"},
    {"PcPosStatusCode", TxField::PcPosStatusCode, "txtStatus"},
    {"PcPosStatus", TxField::PcPosStatus, "txtStatus"},
    {"OptionalField", TxField::OptionalField, "txtDesc"},
};

// What each box shows once FullResult() has been read in full.
const std::map<std::string, std::string> kFullResultBoxes = {
    {"txtTransactionNo", "000123"},
    {"txtOrderId", "ORD-9"},
    {"txtTerminalId", "T1002003"},
    {"txtMerchantId", "M900800"},
    {"txtCardNo", "603799******1234"},
    {"txtRrn", "431200001234"},
    {"txtProcessingCode", "000000"},
    {"txtTransactionDateTime", "[ TransactionDate ] \u00BB 1403/09/24 [ TransactionTime ] \u00BB 12:30:05"},
    {"txtResponseCode", "00"},
    {"txtResponseMsg", "تراکنش موفق"},
    {"txtStatus", "[ PcPosStatusCode ] \u00BB -5 - [ PcPosStatus ] \u00BB approved"},
    {"txtDesc", "[ OptionalField ] \u00BB extra - [ PcPosStatus ] \u00BB approved - [ ResponseCode ] \u00BB 00"},
};

// The parameter is an index into kReadOrder: the row whose read fails.
class FailingReadTest : public ConsoleTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(FailingReadTest, HandlerStopsAtTheFailingField) {
    TForm1& f = Form();
    const char* boxes[] = {"txtTransactionNo", "txtOrderId",     "txtTerminalId",     "txtMerchantId",
                           "txtCardNo",        "txtRrn",         "txtProcessingCode", "txtTransactionDateTime",
                           "txtResponseCode",  "txtResponseMsg", "txtStatus",         "txtDesc"};
    // Every box is an edit but the description memo.
    auto text = [&](const char* name) -> std::string {
        const rtl::String n = rtl::FromUtf8(name);
        return U8(n == u"txtDesc" ? f.txtDesc->Text() : f.Find<toolkit::TEdit>(n).Text());
    };
    // A known text in every box tells a box the handler never reached from one it wrote.
    for (const char* name : boxes) {
        const rtl::String n = rtl::FromUtf8(name);
        if (n == u"txtDesc") {
            f.txtDesc->SetText(u"old");
        } else {
            f.Find<toolkit::TEdit>(n).SetText(u"old");
        }
    }
    f.Btn_Sale->Click();

    const std::size_t failing = GetParam();
    auto r = FullResult();
    r->Fail(kReadOrder[failing].field, ole::E_FAIL, u"Field cannot be read.");
    Fake().FireEvent(pcpos::DISPID_SaleResultEvent, {ole::Variant::Dispatch(r.Get())});

    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Field cannot be read.");
    // This holds even for index 0, where the very first read fails, so the handler must reset the
    // caption before it reads anything.
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Sale Transaction");
    std::set<std::string> updated;
    // A box fed by two reads is written only when both have succeeded. With failing = 8
    // (TransactionTime), the loop adds txtTransactionDateTime for the date at index 7, and the
    // erase below takes it out again, so that box is expected to stay "old".
    for (std::size_t i = 0; i < failing; ++i) updated.insert(kReadOrder[i].box);
    updated.erase(kReadOrder[failing].box);  // its step did not finish
    for (const char* name : boxes) {
        if (updated.count(name)) {
            EXPECT_EQ(text(name), kFullResultBoxes.at(name)) << name;
        } else {
            EXPECT_EQ(text(name), "old") << name;
        }
    }
}

// The end of Range is exclusive, so the indexes run from 0 to the last row, and a row added to the
// table gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(EveryField, FailingReadTest, ::testing::Range<std::size_t>(0, std::size(kReadOrder)),
                         [](const auto& info) { return std::string(kReadOrder[info.param].name); });

// A null object gets as far as the handler, which makes the button idle and then reports the
// missing result without touching the boxes. The component still gets S_OK, as the problem is told
// to the operator only.
TEST_F(ConsoleTest, ResultEventWithoutObjectResetsTheButtonAndSaysSo) {
    TForm1& f = Form();
    f.Btn_Sale->Click();
    f.txtRrn->SetText(u"old");
    EXPECT_EQ(Fake().FireEvent(pcpos::DISPID_SaleResultEvent, {ole::Variant::Dispatch(nullptr)}), ole::S_OK);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "The payment component sent no result for the sale.");
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Sale Transaction");
    EXPECT_EQ(U8(f.txtRrn->Text()), "old");
}

// A log object can be passed as a dispatch pointer but does not offer the interface of a sale
// result. The error is shown in a box and is not returned to the component that fired the event.
TEST_F(ConsoleTest, ResultObjectOfTheWrongKindIsRefusedAndTheCallStillReturns) {
    TForm1& f = Form();
    f.Btn_Sale->Click();
    auto wrong = pcpos::fakes::FakeLog::Make();
    EXPECT_EQ(Fake().FireEvent(pcpos::DISPID_SaleResultEvent, {ole::Variant::Dispatch(wrong.Get())}), ole::S_OK);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Interface not supported.");
    // The cast failed before the handler ran, so the sale still looks busy.
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Abort Transaction");
}

}  // namespace
}  // namespace console_test
