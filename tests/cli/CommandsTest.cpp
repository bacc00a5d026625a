// The commands against the scripted component: what they push and call, in
// which order, what they print for each answer, and their exit statuses.
#include <nlohmann/json.hpp>
#include <thread>

#include "CliFixture.h"
#include "Shown.h"
#include "support/Runtime.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace cli_test {
namespace {

using pcpos::cli::Connection;
using pcpos::cli::LogsOptions;
using pcpos::cli::SaleOptions;

// The journal a default LanSale leaves, in order. Entries with "put_" are property puts and those
// with "byname:" are members reached by their name. The tests compare order too, so moving a
// setting in the command means changing this list.
const std::vector<std::string> kLanSettings = {
    "put_ConnectionType(0)",
    "byname:Ip=127.0.0.1",
    "put_Port(8888)",
    "byname:RetryTimeOut=5000,4000,5000",
    "byname:ResponseTimeout=120000,5000,5000",
    "byname:Amount=10000",
};

// The port stays text, because the command itself converts it and the tests need to hand it texts
// that do not convert.
SaleOptions LanSale(std::string amount = "10000", std::string port = "8888") {
    return SaleOptions{Connection{"127.0.0.1", std::move(port), std::nullopt}, std::move(amount), false};
}

// --- settings and calls -------------------------------------------------

struct JournalCase {
    const char* name;
    Connection connection;
    std::string amount;
    std::vector<std::string> settings;  // after activation, before the request
};

// The first put activates the component, which subscribes the adapter's
// sink before anything else reaches it; nothing else is called.
std::vector<std::string> Activated(const std::vector<std::string>& settings) {
    std::vector<std::string> calls{"Advise"};
    calls.insert(calls.end(), settings.begin(), settings.end());
    return calls;
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages. Without it, the struct would be dumped as raw bytes.
void PrintTo(const JournalCase& c, std::ostream* os) { *os << c.name; }

// CliTest is a plain fixture, so the parameter comes from WithParamInterface. This keeps one
// fixture for both TEST_F and TEST_P tests.
class SettingsJournal : public CliTest, public ::testing::WithParamInterface<JournalCase> {};

// Compares the entire journal, so an added, missing or reordered call fails as surely as a wrong
// value. The answer is posted when the sale starts; without it the command would wait for its time
// limit.
TEST_P(SettingsJournal, SaleAndLogsPushTheWindowsSettingsThenStartOneRequest) {
    const JournalCase& c = GetParam();
    AnswerSale(SaleResult(0, u"00"));
    EXPECT_EQ(Sale({c.connection, c.amount, false}), 0) << err_.str();
    EXPECT_EQ(Journal().Entries(), Then(Activated(c.settings), "AsyncSaleTransaction")) << Journal().Joined();
}

// The count reaches the component as a number, negative included: "-5" becomes the first argument
// of the call, and the second one is the fixed type 1.
TEST_P(SettingsJournal, LogsPushTheSameSettingsThenAskForTheCountOfTypeOne) {
    const JournalCase& c = GetParam();
    auto answer = FakeLogResult::Make();
    // An empty list is set on purpose: a result with no list at all counts as no usable answer and
    // would not give exit status 0.
    answer->SetLogs({}).SetStatusCode(0).SetStatusText(u"OK");
    AnswerWith("AsyncLastTransactions(-5,1)", pcpos::DISPID_LogResultEvent, answer);
    LogsOptions options{c.connection, c.amount, "-5", false};
    EXPECT_EQ(Logs(options), 0) << err_.str();
    EXPECT_EQ(Journal().Entries(), Then(Activated(c.settings), "AsyncLastTransactions(-5,1)")) << Journal().Joined();
}

// The address and amount go through untouched, blanks, emptiness and Persian digits included,
// while the port is converted. " $22B8" has a leading blank and is hexadecimal: 8192 + 512 + 176 +
// 8 = 8888. "-1" shows that no range is checked here. With a serial port name the connection type
// is 1, and ComPortName takes the place of both Ip and Port.
const JournalCase kJournalCases[] = {
    {"Lan", {"127.0.0.1", "8888", std::nullopt}, "10000", kLanSettings},
    {"TextsAsTyped",
     {" 127.0.0.1 ", " $22B8", std::nullopt},
     "",
     {"put_ConnectionType(0)", "byname:Ip= 127.0.0.1 ", "put_Port(8888)", "byname:RetryTimeOut=5000,4000,5000",
      "byname:ResponseTimeout=120000,5000,5000", "byname:Amount="}},
    {"PersianAmount",
     {"::1", "-1", std::nullopt},
     "۱۲۳",
     {"put_ConnectionType(0)", "byname:Ip=::1", "put_Port(-1)", "byname:RetryTimeOut=5000,4000,5000",
      "byname:ResponseTimeout=120000,5000,5000", "byname:Amount=۱۲۳"}},
    {"Serial",
     {"", "", std::string("COM2")},
     "2500",
     {"put_ConnectionType(1)", "byname:ComPortName=COM2", "byname:RetryTimeOut=5000,4000,5000",
      "byname:ResponseTimeout=120000,5000,5000", "byname:Amount=2500"}},
};

// The case name becomes the end of the test's name, as in Cases/SettingsJournal.<test>/Lan.
// GoogleTest wants these names unique within the suite and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsJournal, ::testing::ValuesIn(kJournalCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ConversionCase {
    const char* name;
    std::string port;   // for the sale
    std::string count;  // for the log request, with a good port
    std::string message;
};

void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class Conversion : public CliTest, public ::testing::WithParamInterface<ConversionCase> {};

// The port is converted only when its turn comes, after the connection type and the address were
// pushed. A bad one therefore leaves those two in the journal, next to each other, and nothing of
// the port, the amount or the request.
TEST_P(Conversion, ABadPortStopsTheSaleAfterTheAddressWithTheWindowsText) {
    EXPECT_EQ(Sale(LanSale("10000", GetParam().port)), pcpos::cli::kNotStarted);
    EXPECT_EQ(err_.str(), GetParam().message + "\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Journal().Count("AsyncSaleTransaction"), 0);
    EXPECT_EQ(Journal().Find("byname:Ip=127.0.0.1"), Journal().Find("put_ConnectionType(0)") + 1);
    EXPECT_EQ(Journal().CountPrefix("put_Port"), 0);
    EXPECT_EQ(Journal().CountPrefix("byname:Amount"), 0);
}

// The same bad text serves as the count here, with a good port. The count is converted after the
// last setting, so the amount is already in the journal when the command gives up, but the request
// is not.
TEST_P(Conversion, ABadCountStopsTheLogRequestAfterTheSettings) {
    LogsOptions options{{"127.0.0.1", "8888", std::nullopt}, "10000", GetParam().port, false};
    EXPECT_EQ(Logs(options), pcpos::cli::kNotStarted);
    EXPECT_EQ(err_.str(), GetParam().message + "\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Journal().CountPrefix("AsyncLastTransactions"), 0);
    EXPECT_EQ(Journal().Count("byname:Amount=10000"), 1);
}

// A trailing blank is refused although the leading one in " $22B8" above is accepted, so the two
// sides are not treated alike. 2147483648 is one more than the largest signed 32-bit value,
// 2147483647. Persian digits are fine in the amount, which stays text, but do not convert to a
// port.
const ConversionCase kConversionCases[] = {
    {"TrailingBlank", "8888 ", "", "''8888 '' is not a valid integer value."},
    {"Empty", "", "", "'''' is not a valid integer value."},
    {"LeadingTab", "\t8888", "", "''\\t8888'' is not a valid integer value."},  // the tab shown written out
    {"TooLarge", "2147483648", "", "''2147483648'' is not a valid integer value."},
    {"Persian", "۸۸۸۸", "", "''۸۸۸۸'' is not a valid integer value."},
};
INSTANTIATE_TEST_SUITE_P(Cases, Conversion, ::testing::ValuesIn(kConversionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The arranging function gets the class and not a component, since a refused activation has to be
// set up before any component exists.
struct FailureCase {
    const char* name;
    std::function<void(CliTest&, pcpos::fakes::FakePcPosClass&)> arrange;
    std::string message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ComponentFailure : public CliTest, public ::testing::WithParamInterface<FailureCase> {};

// The arrangement must come before the sale, whose first put activates the component. A refusal at
// activation, at a setting or at the start itself gives the same exit status, as in none of these
// cases is a sale under way.
TEST_P(ComponentFailure, NothingStartedAndTheErrorBoxTextOnStderr) {
    GetParam().arrange(*this, *component_);
    EXPECT_EQ(Sale(LanSale()), pcpos::cli::kNotStarted);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), GetParam().message + "\n");
}

// The cases cover where the message comes from. A status without text is shown as its hexadecimal
// code, and a text without a final full stop gets one. "Amount must be positive." already ends in
// one and gets no second.
const FailureCase kFailureCases[] = {
    {"ActivationRefused",
     [](CliTest&, pcpos::fakes::FakePcPosClass& cls) { cls.FailActivation(ole::MakeStatus(0x80040154u)); },
     pcpos_test::ExpectedStatusText(0x80040154u, "Class not registered") +
         ", ClassID: {24AF1275-4E31-4F79-AD99-80AD5945066A}."},
    {"StartRefusedWithoutText",
     [](CliTest&, pcpos::fakes::FakePcPosClass& cls) {
         cls.OnCreate([](FakePcPos& f) { f.Fail("AsyncSaleTransaction", ole::MakeStatus(0x8000ABCDu)); });
     },
     "OLE error 8000ABCD."},
    {"StartRefusedWithTheComponentsText",
     [](CliTest&, pcpos::fakes::FakePcPosClass& cls) {
         cls.OnCreate([](FakePcPos& f) {
             f.Fail("AsyncSaleTransaction", ole::MakeStatus(0x80040A01u), u"Another operation is in progress");
         });
     },
     "Another operation is in progress."},
    {"AmountRefusedByName",
     [](CliTest&, pcpos::fakes::FakePcPosClass& cls) {
         // A call by name reports failure in two layers. The call returns DISP_E_EXCEPTION, which
         // says only that details are in the exception record, and the record carries the real
         // code and description. The user must see the description, not the outer status.
         cls.OnCreate([](FakePcPos& f) {
             pcpos::fakes::MemberFailure failure;
             failure.status = ole::DISP_E_EXCEPTION;
             failure.exceptionCode = ole::MakeStatus(0x80041001u);
             failure.description = u"Amount must be positive.";
             f.Fail("byname:Amount", failure);
         });
     },
     "Amount must be positive."},
};
INSTANTIATE_TEST_SUITE_P(Cases, ComponentFailure, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the sale's result ----------------------------------------------------

TEST_F(CliTest, PlainOutputIsOneLabelledLinePerResponseBox) {
    // A negative status means no usable outcome, so the exit status is kNoAnswer, yet the result
    // is still printed in full. The operator needs its fields to find out what happened at the
    // terminal.
    AnswerSale(SaleResult(-5, u"17"));
    EXPECT_EQ(Sale(LanSale()), pcpos::cli::kNoAnswer);
    // Three of the lines combine several fields, and PcPosStatus and ResponseCode each appear
    // twice: "status text" and "17" stand both in their own place and in the description.
    EXPECT_EQ(out_.str(),
              "Transaction No: 000042\n"
              "Order Id: ord-7\n"
              "Terminal Id: 98760001\n"
              "Merchant Id: 110000123456\n"
              "Card No: 603799******4242\n"
              "RRN: 100000000042\n"
              "Processing Code: 000000\n"
              "Date and Time: [ TransactionDate ] \u00BB 1403/09/24 [ TransactionTime ] \u00BB 12:00:01\n"
              "Response Code: 17\n"
              "Response Message: پاسخ\n"
              "Status: [ PcPosStatusCode ] \u00BB -5 - [ PcPosStatus ] \u00BB status text\n"
              "Description: [ OptionalField ] \u00BB opt - [ PcPosStatus ] \u00BB status text - "
              "[ ResponseCode ] \u00BB 17\n");
    EXPECT_EQ(err_.str(), "");
}

TEST_F(CliTest, EmptyFieldsStillGiveEveryLabel) {
    // Only the status code is set; the other fields read as empty texts.
    auto r = FakeTransactionResult::Make();
    r->SetStatusCode(0);
    AnswerSale(r);
    EXPECT_EQ(Sale(LanSale()), pcpos::cli::kDeclined);  // status 0 without "00" is no approval
    // The labels and separators stay when a value is empty, which leaves two blanks in a row where
    // the value would stand, as before "[ TransactionTime ]". Scripts can thus rely on the same
    // lines for every result.
    EXPECT_EQ(out_.str(),
              "Transaction No: \nOrder Id: \nTerminal Id: \nMerchant Id: \nCard No: \nRRN: \n"
              "Processing Code: \n"
              "Date and Time: [ TransactionDate ] \u00BB  [ TransactionTime ] \u00BB \n"
              "Response Code: \nResponse Message: \n"
              "Status: [ PcPosStatusCode ] \u00BB 0 - [ PcPosStatus ] \u00BB \n"
              "Description: [ OptionalField ] \u00BB  - [ PcPosStatus ] \u00BB  - [ ResponseCode ] \u00BB \n");
}

TEST_F(CliTest, JsonIsOneObjectKeyedByTheRecordsFieldNames) {
    AnswerSale(SaleResult(0, u"00"));
    EXPECT_EQ(Sale({LanSale().connection, "10000", true}), pcpos::cli::kApproved);
    const std::string text = out_.str();
    ASSERT_EQ(text.back(), '\n');
    // The first newline being the last character proves that the object takes exactly one line, so
    // a script can read one line per answer.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    // The ordered variant keeps the keys as they were written. Plain nlohmann::json would sort
    // them, and the order check below would test nothing.
    const auto j = nlohmann::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"TransactionNo", "OrderId", "TerminalId", "MerchantId", "CardNo", "Rrn",
                                              "ProcessingCode", "TransactionDate", "TransactionTime", "ResponseCode",
                                              "ResponseMsg", "PcPosStatusCode", "PcPosStatus", "OptionalField"}));
    EXPECT_TRUE(j["PcPosStatusCode"].is_number_integer());
    EXPECT_EQ(j["PcPosStatusCode"], 0);
    // The status code is the one number. The others must stay strings, or "00" and "000042" would
    // lose their leading zeros.
    for (const auto& [key, value] : j.items()) {
        if (key != "PcPosStatusCode") {
            EXPECT_TRUE(value.is_string()) << key;
        }
    }
    EXPECT_EQ(j["ResponseMsg"], "پاسخ");
    EXPECT_EQ(j["CardNo"], "603799******4242");
    EXPECT_EQ(j["TransactionTime"], "12:00:01");
}

TEST_F(CliTest, BrokenUtf16InAFieldDoesNotCostTheJsonAnswer) {
    auto r = SaleResult(0, u"00");
    // 0xD800 is the first half of a surrogate pair with no second half, so it has no valid UTF-8
    // form. The JSON library throws by default when it writes invalid UTF-8, which would lose the
    // answer of an approved sale.
    r->Set(TxField::ResponseMsg, rtl::String(u"ok") + char16_t(0xD800));
    AnswerSale(r);
    EXPECT_EQ(Sale({LanSale().connection, "10000", true}), pcpos::cli::kApproved) << err_.str();
    const auto j = nlohmann::json::parse(out_.str());
    // Only the start of the text is checked, with rfind at position 0 as a starts-with test. What
    // stands for the broken character is left open.
    EXPECT_EQ(j["ResponseMsg"].get<std::string>().rfind("ok", 0), 0u);
}

struct StatusCase {
    std::int32_t status;
    const char16_t* responseCode;
    int exit;
};

TEST_F(CliTest, ExitStatusFollowsStatusAndResponseCode) {
    // Approval needs status 0 and exactly "00"; "0" and "00 " are not trimmed or padded into one.
    // Any other outcome with a status of 0 or more gives 1, even status 1 with "00". A negative
    // status gives 2 whatever the response code says, as -2 with "00" shows.
    const StatusCase cases[] = {
        {0, u"00", 0}, {0, u"51", 1},  {1, u"51", 1},  {1, u"00", 1}, {7, u"", 1},
        {-1, u"", 2},  {-3, u"17", 2}, {-2, u"00", 2}, {0, u"0", 1},  {0, u"00 ", 1},
    };
    for (const StatusCase& c : cases) {
        pcpos::cli::SaleReport o;
        o.PcPosStatusCode = c.status;
        o.ResponseCode = c.responseCode;
        EXPECT_EQ(pcpos::cli::SaleExitStatus(o), c.exit) << c.status << " " << rtl::ToUtf8(c.responseCode);
    }
}

TEST_F(CliTest, AFailingFieldReadIsNoUsableAnswer) {
    auto r = SaleResult(0, u"00");
    r->Fail(TxField::CardNo, ole::E_FAIL, u"Card number is unavailable");
    AnswerSale(r);
    // The sale itself was approved, but a report with a field missing is not passed off as
    // complete. All fields are read before anything is printed, so stdout stays empty instead of
    // holding half a result.
    EXPECT_EQ(Sale(LanSale()), pcpos::cli::kNoAnswer);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "Card number is unavailable.\n");
    // Read in the window's order, and not past the failure.
    EXPECT_EQ(r->Reads(TxField::MerchantId), 1);
    // Merchant Id comes just before the failing card number and Rrn just after it, so one read and
    // no read pin down where reading stopped.
    EXPECT_EQ(r->Reads(TxField::Rrn), 0);
}

// A terminal's texts may hold control characters; plain output shows them
// written out, so that an escape sequence cannot retitle or repaint the
// operator's window. JSON output keeps the text exact.
TEST(PlainText, ShowsEveryControlCharacterWrittenOut) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain \xD9\xBE\xD8\xA7\xD8\xB3\xD8\xAE \xC2\xA0\xC2\xBB",
         "plain \xD9\xBE\xD8\xA7\xD8\xB3\xD8\xAE \xC2\xA0\xC2\xBB"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\x1B]0;owned\x07", "\\e]0;owned\\u0007"},
        {std::string("\0\x01\x1F", 3), "\\u0000\\u0001\\u001f"},
        {"del\x7F", "del\\u007f"},
        {"c1 \xC2\x80\xC2\x9B"
         "31m",
         "c1 \\u0080\\u009b31m"},
    };
    for (const auto& c : cases) EXPECT_EQ(pcpos::cli::Shown(c.text), c.shown) << c.shown;
}

TEST(PlainText, SaleAndLogPrintersShowTerminalTextsEscapedAndJsonExactly) {
    pcpos::cli::SaleReport sale;
    sale.ResponseMsg = u"\x1B]0;owned\x07ok";
    // The line break inside the field must be written out while the printer's own line ends stay
    // real. Otherwise a terminal's text could start a new line that looks like another field.
    sale.CardNo = u"6037\r\n9999";
    const std::string plain = pcpos::cli::FormatSale(sale);
    EXPECT_NE(plain.find("Response Message: \\e]0;owned\\u0007ok\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find("Card No: 6037\\r\\n9999\n"), std::string::npos) << plain;
    EXPECT_EQ(plain.find('\x1B'), std::string::npos);
    // Parsing undoes JSON's own escaping, so the comparison is with the exact text, control
    // characters included.
    EXPECT_EQ(nlohmann::json::parse(pcpos::cli::FormatSaleJson(sale))["ResponseMsg"], "\x1B]0;owned\x07ok");

    pcpos::cli::LogReport logs;
    pcpos::cli::LogReportEntry entry;
    // U+009B is the one-character form of escape followed by "[", so it could drive a terminal
    // window without any escape character in the text.
    entry.Amount = u"1000\u009B2J";
    logs.entries.push_back(entry);
    logs.StatusText = u"OK\x1B[2J";
    const std::string text = pcpos::cli::FormatLogs(logs);
    EXPECT_NE(text.find("Amount: 1000\\u009b2J\n"), std::string::npos) << text;
    // The status code was never set, so this also relies on a fresh LogReport starting at 0.
    EXPECT_NE(text.find("0 - OK\\e[2J\n"), std::string::npos) << text;
    EXPECT_EQ(nlohmann::json::parse(pcpos::cli::FormatLogsJson(logs))["StatusText"], "OK\x1B[2J");
}

TEST_F(CliTest, EchoedWordsAndTheComponentsMessagesAreShownEscaped) {
    // The escape sequence sits inside the member name, so the message must write it out where it
    // repeats the name. The message is complete, and the call ends as a usage error.
    EXPECT_EQ(pcpos::cli::Main({"pcpos-cli", "call", "Get\x1B[2JAmount"}, Io(), interrupts_), pcpos::cli::kUsage);
    EXPECT_EQ(err_.str(), "Unknown member 'Get\\e[2JAmount'; `pcpos-cli members` lists them.\n");
}

// The command-line parser's own messages repeat what was typed too.
TEST_F(CliTest, TheParsersMessagesShowWhatWasTypedEscaped) {
    // The last word is one argument too many, which makes the parser refuse the line and quote the
    // word. Only the escaping is checked, not the wording, since the sentence around it belongs to
    // the parser.
    EXPECT_EQ(
        pcpos::cli::Main({"pcpos-cli", "sale", "--ip", "127.0.0.1", "--port", "1", "--amount", "1", "\x1B]0;owned\x07"},
                         Io(), interrupts_),
        pcpos::cli::kUsage);
    EXPECT_EQ(err_.str().find('\x1B'), std::string::npos) << err_.str();
    EXPECT_EQ(err_.str().find('\x07'), std::string::npos) << err_.str();
    EXPECT_NE(err_.str().find("\\e]0;owned\\u0007"), std::string::npos) << err_.str();
    // Each line is shown on its own, so the message keeps its lines.
    EXPECT_EQ(err_.str().back(), '\n');
}

TEST_F(CliTest, AResultEventWithoutAResultIsNoUsableAnswer) {
    AnswerWith("AsyncSaleTransaction", pcpos::DISPID_SaleResultEvent, nullptr);
    // The event did arrive, so the wait ends at once with a message of its own. It must not be
    // mistaken for silence and run on to the time limit.
    EXPECT_EQ(Sale(LanSale()), pcpos::cli::kNoAnswer);
    EXPECT_EQ(err_.str(), "The payment component sent no result for the sale.\n");
}

TEST_F(CliTest, AResultOfTheWrongKindEndsTheWaitToo) {
    // A log result where a transaction result belongs: the adapter's cast
    // refuses it before any handler runs.
    auto wrong = FakeLogResult::Make();
    AnswerWith("AsyncSaleTransaction", pcpos::DISPID_SaleResultEvent, wrong);
    // The refused cast fails inside the event's delivery, where no handler of the command sees it.
    // The wait has to learn of the failure in another way, or it would go on until the limit.
    EXPECT_EQ(Sale(LanSale()), pcpos::cli::kNoAnswer);
    EXPECT_EQ(err_.str(), "Interface not supported.\n");
}

TEST_F(CliTest, OnlyTheFirstResultCounts) {
    // Two results in one batch of the apartment's work: the second one is not
    // this sale's and must not replace the first.
    auto approved = SaleResult(0, u"00");
    auto declined = SaleResult(1, u"51");
    component_->OnCreate([&](FakePcPos& f) {
        // Both events are posted within the call that starts the sale, before the command begins
        // to wait, so both are queued when it first pumps. The posted work runs after this hook
        // has returned, so it holds its own copy of the component pointer and its own reference to
        // the result.
        f.OnCall([&, fake = &f](const std::string& entry) {
            if (entry != "AsyncSaleTransaction") return;
            for (const auto& r : {approved, declined})
                ole::Apartment::Current()->Post(
                    [fake, r] { fake->FireEvent(pcpos::DISPID_SaleResultEvent, {ole::Variant::Dispatch(r.Get())}); });
        });
    });
    EXPECT_EQ(Sale(LanSale()), pcpos::cli::kApproved);
    EXPECT_NE(out_.str().find("Response Code: 00\n"), std::string::npos) << out_.str();
    // The adapter outlives the command. A handler left behind would refer to the finished sale's
    // local state when a later event came.
    EXPECT_FALSE(Adapter().OnSaleResultEvent().Assigned());
}

TEST_F(CliTest, FailingWorkOnTheApartmentEndsTheWaitAndClearsTheHandler) {
    component_->OnCreate([](FakePcPos& f) {
        f.OnCall([](const std::string& entry) {
            // The exception is thrown from the posted work and so surfaces in the command while it
            // pumps, not in the call that started the sale. The sale had started, hence kNoAnswer
            // and not kNotStarted, and the handler must be cleared on this way out as well.
            if (entry == "AsyncSaleTransaction")
                ole::Apartment::Current()->Post([] { throw rtl::Exception(u"Work on the apartment failed"); });
        });
    });
    EXPECT_EQ(Sale(LanSale()), pcpos::cli::kNoAnswer);
    EXPECT_EQ(err_.str(), "Work on the apartment failed.\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(Adapter().OnSaleResultEvent().Assigned());
}

// --- Ctrl+C ---------------------------------------------------------------

// Presses Ctrl+C from another thread, as the signal watcher does, each time
// the journal shows the entry it waits for.
class Presser {
public:
    // The interrupts and the journal are held by reference and must outlive the object. The
    // journal is searched here while the test thread writes to it, so its lookup has to allow for
    // both threads. An entry already present counts at once.
    Presser(pcpos::cli::Interrupts& interrupts, pcpos::fakes::CallJournal& journal, std::vector<std::string> after)
        : thread_([&interrupts, &journal, after = std::move(after)] {
              for (const std::string& entry : after) {
                  // After ten seconds the press comes anyway, so a command that never makes the
                  // expected call ends in a failed check and not in a test run that hangs.
                  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                  while (journal.Find(entry) < 0 && std::chrono::steady_clock::now() < until)
                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                  interrupts.Raise();
              }
          }) {}
    // Destroying a thread that can still be joined ends the program, so the join is required. It
    // also keeps the references valid until the thread is done.
    ~Presser() { thread_.join(); }

private:
    std::thread thread_;
};

TEST_F(CliTest, FirstCtrlCAbortsOnTheApartmentsThreadAndTheResultIsStillAwaited) {
    std::thread::id abortThread;
    auto aborted = SaleResult(-3, u"17");
    component_->OnCreate([&](FakePcPos& f) {
        f.OnCall([&, fake = &f](const std::string& entry) {
            if (entry != "AbortOperation") return;
            // The press comes from the Presser's thread, but the component belongs to the
            // apartment, so the abort must be called on the thread that pumps it. The id recorded
            // here is compared with the test's own below.
            abortThread = std::this_thread::get_id();
            ole::Apartment::Current()->Post([fake, aborted] {
                fake->FireEvent(pcpos::DISPID_SaleResultEvent, {ole::Variant::Dispatch(aborted.Get())});
            });
        });
    });
    int status = -1;
    {
        // The inner block ends the Presser, and with it the second thread, before the checks read
        // the journal and the output.
        Presser presser(interrupts_, Journal(), {"AsyncSaleTransaction"});
        status = Sale(LanSale("3000"));
    }
    // The exit status comes from the result that the abort brought, status -3, and not from the
    // press itself. A press alone would say nothing about what the terminal did.
    EXPECT_EQ(status, pcpos::cli::kNoAnswer);
    EXPECT_EQ(abortThread, std::this_thread::get_id());
    EXPECT_EQ(Journal().Count("AbortOperation"), 1);
    EXPECT_NE(out_.str().find("Status: [ PcPosStatusCode ] \u00BB -3 - "), std::string::npos) << out_.str();
    EXPECT_NE(err_.str().find("Aborting the sale"), std::string::npos) << err_.str();
}

TEST_F(CliTest, SecondCtrlCLeavesAtOnceWithoutAResult) {
    int status = -1;
    {
        // The second press waits until the abort is in the journal, so the first one has been
        // handled by then. Nothing is scripted to answer the abort, which leaves the second press
        // as what ends the wait.
        Presser presser(interrupts_, Journal(), {"AsyncSaleTransaction", "AbortOperation"});
        status = Sale(LanSale("3000"));
    }
    EXPECT_EQ(status, pcpos::cli::kInterrupted);
    EXPECT_EQ(Journal().Count("AbortOperation"), 1);
    EXPECT_EQ(out_.str(), "");
    // A result that still comes finds no handler.
    EXPECT_FALSE(Adapter().OnSaleResultEvent().Assigned());
}

TEST_F(CliTest, AFailingAbortIsShownAndTheWaitGoesOn) {
    auto result = SaleResult(0, u"00");
    component_->OnCreate([&](FakePcPos& f) {
        // The call hook still runs for a member set to fail, so the refused abort can be followed
        // by the sale's normal result. The command must report the refusal and keep waiting, as
        // the sale may yet be approved; here it is.
        f.Fail("AbortOperation", ole::E_FAIL, u"Nothing to abort");
        f.OnCall([&, fake = &f](const std::string& entry) {
            if (entry != "AbortOperation") return;
            ole::Apartment::Current()->Post([fake, result] {
                fake->FireEvent(pcpos::DISPID_SaleResultEvent, {ole::Variant::Dispatch(result.Get())});
            });
        });
    });
    int status = -1;
    {
        Presser presser(interrupts_, Journal(), {"AsyncSaleTransaction"});
        status = Sale(LanSale());
    }
    EXPECT_EQ(status, pcpos::cli::kApproved);
    EXPECT_NE(err_.str().find("Nothing to abort.\n"), std::string::npos) << err_.str();
}

TEST_F(CliTest, PressesOutsideAWaitGoToWhoeverListenedBefore) {
    int before = 0;
    // This listener is in place before the sale, which listens for itself while it waits and must
    // put the earlier one back. A count of 1 shows that the press after the sale reached it, and
    // the journal shows that the press aborted nothing.
    interrupts_.Listen([&](int) { ++before; });
    AnswerSale(SaleResult(0, u"00"));
    EXPECT_EQ(Sale(LanSale()), 0);
    interrupts_.Raise();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(Journal().Count("AbortOperation"), 0);
}

// --- a component that never answers ---------------------------------------

using namespace std::chrono_literals;

// One second to the limit, a short grace after the abort: what is checked is
// what happens at the limit, not when.
const pcpos::cli::WaitLimit kShortWait{1s, 200ms};

// Without an answer to the abort, the status and response code of a case are not used.
struct NoAnswerCase {
    const char* name;
    bool answersTheAbort;  // with the result below
    std::int32_t status;
    const char16_t* responseCode;
    int exit;
    std::string out;  // expected somewhere on stdout ("" = stdout empty)
    std::string err;  // expected at the end of stderr
};

void PrintTo(const NoAnswerCase& c, std::ostream* os) { *os << c.name; }

class NoAnswer : public CliTest, public ::testing::WithParamInterface<NoAnswerCase> {};

TEST_P(NoAnswer, AtTheLimitTheSaleIsAbortedAndItsResultTakenWithinTheGrace) {
    const NoAnswerCase& c = GetParam();
    if (c.answersTheAbort) {
        // The answer is tied to the abort, not to the start, so the sale stays silent until the
        // limit passes and the command gives up on it.
        AnswerWith("AbortOperation", pcpos::DISPID_SaleResultEvent,
                   ole::ComPtr<ole::IDispatch>(SaleResult(c.status, c.responseCode).Get()));
    }
    SaleOptions options = LanSale("3000");
    options.wait = kShortWait;
    EXPECT_EQ(Sale(options), c.exit) << err_.str();
    EXPECT_EQ(Journal().Count("AbortOperation"), 1) << Journal().Joined();
    // The positions are neighbours: between the start and the limit the command only waits and
    // makes no other call on the component.
    EXPECT_EQ(Journal().Find("AbortOperation"), Journal().Find("AsyncSaleTransaction") + 1);
    EXPECT_EQ(err_.str().rfind("No result within 1 s; aborting the sale; waiting 0.2 s more for its result.\n", 0), 0u)
        << err_.str();
    // Guards the next line: were the output shorter than the expected ending, the unsigned
    // subtraction would wrap round and substr would throw, hiding the text that came instead.
    ASSERT_GE(err_.str().size(), c.err.size());
    EXPECT_EQ(err_.str().substr(err_.str().size() - c.err.size()), c.err) << err_.str();
    if (c.out.empty()) {
        EXPECT_EQ(out_.str(), "");
    } else {
        EXPECT_NE(out_.str().find(c.out), std::string::npos) << out_.str();
    }
    EXPECT_FALSE(Adapter().OnSaleResultEvent().Assigned());
}

const NoAnswerCase kNoAnswerCases[] = {
    // The component's answer to the abort is the sale's result: printed, with
    // its own status, so that a script never takes a sale the terminal
    // approved at the last moment for one that did not happen.
    {"AbortAnsweredAsAborted", true, -3, u"17", pcpos::cli::kNoAnswer, "Status: [ PcPosStatusCode ] \u00BB -3 - ",
     "for its result.\n"},
    {"AbortAnsweredWithAnApproval", true, 0, u"00", pcpos::cli::kApproved, "Response Code: 00\n", "for its result.\n"},
    {"NothingAtAll", false, 0, u"", pcpos::cli::kTimedOut, "", "No result within 1 s.\n"},
};
// In the two answered cases the expected ending is that of the abort notice, so no timeout line
// may follow it. Only the silent case ends with "No result within 1 s."
INSTANTIATE_TEST_SUITE_P(Cases, NoAnswer, ::testing::ValuesIn(kNoAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A component whose events cannot reach us would leave the outcome at the
// terminal unknown: neither request is started, whichever way it happens.
struct NoEventsCase {
    const char* name;
    std::function<void(FakePcPos&)> arrange;
};

void PrintTo(const NoEventsCase& c, std::ostream* os) { *os << c.name; }

class NoEvents : public CliTest, public ::testing::WithParamInterface<NoEventsCase> {};

TEST_P(NoEvents, NeitherRequestStartsAndNothingWaits) {
    // Whether events can arrive is known only once the component is activated and the sink
    // offered, so the arrangement is made on creation and the settings do not matter to these
    // checks.
    component_->OnCreate(GetParam().arrange);
    SaleOptions sale = LanSale();
    sale.wait = kShortWait;  // a wait that starts anyway ends soon
    EXPECT_EQ(Sale(sale), pcpos::cli::kNotStarted);
    EXPECT_EQ(err_.str(),
              "The payment component offers no events, so the result of the sale could never arrive; "
              "nothing was started.\n");
    err_.str("");
    // The log request runs on the adapter the sale has already activated, so the refusal must hold
    // for a component in use as well as for a new one.
    LogsOptions logs{{"127.0.0.1", "8888", std::nullopt}, "10000", "3", false, kShortWait};
    EXPECT_EQ(Logs(logs), pcpos::cli::kNotStarted);
    EXPECT_EQ(err_.str(),
              "The payment component offers no events, so the result of the log request could never arrive; "
              "nothing was started.\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(Journal().Count("AsyncSaleTransaction"), 0) << Journal().Joined();
    EXPECT_EQ(Journal().CountPrefix("AsyncLastTransactions"), 0) << Journal().Joined();
    EXPECT_EQ(Journal().Count("AbortOperation"), 0);
    EXPECT_FALSE(Adapter().OnSaleResultEvent().Assigned());
    EXPECT_FALSE(Adapter().OnLogResultEvent().Assigned());
}

// The two ways differ in when they show: either the component has no connection points to ask for,
// or it has them and turns the sink down when it is offered.
const NoEventsCase kNoEventsCases[] = {
    {"NoConnectionPoints", [](FakePcPos& f) { f.OfferConnectionPoints(false); }},
    {"SinkRefused", [](FakePcPos& f) { f.RefuseSink(true); }},
};
INSTANTIATE_TEST_SUITE_P(Cases, NoEvents, ::testing::ValuesIn(kNoEventsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, ALogRequestWithoutAnAnswerTimesOutToo) {
    LogsOptions options{{"127.0.0.1", "8888", std::nullopt}, "10000", "10", false, kShortWait};
    EXPECT_EQ(Logs(options), pcpos::cli::kTimedOut);
    EXPECT_EQ(Journal().Count("AbortOperation"), 1);
    // The whole text is compared: the first line comes at the limit and the second after the grace
    // has passed too, both worded for the log request.
    EXPECT_EQ(err_.str(),
              "No result within 1 s; aborting the log request; waiting 0.2 s more for its result.\n"
              "No result within 1 s.\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(Adapter().OnLogResultEvent().Assigned());
}

TEST_F(CliTest, AnAbortAlreadyAskedForByCtrlCIsNotAskedForAgainAtTheLimit) {
    SaleOptions options = LanSale("3000");
    options.wait = kShortWait;
    int status = -1;
    {
        // The Presser looks at the journal every 2 ms, so the press lands well before the limit of
        // one second. The abort it causes is left unanswered.
        Presser presser(interrupts_, Journal(), {"AsyncSaleTransaction"});
        status = Sale(options);
    }
    EXPECT_EQ(status, pcpos::cli::kTimedOut);
    EXPECT_EQ(Journal().Count("AbortOperation"), 1);
    // The limit still grants the grace, but with another message, as the component was already
    // asked once. The single abort in the journal confirms it.
    EXPECT_NE(err_.str().find("No result within 1 s; the abort asked for is still unanswered; "), std::string::npos)
        << err_.str();
}

TEST_F(CliTest, TimeoutFromTheCommandLine) {
    AnswerWith("AbortOperation", pcpos::DISPID_SaleResultEvent,
               ole::ComPtr<ole::IDispatch>(SaleResult(-3, u"17").Get()));
    // Main is given no adapter, so it reaches the fake through the registered class. The option
    // sets the limit alone: the message shows the grace at 10 s, not shortened with it. The test
    // does not take that long, because the abort is answered right away.
    EXPECT_EQ(pcpos::cli::Main({"pcpos-cli", "sale", "--ip", "127.0.0.1", "--port", "8888", "--amount", "3000",
                                "--timeout", "1", "--json"},
                               Io(), interrupts_),
              pcpos::cli::kNoAnswer);
    EXPECT_EQ(err_.str().rfind("No result within 1 s; aborting the sale; waiting 10 s more", 0), 0u) << err_.str();
    EXPECT_EQ(nlohmann::json::parse(out_.str())["PcPosStatusCode"], -3);
}

// --- the log request ------------------------------------------------------

LogsOptions LanLogs(bool json = false) { return LogsOptions{{"127.0.0.1", "8888", std::nullopt}, "10000", "10", json}; }

TEST_F(CliTest, LogBlocksAreTheMemosBlocksThenTheStatusLine) {
    auto answer = FakeLogResult::Make();
    // Bounds 1 to 3: taken from the list, not assumed to start at 0.
    answer->SetLogs(
        {LogEntry(u"10000", u"000003", u"00"), LogEntry(u"1051", u"000002", u"51"), LogEntry(u"", u"000001", u"13")},
        1);
    answer->SetStatusCode(0).SetStatusText(u"OK");
    AnswerWith("AsyncLastTransactions(10,1)", pcpos::DISPID_LogResultEvent, answer);
    EXPECT_EQ(Logs(LanLogs()), 0) << err_.str();
    // Builds the expected block from the three values that vary; the Rrn repeats the transaction
    // number as LogEntry makes it.
    auto block = [](const char* amount, const char* txn, const char* code) {
        return std::string("Amount: ") + amount + "\nCard No: 603799******1234\nTransactionNo: " + txn + "\nRrn: rrn-" +
               txn + "\nTransactionDate: 1403/09/24\nTransactionTime: 12:00:01\nResponseCode: " + code + "\n";
    };
    // A block already ends with a newline, so the separator's leading one makes a blank line
    // before the rule. The status line is set off by a blank line in the same way.
    const std::string separator = "\n=====================\n";
    EXPECT_EQ(out_.str(), block("10000", "000003", "00") + separator + block("1051", "000002", "51") + separator +
                              block("", "000001", "13") + "\n0 - OK\n");
}

TEST_F(CliTest, OneEntryHasNoSeparatorAndNoEntriesOnlyTheStatus) {
    struct Case {
        std::vector<ole::ComPtr<FakeLog>> logs;
        std::int32_t status;
        const char16_t* text;
        std::string expected;
        int exit;
        // The lower bound of the list. With no entries and a lower bound of 1 the upper bound is
        // 0, which must read as an empty list and not as an index to fetch.
        std::int32_t lower = 0;
    };
    // The status alone decides the exit status: 0 gives 0, 12 gives 1 and -7 gives 2, and an empty
    // list with status 0 is a success. With no blocks before it, the status line loses its leading
    // blank line.
    const Case cases[] = {
        {{LogEntry(u"5", u"7", u"00")},
         0,
         u"OK",
         "Amount: 5\nCard No: 603799******1234\nTransactionNo: 7\nRrn: rrn-7\nTransactionDate: 1403/09/24\n"
         "TransactionTime: 12:00:01\nResponseCode: 00\n\n0 - OK\n",
         0},
        {{}, 0, u"OK", "0 - OK\n", 0},
        {{}, 12, u"terminal busy", "12 - terminal busy\n", 1},
        {{}, -7, u"invalid request", "-7 - invalid request\n", 2},
        {{}, 0, u"OK", "0 - OK\n", 0, 1},  // bounds 1 and 0: no entries either
    };
    // The rounds share one adapter, so each also shows that the request before it left nothing
    // behind. The output is emptied and the scripted answer replaced every time.
    for (const Case& c : cases) {
        out_.str("");
        auto answer = FakeLogResult::Make();
        answer->SetLogs(c.logs, c.lower).SetStatusCode(c.status).SetStatusText(c.text);
        AnswerWith("AsyncLastTransactions(10,1)", pcpos::DISPID_LogResultEvent, answer);
        EXPECT_EQ(Logs(LanLogs()), c.exit) << c.expected;
        EXPECT_EQ(out_.str(), c.expected);
    }
}

TEST_F(CliTest, EntriesInAnArrayMarkedOnlyByItsFeatureBitAreListed) {
    // An automation array can tell its element type by a stored type or by a feature bit alone,
    // for IDispatch or for IUnknown. Code that asks only for the stored type would take these
    // lists for something else. The lower bound is 1 here as well.
    for (auto shape : {pcpos::fakes::LogsArray::DispatchBitOnly, pcpos::fakes::LogsArray::UnknownBitOnly}) {
        out_.str("");
        err_.str("");
        auto answer = FakeLogResult::Make();
        answer->SetLogs({LogEntry(u"5", u"7", u"00"), LogEntry(u"6", u"8", u"51")}, 1, shape)
            .SetStatusCode(0)
            .SetStatusText(u"OK");
        AnswerWith("AsyncLastTransactions(10,1)", pcpos::DISPID_LogResultEvent, answer);
        EXPECT_EQ(Logs(LanLogs()), 0) << err_.str();
        EXPECT_EQ(out_.str(),
                  "Amount: 5\nCard No: 603799******1234\nTransactionNo: 7\nRrn: rrn-7\nTransactionDate: 1403/09/24\n"
                  "TransactionTime: 12:00:01\nResponseCode: 00\n\n=====================\n"
                  "Amount: 6\nCard No: 603799******1234\nTransactionNo: 8\nRrn: rrn-8\nTransactionDate: 1403/09/24\n"
                  "TransactionTime: 12:00:01\nResponseCode: 51\n\n0 - OK\n");
    }
}

TEST_F(CliTest, LogsJsonHoldsTheEntriesAndTheStatus) {
    auto answer = FakeLogResult::Make();
    answer->SetLogs({LogEntry(u"10000", u"000002", u"00"), LogEntry(u"۱۰", u"000001", u"51")}, 0)
        .SetStatusCode(0)
        .SetStatusText(u"OK");
    AnswerWith("AsyncLastTransactions(10,1)", pcpos::DISPID_LogResultEvent, answer);
    EXPECT_EQ(Logs(LanLogs(true)), 0) << err_.str();
    const auto j = nlohmann::ordered_json::parse(out_.str());
    std::vector<std::string> keys;
    // The ordered parse keeps the written order, so this checks that the entries come before the
    // status and its text.
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"entries", "StatusCode", "StatusText"}));
    ASSERT_EQ(j["entries"].size(), 2u);
    std::vector<std::string> entryKeys;
    for (const auto& [key, value] : j["entries"][1].items()) entryKeys.push_back(key);
    EXPECT_EQ(entryKeys, (std::vector<std::string>{"Amount", "CardNo", "TransactionNo", "Rrn", "TransactionDate",
                                                   "TransactionTime", "ResponseCode"}));
    EXPECT_EQ(j["entries"][0]["TransactionNo"], "000002");
    // The amount is text here too, so Persian digits come out as they were sent and are not turned
    // into a number.
    EXPECT_EQ(j["entries"][1]["Amount"], "۱۰");
    EXPECT_EQ(j["entries"][1]["ResponseCode"], "51");
    EXPECT_TRUE(j["StatusCode"].is_number_integer());
    EXPECT_EQ(j["StatusText"], "OK");
}

TEST_F(CliTest, ALogResultWithoutAListIsNoUsableAnswer) {
    auto answer = FakeLogResult::Make();
    // A missing list differs from an empty one. The status says 0 and "OK", but printing that
    // alone would claim that there are no transactions, so the command reports no usable answer.
    answer->SetNullLogs().SetStatusCode(0).SetStatusText(u"OK");
    AnswerWith("AsyncLastTransactions(10,1)", pcpos::DISPID_LogResultEvent, answer);
    EXPECT_EQ(Logs(LanLogs()), pcpos::cli::kNoAnswer);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "The payment component's log result holds no list of transactions.\n");
}

// --- version and ports ----------------------------------------------------

TEST_F(CliTest, VersionIsTheComponentsText) {
    // The version is read in a direct call with no event to wait for, which is why no interrupts
    // are passed.
    EXPECT_EQ(pcpos::cli::RunVersion(Adapter(), Io()), 0);
    EXPECT_EQ(out_.str(), "7.3.1.0\n");
}

TEST_F(CliTest, PortsAreSplitAndTrimmedAsTheWindowsList) {
    // Set before Adapter() is first used, as the component copies the text when it is created. The
    // blank after a comma is dropped, quotes are removed while the blank inside "COM 3" stays, and
    // the quoted " COM4 " is trimmed. The final pair of quotes is an empty entry and prints an
    // empty line, so five entries give five lines.
    ports_ = u"COM1, COM2,\"COM 3\",\" COM4 \",\"\"";
    EXPECT_EQ(pcpos::cli::RunPorts(Adapter(), Io()), 0);
    EXPECT_EQ(out_.str(), "COM1\nCOM2\nCOM 3\nCOM4\n\n");
}

TEST_F(CliTest, VersionAndPortsReportAFailingComponent) {
    component_->OnCreate([](FakePcPos& f) {
        f.Fail("get_PcPosDllVersion", ole::E_FAIL, u"No version");
        f.Fail("GetSerialPort", ole::E_FAIL, u"No ports!");
    });
    EXPECT_EQ(pcpos::cli::RunVersion(Adapter(), Io()), pcpos::cli::kNotStarted);
    EXPECT_EQ(pcpos::cli::RunPorts(Adapter(), Io()), pcpos::cli::kNotStarted);
    EXPECT_EQ(out_.str(), "");
    // Both messages gather in the same stream, in the order of the commands. The first gets a full
    // stop, while the second already ends in an exclamation mark and is left as it is.
    EXPECT_EQ(err_.str(), "No version.\nNo ports!\n");
}

}  // namespace
}  // namespace cli_test
