// `run`, `shell` and the discovery's answers against the scripted component:
// the steps share one component instance, each runs as `call` runs it, a
// script is checked whole before anything is called, and events are shown as
// they come.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CliFixture.h"
#include "LineReader.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace cli_test {
namespace {

using ole::Variant;
using pcpos::cli::ScriptOptions;
using namespace std::chrono_literals;

// getline drops the newline and yields no empty entry after a final one, so "a\nb\n" gives two
// lines and empty text gives none. The JSON tests rely on that when they compare the number of
// lines with the number of steps or answers.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Tests feed text to Run or Shell and read the result back from the journal, out_ and err_. The
// fake's events are queued on the apartment instead of being fired inside the call, so a step sees
// them only once something runs the queue.
class ScriptTest : public CliTest {
protected:
    // The component remembers the order id it was given, as a terminal
    // would, and answers a sale with it; it raises a card read's event some
    // time after StartGettingCardInfo, with nobody waiting.
    void SetUp() override {
        CliTest::SetUp();
        // The hook prepares an instance as it is created, so it has to be in place before a test
        // first activates the component. What a test puts into answers_ and presses_ afterwards
        // still counts, because both are looked up at the time of the call.
        component_->OnCreate([this](FakePcPos& fake) {
            fake.SetText("GetSerialPort", u"COM1");
            fake.OnCall([this, &fake](const std::string& entry) {
                // "SetOrderId(" is 11 characters long, and the closing parenthesis makes 12 to
                // leave out: "SetOrderId(ord 42)" has 18, so substr(11, 6) gives "ord 42".
                if (entry.rfind("SetOrderId(", 0) == 0) orderId_[&fake] = entry.substr(11, entry.size() - 12);
                // GetSerialPort serves as the probe: it records whether the sale's event had
                // already gone out when the following step reached the component.
                if (entry == "GetSerialPort") saleAnsweredBeforeNextStep_ = saleAnswered_;
                if (entry == "AsyncSaleTransaction") {
                    auto result = SaleResult(0, u"00");
                    // With no SetOrderId before it on this instance, operator[] creates an empty
                    // id, and the sale answers with that.
                    result->Set(TxField::OrderId, rtl::FromUtf8(orderId_[&fake]));
                    Post(fake, pcpos::DISPID_SaleResultEvent, {Variant::Dispatch(result.Get())});
                    // Queued behind the event itself, so the flag turns true after the sale result
                    // was fired and not while the call is still running.
                    ole::Apartment::Current()->Post([this] { saleAnswered_ = true; });
                }
                if (entry == "StartGettingCardInfo") {
                    auto logs = FakeLogResult::Make();
                    logs->SetLogs({}).SetStatusCode(0).SetStatusText(u"OK");
                    // The log result is queued ahead of the discovery text. The tests of wait and
                    // of the shell depend on this order.
                    Post(fake, pcpos::DISPID_LogResultEvent, {Variant::Dispatch(logs.Get())});
                    Post(fake, pcpos::DISPID_PosDiscoveryEvent, {Variant::Str(u"card read")});
                }
                // The key is the whole journal entry with its arguments, such as
                // "PcPosSearchPos(8888,5)"; a call with other arguments gets no answer from here.
                auto it = answers_.find(entry);
                if (it != answers_.end())
                    for (const Event& e : it->second) Post(fake, e.dispId, e.args);
                // An entry nobody registered reads as 0 and presses nothing. The presses are
                // queued after the answers above, so an answer to the same call is delivered
                // before the interrupt.
                for (int i = 0; i < presses_[entry]; ++i)
                    ole::Apartment::Current()->Post([this] { interrupts_.Raise(); });
            });
            auto logs = FakeLogResult::Make();
            logs->SetLogs({LogEntry(u"1000", u"000001", u"00")}).SetStatusCode(0).SetStatusText(u"OK");
            fake.SetObjectResult("SyncLastTransactions", logs.Get());
            fake.SetBoolResult("SetSaleId", ole::VARIANT_FALSE);
            fake.Fail("NewPcPos", ole::E_FAIL, u"The terminal is busy.");
        });
    }
    // The closure runs after this function has returned, so it copies id and args. The fake is
    // held by plain reference and must still exist when the queue is run.
    static void Post(FakePcPos& fake, ole::DISPID id, std::vector<Variant> args) {
        ole::Apartment::Current()->Post([&fake, id, args] { fake.FireEvent(id, args); });
    }

    // The name given here replaces one in the options; it is the "flow.txt" that script errors
    // carry in front of their line number.
    int Run(const std::string& script, ScriptOptions options = {}) {
        std::istringstream in(script);
        options.name = "flow.txt";
        return pcpos::cli::RunScript(Adapter(), in, options, Io(), interrupts_);
    }
    // Unlike Run it sets no name, and the shell's messages are expected without a file and line in
    // front.
    int Shell(const std::string& session, ScriptOptions options = {}) {
        std::istringstream in(session);
        auto reader = pcpos::cli::StreamLineReader(in);
        return pcpos::cli::RunShell(Adapter(), *reader, options, Io(), interrupts_);
    }
    // Leaves out the entries for subscribing and release, so a test can compare the members called
    // and the properties set as one exact list. Property settings stay in, as "byname:Name=value".
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (const std::string& e : Journal().Entries())
            if (e != "Advise" && e != "Unadvise" && e != "Destroyed") calls.push_back(e);
        return calls;
    }

    // Keyed by instance, so a sale made on a second instance would not find the id given to the
    // first. That is how a step run on an instance of its own would show up.
    std::map<FakePcPos*, std::string> orderId_;
    std::map<std::string, int> presses_;  // Ctrl+C pressed this often once the entry is called
    bool saleAnswered_ = false;
    // Stays false when GetSerialPort ran before the sale's event, and also when it was not called
    // at all.
    bool saleAnsweredBeforeNextStep_ = false;
};

// --- run ------------------------------------------------------------------

TEST_F(ScriptTest, ASetValueReachesTheNextOperationOnTheSameInstanceWhichAnswersBeforeTheNextLine) {
    const int status =
        Run("# a sale with its order id\n"
            "\n"
            "   # indented comment\n"
            "SetOrderId \"ord 42\"\n"
            "AsyncSaleTransaction\n"
            "GetSerialPort\n");
    EXPECT_EQ(status, 0) << err_.str();
    EXPECT_EQ(component_->InstanceCount(), 1u);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetOrderId(ord 42)", "AsyncSaleTransaction", "GetSerialPort"}))
        << Journal().Joined();
    EXPECT_TRUE(saleAnsweredBeforeNextStep_);
    const std::string out = out_.str();
    EXPECT_EQ(out.substr(0, out.find("ProcessingCode")), "true\nEvent: SaleResultEvent (16)\n");
    EXPECT_NE(out.find("OrderId: ord 42\n"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 5), "COM1\n");
}

// Runs the steps as one script, then repeats them one at a time through RunCall on the same
// adapter and compares the output line by line. The two ways of running a step cannot drift apart
// in their JSON without failing here.
TEST_F(ScriptTest, JsonLinesAreWhatCallJsonPrintsForEachStep) {
    const std::vector<std::vector<std::string>> steps = {
        {"SetOrderId", "o-1"}, {"AsyncSaleTransaction"}, {"SyncLastTransactions", "1", "0"}, {"GetSerialPort"}};
    ScriptOptions options;
    options.json = true;
    ASSERT_EQ(Run("SetOrderId o-1\nAsyncSaleTransaction\nSyncLastTransactions 1 0\nGetSerialPort\n", options), 0)
        << err_.str();
    const auto lines = Lines(out_.str());
    // One line per step, even for the sale, whose result comes as an event. The check is fatal
    // because the loop below indexes lines by step.
    ASSERT_EQ(lines.size(), steps.size()) << out_.str();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Emptied before each call, so that out_ holds this step's output alone when it is
        // compared.
        out_.str("");
        pcpos::cli::CallOptions call;
        call.member = steps[i][0];
        call.args.assign(steps[i].begin() + 1, steps[i].end());
        call.json = true;
        EXPECT_EQ(pcpos::cli::RunCall(Adapter(), call, Io(), interrupts_), 0) << err_.str();
        EXPECT_EQ(lines[i] + "\n", out_.str());
        EXPECT_TRUE(nlohmann::json::accept(lines[i])) << lines[i];
    }
}

// SetSaleId answers false (1), NewPcPos is refused (3), GetSerialPort works.
struct OutcomeCase {
    const char* name;
    const char* script;
    bool keepGoing;
    // With keepGoing this is the highest status among the steps, otherwise that of the step that
    // ended the script.
    int status;
    std::vector<std::string> calls;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure,
// where it would otherwise dump the struct's bytes.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class Outcome : public ScriptTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(Outcome, TheFirstFailureEndsTheScriptUnlessKeepGoingThenTheHighestStatus) {
    ScriptOptions options;
    options.keepGoing = GetParam().keepGoing;
    EXPECT_EQ(Run(GetParam().script, options), GetParam().status) << err_.str();
    EXPECT_EQ(Calls(), GetParam().calls) << Journal().Joined();
}

const OutcomeCase kOutcomes[] = {
    {"AllWork", "GetSerialPort\nGetSerialPort\n", false, 0, {"GetSerialPort", "GetSerialPort"}},
    {"FalseEnds", "GetSerialPort\nSetSaleId s\nGetSerialPort\n", false, 1, {"GetSerialPort", "SetSaleId(s)"}},
    {"RefusalEnds", "NewPcPos\nSetSaleId s\n", false, 3, {"NewPcPos"}},
    {"KeepGoingHighestFirst",
     "NewPcPos\nSetSaleId s\nGetSerialPort\n",
     true,
     3,
     {"NewPcPos", "SetSaleId(s)", "GetSerialPort"}},
    {"KeepGoingHighestLast",
     "SetSaleId s\nGetSerialPort\nNewPcPos\n",
     true,
     3,
     {"SetSaleId(s)", "GetSerialPort", "NewPcPos"}},
    {"KeepGoingAllWork", "GetSerialPort\n", true, 0, {"GetSerialPort"}},
};
// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Script, Outcome, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptTest, ASecondCtrlCEndsTheScriptEvenWithKeepGoing) {
    // Nobody answers the payment; the operator presses twice.
    presses_["AsyncBillPaymentTransaction"] = 2;
    ScriptOptions options;
    options.keepGoing = true;
    EXPECT_EQ(Run("AsyncBillPaymentTransaction\nGetSerialPort\n", options), pcpos::cli::kInterrupted);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"AsyncBillPaymentTransaction", "AbortOperation"}))
        << Journal().Joined();
}

TEST_F(ScriptTest, ScriptErrorsAreAllReportedWithTheirLineBeforeAnythingIsCalled) {
    ScriptOptions options;
    options.connection = pcpos::cli::Connection{"127.0.0.1", "8888", std::nullopt};
    const int status =
        Run("GetSerialPort\n"
            "SyncEverything\n"
            "SetBillInfo only-one\n"
            "# fine\n"
            "SetOrderId o-1 --verbose\n"
            "SetOrderId \"o-1\n"
            "GetSerialPort --set PcPosDllVersion=1\n"
            "wait 99\n"
            "GetSerialPort --timeout 0\n"
            "SetOrderId --set\n"
            "SetOrderId trailing\\\n",
            options);
    EXPECT_EQ(status, pcpos::cli::kUsage);
    EXPECT_EQ(err_.str(),
              "flow.txt:2: Unknown member 'SyncEverything'; `pcpos-cli members` lists them.\n"
              "flow.txt:3: SetBillInfo takes 2 arguments (billId: text, payId: text), 1 given.\n"
              "flow.txt:5: unknown option '--verbose' (put -- before an argument that starts with -).\n"
              "flow.txt:6: a double quote is not closed.\n"
              "flow.txt:7: --set PcPosDllVersion: the property can only be read.\n"
              "flow.txt:8: wait: '99' is none of the events 16-22.\n"
              "flow.txt:9: --timeout: '0' is not a number of seconds from 1 to 86400.\n"
              "flow.txt:10: --set needs a value.\n"
              "flow.txt:11: a backslash ends the line; write \\\\ for one.\n"
              "Nothing was run.\n");
    EXPECT_EQ(out_.str(), "");
    // Not even activated: the settings were not pushed either.
    EXPECT_EQ(component_->FactoryCalls(), 0);
}

// A line that is not UTF-8 is an error of the script like any other, found
// with the rest before anything runs; comments are lines too.
TEST_F(ScriptTest, LinesThatAreNotUtf8AreErrorsWithTheirLineAndByte) {
    const int status =
        Run("GetSerialPort\n"
            "SetOrderId \xC0\xB1\n"
            "# caf\xE9\n"
            "SetOrderId o-1\xC3\r\n"
            "SetSaleId \"a\xED\xA0\x80\"\n"
            "wait \xF4\x90\x80\x80\n"
            "SetOrderId \xC3"
            "1\n"
            "SetOrderId ok\r\n");
    EXPECT_EQ(status, pcpos::cli::kUsage);
    EXPECT_EQ(err_.str(),
              "flow.txt:2: not valid UTF-8 (byte 11).\n"
              "flow.txt:3: not valid UTF-8 (byte 5).\n"
              "flow.txt:4: not valid UTF-8 (byte 14).\n"
              "flow.txt:5: not valid UTF-8 (byte 12).\n"
              "flow.txt:6: not valid UTF-8 (byte 5).\n"
              "flow.txt:7: not valid UTF-8 (byte 11).\n"
              "Nothing was run.\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(component_->FactoryCalls(), 0);
}

TEST_F(ScriptTest, AShellSaysALineIsNotUtf8AndRunsTheNext) {
    const int status = Shell(
        "SetOrderId \xC3"
        "1\n"
        "GetSerialPort\n");
    EXPECT_EQ(status, 0) << err_.str();
    EXPECT_EQ(err_.str(), "not valid UTF-8 (byte 11).\n");
    EXPECT_EQ(Journal().Count("GetSerialPort"), 1);
    for (const std::string& call : Calls()) EXPECT_EQ(call.rfind("SetOrderId", 0), std::string::npos) << call;
}

// How a line's words reach the component.
struct QuotingCase {
    const char* name;
    const char* line;
    std::vector<std::string> calls;
};

void PrintTo(const QuotingCase& c, std::ostream* os) { *os << c.name; }

class Quoting : public ScriptTest, public ::testing::WithParamInterface<QuotingCase> {};

TEST_P(Quoting, SplitsALineAsDocumented) {
    EXPECT_EQ(Run(GetParam().line), 0) << err_.str();
    EXPECT_EQ(Calls(), GetParam().calls) << Journal().Joined();
}

const QuotingCase kQuoting[] = {
    {"Spaces", "  SetBillInfo\t b-1   p-2  ", {"SetBillInfo(b-1,p-2)"}},
    {"QuotesKeepSpaces", "SetBillInfo \"b 1\" \"\"", {"SetBillInfo(b 1,)"}},
    {"QuotesInsideAWord", "SetBillInfo a\"b c\"d e", {"SetBillInfo(ab cd,e)"}},
    {"BackslashEscapes", R"(SetBillInfo "say \"hi\"" back\\slash\ x)", {"SetBillInfo(say \"hi\",back\\slash x)"}},
    {"HashInsideALine", "SetBillInfo #1 b#2", {"SetBillInfo(#1,b#2)"}},
    {"DashDashEndsOptions", "SetMultiMerchantsData -- m:1 -2", {"SetMultiMerchantsData(m:1,-2)"}},
    {"SetBeforeTheCall",
     "SetBillInfo b p --set \"SerialNo=S N\" --set=Amount=5",
     {"byname:SerialNo=S N", "byname:Amount=5", "SetBillInfo(b,p)"}},
    {"Unicode", "SetOrderId \"سفارش ۱\"", {"SetOrderId(سفارش ۱)"}},
    {"CarriageReturn", "SetOrderId o-1\r\n", {"SetOrderId(o-1)"}},
};
INSTANTIATE_TEST_SUITE_P(Script, Quoting, ::testing::ValuesIn(kQuoting),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptTest, SettingsArePushedOnceBeforeTheFirstStep) {
    ScriptOptions options;
    options.connection = pcpos::cli::Connection{"127.0.0.1", "8888", std::nullopt};
    options.amount = "1200";
    ASSERT_EQ(Run("GetSerialPort\nGetSerialPort\n", options), 0) << err_.str();
    const auto calls = Calls();
    // Fatal, since the iterators below step back two entries from the end.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(Journal().Count("byname:Ip=127.0.0.1"), 1) << Journal().Joined();
    EXPECT_EQ(Journal().Count("byname:Amount=1200"), 1) << Journal().Joined();
    // With the two steps as the last two entries, nothing was pushed again between them.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
              (std::vector<std::string>{"GetSerialPort", "GetSerialPort"}));
    EXPECT_LT(Journal().Find("byname:Amount=1200"), Journal().Find("GetSerialPort"));
}

TEST_F(ScriptTest, WaitPrintsTheNextEventOrTheOneNamed) {
    // StartGettingCardInfo raises a log result, then a discovery text.
    struct Row {
        const char* wait;
        const char* first;
    };
    // A bare wait takes the log result, which comes first. The other two rows name the second
    // event, by number and by name in lower case, and the log result must be passed over without
    // being printed.
    for (const Row& row : {Row{"wait", "Event: LogResultEvent (21)"}, Row{"wait 20", "Event: PosDiscoveryEvent (20)"},
                           Row{"wait posdiscoveryevent --timeout 5", "Event: PosDiscoveryEvent (20)"}}) {
        // An event left over from the row before goes nowhere.
        ole::Apartment::Current()->RunPending();
        out_.str("");
        // The pending events were run before this because they refer to the old fake, which must
        // still be there when they fire.
        pcPos_.reset();
        EXPECT_EQ(Run(std::string("StartGettingCardInfo\n") + row.wait + "\n"), 0) << row.wait << err_.str();
        EXPECT_EQ(Lines(out_.str()).at(0), row.first) << row.wait;
    }
    ole::Apartment::Current()->RunPending();
    out_.str("");
    pcPos_.reset();
    ScriptOptions options;
    options.json = true;
    EXPECT_EQ(Run("StartGettingCardInfo\nwait 20\n", options), 0);
    // In JSON a step without a result still prints its member. In the text form above, the event
    // is the first line, so such a step prints nothing there.
    EXPECT_EQ(out_.str(),
              "{\"member\":\"StartGettingCardInfo\"}\n"
              R"({"member":"wait","event":"PosDiscoveryEvent","dispid":20,"result":"card read"})"
              "\n");
}

// --- the program: a script from a file or from standard input --------------

class ScriptFromMain : public ScriptTest {
protected:
    int Main(std::vector<std::string> args) {
        // Main expects the program's name as the first argument, as in argv.
        args.insert(args.begin(), "pcpos-cli");
        return pcpos::cli::Main(args, Io(), interrupts_);
    }
};

TEST_F(ScriptFromMain, StandardInputIsReadForDashOrNoFile) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run", "-"}, std::vector<std::string>{"run"}}) {
        out_.str("");
        std::istringstream in("SetOrderId o-1\nGetSerialPort\n");
        // cin reads from the local stream while Main runs. The old buffer goes back before any
        // check, because the local one is destroyed at the end of the pass and cin would be left
        // pointing at it.
        auto* previous = std::cin.rdbuf(in.rdbuf());
        const int status = Main(args);
        std::cin.rdbuf(previous);
        EXPECT_EQ(status, 0) << err_.str();
        EXPECT_EQ(out_.str(), "true\nCOM1\n");
    }
}

TEST_F(ScriptFromMain, AFileWithAPersianNameIsRead) {
    const std::string name = "اسکریپت-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt";
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / std::filesystem::path(std::u8string(name.begin(), name.end()));
    std::ofstream(path) << "GetSerialPort\nSyncEverything\n";
    const std::u8string full = path.u8string();
    const std::string utf8(full.begin(), full.end());
    EXPECT_EQ(Main({"run", utf8}), pcpos::cli::kUsage);
    EXPECT_EQ(err_.str(), utf8 +
                              ":2: Unknown member 'SyncEverything'; `pcpos-cli members` lists them.\n"
                              "Nothing was run.\n");
    std::filesystem::remove(path);
    err_.str("");
    EXPECT_EQ(Main({"run", utf8}), pcpos::cli::kUsage);
    EXPECT_EQ(err_.str(), "pcpos-cli run: the script '" + utf8 + "' cannot be read: No such file or directory.\n");
    EXPECT_EQ(component_->FactoryCalls(), 0);
}

// --- shell ----------------------------------------------------------------

TEST_F(ScriptTest, AShellSessionShowsEventsAsTheyComeSaysWhatIsWrongAndLeavesAtExit) {
    const int status = Shell(
        "StartGettingCardInfo\n"
        "SyncEverything\n"
        "\n"
        "# a comment\n"
        "SetOrderId \"o 1\"\n"
        "AsyncSaleTransaction\n"
        "  exit  \n"
        "GetSerialPort\n");
    EXPECT_EQ(status, 0) << err_.str();
    EXPECT_EQ(component_->InstanceCount(), 1u);
    EXPECT_EQ(err_.str(), "Unknown member 'SyncEverything'; `pcpos-cli members` lists them.\n");
    const std::string out = out_.str();
    // Raised with no step waiting, and shown before the next line was read.
    EXPECT_EQ(out.substr(0, out.find("OrderId")),
              "Event: LogResultEvent (21)\nLogs: (none)\nStatusCode: 0\nStatusText: OK\n"
              "Event: PosDiscoveryEvent (20)\ncard read\n"
              "true\n"
              "Event: SaleResultEvent (16)\nProcessingCode: 000000\nTransactionNo: 000042\n"
              "TransactionTime: 12:00:01\nTerminalId: 98760001\nMerchantId: 110000123456\nOptionalField: opt\n"
              "CardNo: 603799******4242\nTransactionDate: 1403/09/24\nRrn: 100000000042\nResponseCode: 00\n"
              "ResponseMsg: پاسخ\nPcPosStatusCode: 0\nPcPosStatus: status text\n");
    EXPECT_NE(out_.str().find("OrderId: o 1\n"), std::string::npos);
    EXPECT_EQ(Journal().Count("GetSerialPort"), 0) << "read after exit";
}

TEST_F(ScriptTest, AShellEndsAtTheEndOfInputWithItsLastStatus) {
    struct Row {
        const char* session;
        int status;
    };
    // The last line decides, not the highest status: NewPcPos is refused, yet the GetSerialPort
    // after it brings the session back to 0. A last line without a newline is run as well.
    for (const Row& row : {Row{"", 0}, Row{"GetSerialPort", 0}, Row{"GetSerialPort\nSetSaleId s\n", 1},
                           Row{"NewPcPos\nGetSerialPort\n", 0}, Row{"GetSerialPort\nNope\n", 64}}) {
        pcPos_.reset();
        EXPECT_EQ(Shell(row.session), row.status) << row.session << err_.str();
    }
}

// --- discovery --------------------------------------------------------------

struct DiscoveryCase {
    const char* name;
    std::vector<const char16_t*> answers;
    int status;
};

void PrintTo(const DiscoveryCase& c, std::ostream* os) { *os << c.name; }

class Discovery : public ScriptTest, public ::testing::WithParamInterface<DiscoveryCase> {
protected:
    int Search(bool json) {
        std::vector<Event> events;
        for (const char16_t* a : GetParam().answers)
            events.push_back({pcpos::DISPID_PosDiscoveryEvent, {Variant::Str(a)}});
        AnswerWithEvents("PcPosSearchPos(8888,5)", events);
        pcpos::cli::CallOptions call;
        call.member = "PcPosSearchPos";
        call.args = {"8888", "5"};
        call.json = json;
        call.wait.limit = 1s;
        call.wait.given = true;
        return pcpos::cli::RunCall(Adapter(), call, Io(), interrupts_);
    }
};

// In the Several case all three answers must appear, so the first one does not end the search.
// With none, the output stays empty, the reason goes to stderr and the status is 1.
TEST_P(Discovery, PrintsEveryAnswerAndSucceedsWhenOneCame) {
    EXPECT_EQ(Search(false), GetParam().status);
    std::string want;
    for (const char16_t* a : GetParam().answers) want += "Event: PosDiscoveryEvent (20)\n" + rtl::ToUtf8(a) + "\n";
    EXPECT_EQ(out_.str(), want);
    EXPECT_EQ(err_.str(), GetParam().answers.empty() ? "No terminal answered within 1 s.\n" : "");
}

TEST_P(Discovery, PrintsOneJsonLinePerAnswer) {
    EXPECT_EQ(Search(true), GetParam().status);
    const auto lines = Lines(out_.str());
    ASSERT_EQ(lines.size(), GetParam().answers.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(nlohmann::json::parse(lines[i]), nlohmann::json({{"member", "PcPosSearchPos"},
                                                                   {"event", "PosDiscoveryEvent"},
                                                                   {"dispid", 20},
                                                                   {"result", rtl::ToUtf8(GetParam().answers[i])}}));
}

const DiscoveryCase kDiscoveries[] = {
    {"None", {}, 1},
    {"One", {u"127.0.0.1:8888"}, 0},
    {"Several", {u"127.0.0.1:8888", u"127.0.0.2:8888", u"پایانه ۳"}, 0},
};
INSTANTIATE_TEST_SUITE_P(Cli, Discovery, ::testing::ValuesIn(kDiscoveries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptTest, CtrlCEndsADiscoveryWindowWithTheAnswersSoFar) {
    AnswerWithEvents("PcPosSearchPos(8888,5)", {{pcpos::DISPID_PosDiscoveryEvent, {Variant::Str(u"a")}}});
    // The press is queued behind the answer, so "a" is printed first and then counted in the
    // message as 1 answer.
    presses_["PcPosSearchPos(8888,5)"] = 1;
    ScriptOptions options;
    options.wait.limit = 600s;  // never reached: the press ends the window
    options.wait.given = true;
    EXPECT_EQ(Run("PcPosSearchPos 8888 5\nGetSerialPort\n", options), pcpos::cli::kInterrupted);
    EXPECT_EQ(out_.str(), "Event: PosDiscoveryEvent (20)\na\n");
    EXPECT_EQ(err_.str(), "Interrupted; 1 answer before the end of the 600 s.\n");
    EXPECT_EQ(Journal().Count("GetSerialPort"), 0);
}

TEST_F(ScriptTest, ADiscoveryLineInAScriptCollectsForTheScriptsTimeout) {
    AnswerWithEvents("PcPosSearchPos(8888,5)", {{pcpos::DISPID_PosDiscoveryEvent, {Variant::Str(u"a")}},
                                                {pcpos::DISPID_PosDiscoveryEvent, {Variant::Str(u"b")}}});
    // The limit comes from the line's own --timeout. COM1 after both answers shows that the next
    // step waited for the search to end.
    EXPECT_EQ(Run("PcPosSearchPos 8888 5 --timeout 1\nGetSerialPort\n"), 0) << err_.str();
    EXPECT_EQ(out_.str(), "Event: PosDiscoveryEvent (20)\na\nEvent: PosDiscoveryEvent (20)\nb\nCOM1\n");
}

}  // namespace
}  // namespace cli_test
