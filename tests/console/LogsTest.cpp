// The log request: what the click sends, and how answers accumulate in the
// "Logs" memo block by block, with the answer's status in two boxes.
#include "LogsFixture.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace console_test {
namespace {

// The journal position is taken after the window exists, so calls made while building it are not
// counted among the click's.
TEST_F(LogsTest, ClickPushesSettingsThenAsksForTheCountOfTypeOne) {
    TForm1& f = Form();
    const auto from = Journal().Entries().size();
    Request();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(CallsSince(from), Then(kDefaultSettingsCalls, "AsyncLastTransactions(10,1)"));
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Sale Transaction");
    // The field accepts what Delphi's integer conversion accepts, a minus sign and hexadecimal
    // after a dollar sign included: "$10" is sent as 16. Zero and negative counts go to the
    // component unchanged.
    for (auto [text, sent] : {std::pair{u"0", "AsyncLastTransactions(0,1)"},
                              {u"-3", "AsyncLastTransactions(-3,1)"},
                              {u"$10", "AsyncLastTransactions(16,1)"}}) {
        f.txtLogsCount->SetText(text);
        Request();
        // Each click pushes the settings again first, so the request is the journal's last entry.
        EXPECT_EQ(Journal().Entries().back(), sent);
    }
}

// Pins the order inside the click: the settings go out and the handler is set before the count is
// converted. A bad count therefore leaves both done, and only the request itself is not made.
TEST_F(LogsTest, CountThatIsNoNumberStopsBeforeTheRequest) {
    TForm1& f = Form();
    f.txtLogsCount->SetText(u"ten");
    Request();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "''ten'' is not a valid integer value.");
    EXPECT_EQ(Journal().Count("byname:Amount=10000"), 1) << "settings are already pushed";
    EXPECT_TRUE(f.PcPos->OnLogResultEvent().Assigned()) << "the handler is already set";
    EXPECT_EQ(Journal().CountPrefix("AsyncLastTransactions"), 0);
}

// The button still offers to abort afterwards, which shows that the log request leaves the running
// sale's state alone.
TEST_F(LogsTest, LogRequestWorksWhileASaleRuns) {
    TForm1& f = Form();
    f.Btn_Sale->Click();
    Request();
    EXPECT_EQ(Journal().CountPrefix("AsyncLastTransactions"), 1);
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Abort Transaction");
}

struct ListCase {
    const char* name;
    std::vector<int> entries;
    // The array's first index. The cases use 1, 0 and -1, so a reader that assumes 0 would miss
    // entries or run past the end.
    std::int32_t lower;
    // Only what the answer adds; the test puts the text already in the memo before it.
    std::string appended;
    // How the array states its element type. Typed is the default, so only the cases about the
    // other forms name a shape.
    pcpos::fakes::LogsArray shape = pcpos::fakes::LogsArray::Typed;
};

// googletest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class LogListTest : public LogsTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(LogListTest, AnswerIsAppendedBlockByBlock) {
    TForm1& f = Form();
    // Has no line end, so the expected text also shows that the first block is joined directly to
    // whatever the memo held.
    f.txtLogResult->SetText(u"typed by hand");
    std::vector<ole::ComPtr<FakeLog>> logs;
    for (int n : GetParam().entries) logs.push_back(Entry(n));
    auto answer = FakeLogResult::Make();
    // A negative code with a text of its own shows that entries are listed whatever the status
    // says, and that the code is printed with its sign.
    answer->SetLogs(logs, GetParam().lower, GetParam().shape).SetStatusCode(-7).SetStatusText(u"Journal read");
    Deliver(answer.Get());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(Memo(), "typed by hand" + GetParam().appended);
    EXPECT_EQ(U8(f.txtResponseCode->Text()), "Journal read");
    EXPECT_EQ(U8(f.txtStatus->Text()), "-7 - Journal read");
    // One read for each of the two boxes; the text is not kept from the first read for the second.
    EXPECT_EQ(answer->Reads(LogResultField::StatusText), 2);
    EXPECT_EQ(U8(f.Btn_Sale->Caption()), "Sale Transaction");
}

// The empty lists expect an empty addition, so not even a separator may be written for them. With
// several entries the separator comes between blocks and never after the last.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogListTest,
    ::testing::Values(
        ListCase{"Empty", {}, 1, ""}, ListCase{"One", {1}, 0, Block(1)},
        ListCase{"ThreeFromOne", {1, 2, 3}, 1, Block(1) + kSeparator + Block(2) + kSeparator + Block(3)},
        ListCase{"NegativeBounds", {4, 5}, -1, Block(4) + kSeparator + Block(5)},
        // Arrays that say what they hold by the feature bit alone.
        ListCase{"ThreeFromOneDispatchBitOnly",
                 {1, 2, 3},
                 1,
                 Block(1) + kSeparator + Block(2) + kSeparator + Block(3),
                 pcpos::fakes::LogsArray::DispatchBitOnly},
        ListCase{
            "TwoUnknownBitOnly", {6, 7}, 0, Block(6) + kSeparator + Block(7), pcpos::fakes::LogsArray::UnknownBitOnly},
        ListCase{"EmptyUnknownBitOnly", {}, 1, "", pcpos::fakes::LogsArray::UnknownBitOnly}),
    [](const auto& info) { return std::string(info.param.name); });

// Block 3 follows block 2 directly, because the separator belongs to the list within one answer
// and not to the memo. The second answer starts at index 5, so its bound must be read afresh.
TEST_F(LogsTest, AnswersAccumulateWithoutSeparatorBetweenThem) {
    auto first = Answer({Entry(1), Entry(2)}, 0);
    auto second = Answer({Entry(3)}, 5);
    Deliver(first.Get());
    Deliver(second.Get());
    EXPECT_EQ(Memo(), Block(1) + kSeparator + Block(2) + Block(3));
}

// What the memo holds goes through an answer untouched, and every value
// reads back exactly: only the CR LF of each line breaks it.
TEST_F(LogsTest, MemoKeepsWhatItHeldAndEveryCharacterOfTheAnswer) {
    TForm1& f = Form();
    const rtl::String before = u"held\u00A0by\u2028hand";
    f.txtLogResult->SetText(before);
    EXPECT_EQ(U8(f.txtLogResult->Text()), U8(before));

    // Grows with each delivery, so every round checks the earlier values again and not just the
    // newest one.
    rtl::String expected = before;
    for (const MemoValue& v : kMemoValues) {
        expected += DeliverCardNo(v.cardNo);
        EXPECT_EQ(U8(f.txtLogResult->Text()), U8(expected)) << v.name;
    }
    EXPECT_TRUE(boxes_.empty());
}

// Counts references to see who holds an entry. The test's own pointer is always one of them, so 1
// means that nobody else does.
TEST_F(LogsTest, TheWindowKeepsTheLastEntryUntilTheNextAnswerWithEntries) {
    auto a = Entry(1), b = Entry(2);
    auto answer = Answer({a, b}, 0);
    Deliver(answer.Get());
    // The answer's array holds references too, so it has to go before the counts can show what the
    // window alone keeps.
    answer.Reset();
    EXPECT_EQ(a->RefCount(), 1u) << "entries before the last are released";
    EXPECT_EQ(b->RefCount(), 2u) << "the last entry stays with the window";
    auto empty = Answer({}, 0);
    Deliver(empty.Get());
    EXPECT_EQ(b->RefCount(), 2u) << "an empty answer replaces no entry";
    auto c = Entry(3);
    auto next = Answer({c}, 0);
    Deliver(next.Get());
    // The window let go of entry 2 when it took entry 3 from the next answer.
    EXPECT_EQ(b->RefCount(), 1u);
    // Destroying the window gives up its reference, which leaves the test's pointer and the
    // answer's array: 2, and 1 once the answer is gone.
    form_.reset();
    EXPECT_EQ(c->RefCount(), 2u) << "the answer still holds its own copy";
    next.Reset();
    EXPECT_EQ(c->RefCount(), 1u);
}

// Shows the order of writing: the memo first, then the response box, then the status box. The code
// is needed only for the last, so a failure to read it comes after the other two are filled. The
// box shows the component's text with a full stop added.
TEST_F(LogsTest, FailingStatusCodeLeavesOnlyTheStatusBoxUnchanged) {
    TForm1& f = Form();
    f.txtResponseCode->SetText(u"old");
    f.txtStatus->SetText(u"old");
    auto answer = Answer({Entry(1)}, 0);
    answer->Fail(LogResultField::StatusCode, ole::E_FAIL, u"No status");
    Deliver(answer.Get());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "No status.");
    EXPECT_EQ(Memo(), Block(1));
    EXPECT_EQ(U8(f.txtResponseCode->Text()), "OK");
    EXPECT_EQ(U8(f.txtStatus->Text()), "old");
}

// Lines reach the memo one by one, so entry 2 stops right before its Rrn line and what was written
// stays. The error ends the whole answer: entry 3 is not listed, and the status, which is read
// after the list, is not shown.
TEST_F(LogsTest, FailingEntryReadKeepsTheLinesBeforeItAndBothStatusBoxes) {
    TForm1& f = Form();
    f.txtResponseCode->SetText(u"old");
    f.txtStatus->SetText(u"old");
    auto bad = Entry(2);
    bad->Fail(LogField::Rrn, ole::E_FAIL, u"Entry damaged");
    auto answer = Answer({Entry(1), bad, Entry(3)}, 0);
    Deliver(answer.Get());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Entry damaged.");
    EXPECT_EQ(Memo(), Block(1) + kSeparator + "Amount: 102\r\nCard No: 603799******2\r\nTransactionNo: T2\r\n");
    EXPECT_EQ(U8(f.txtResponseCode->Text()), "old");
    EXPECT_EQ(U8(f.txtStatus->Text()), "old");
}

// Answers the console cannot use: each says so in the box and leaves the
// memo and both status boxes as they were.
struct BadAnswerCase {
    const char* name;
    // A function rather than a ready object, because the parameters are made when the tests are
    // registered, before SetUp has run. Each answer is thus built inside its own test.
    std::function<ole::ComPtr<FakeLogResult>()> make;
    std::string box;
};

void PrintTo(const BadAnswerCase& c, std::ostream* os) { *os << c.name; }

class BadAnswerTest : public LogsTest, public ::testing::WithParamInterface<BadAnswerCase> {};

// The three fields are filled with recognisable text first, so an answer that cleared one of them
// would be noticed as well as one that wrote to it.
TEST_P(BadAnswerTest, IsReportedAndChangesNothing) {
    TForm1& f = Form();
    f.txtLogResult->SetText(u"kept\r\n");
    f.txtResponseCode->SetText(u"old code");
    f.txtStatus->SetText(u"old status");
    auto answer = GetParam().make();
    Deliver(answer.Get());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], GetParam().box);
    EXPECT_EQ(Memo(), "kept\r\n");
    EXPECT_EQ(U8(f.txtResponseCode->Text()), "old code");
    EXPECT_EQ(U8(f.txtStatus->Text()), "old status");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadAnswerTest,
    ::testing::Values(BadAnswerCase{"NoResultObject", [] { return ole::ComPtr<FakeLogResult>(); },
                                    "The payment component sent no result for the log request."},
                      BadAnswerCase{"NoList",
                                    [] {
                                        auto r = Answer({}, 0);
                                        // Differs from an empty list, which is a valid answer and
                                        // shows no box: here there is no array at all.
                                        r->SetNullLogs();
                                        return r;
                                    },
                                    "The payment component's log result holds no list of transactions."},
                      BadAnswerCase{"LogsReadFails",
                                    [] {
                                        auto r = Answer({Entry(1)}, 0);
                                        r->Fail(LogResultField::Logs, ole::E_FAIL, u"List unavailable");
                                        return r;
                                    },
                                    "List unavailable."},
                      BadAnswerCase{"NullEntry",
                                    [] {
                                        auto r = FakeLogResult::Make();
                                        // The array is of the right type but its element is never
                                        // set, so the entry is null. The message names the entry
                                        // by number.
                                        r->SetLogsArray(ole::SafeArrayPtr::Vector(ole::VT_DISPATCH, 1, 1));
                                        return r;
                                    },
                                    "Transaction 1 of the list is empty."},
                      BadAnswerCase{"EntriesNotObjects",
                                    [] {
                                        auto r = FakeLogResult::Make();
                                        // Holds integers, so this answer has to be refused for its
                                        // element type, before any element is used as an object.
                                        r->SetLogsArray(ole::SafeArrayPtr::Vector(ole::VT_I4, 0, 2));
                                        return r;
                                    },
                                    "The transaction list does not hold log entries."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace console_test
