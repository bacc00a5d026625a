// `test` against the scripted component: what each expectation accepts and
// refuses, a case per fresh instance, a failing case followed by a passing
// one, --abort-after, plans checked whole before anything is activated, and
// the report's escaping.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "CliFixture.h"
#include "Junit.h"
#include "Plan.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace cli_test {
namespace {

using ole::Variant;
using pcpos::cli::PlanOptions;
using pcpos::cli::PlanText;

class PlanTest : public CliTest {
protected:
    // A sale answers with SaleResult(0, "00") and the order id the instance
    // was given; an abort answers a held sale (amount 3000) with code 17; a
    // log listing gives two entries at the array's own indices 1 and 2.
    void SetUp() override {
        CliTest::SetUp();
        component_->OnCreate([this](FakePcPos& fake) {
            fake.OnCall([this, &fake](const std::string& entry) {
                if (entry.rfind("SetOrderId(", 0) == 0) orderId_[&fake] = entry.substr(11, entry.size() - 12);
                if (entry.rfind("byname:Amount=", 0) == 0) amount_[&fake] = entry.substr(14);
                if (entry == "AsyncSaleTransaction" && amount_[&fake] != "3000") {
                    auto result = SaleResult(0, amount_[&fake] == "1051" ? u"51" : u"00");
                    result->Set(TxField::OrderId, rtl::FromUtf8(orderId_[&fake]));
                    Post(fake, pcpos::DISPID_SaleResultEvent, {Variant::Dispatch(result.Get())});
                }
                if (entry == "AbortOperation") {
                    auto result = SaleResult(-3, u"17");
                    Post(fake, pcpos::DISPID_SaleResultEvent, {Variant::Dispatch(result.Get())});
                }
                if (entry == "AsyncLastTransactions(10,1)") {
                    auto logs = FakeLogResult::Make();
                    logs->SetLogs({LogEntry(u"12345", u"000002", u"00"), LogEntry(u"1051", u"000001", u"51")}, 1)
                        .SetStatusCode(0)
                        .SetStatusText(u"OK");
                    Post(fake, pcpos::DISPID_LogResultEvent, {Variant::Dispatch(logs.Get())});
                }
            });
        });
    }
    static void Post(FakePcPos& fake, ole::DISPID id, std::vector<Variant> args) {
        ole::Apartment::Current()->Post([&fake, id, args] { fake.FireEvent(id, args); });
    }

    // Checks and runs `plan`; the status of the check (kUsage) or the run.
    int Test(const std::string& plan, PlanOptions options = {}) {
        const auto checked = pcpos::cli::CheckPlans({PlanText{"plan.txt", plan}}, options, err_);
        if (!checked) return pcpos::cli::kUsage;
        return pcpos::cli::RunPlans(
            *checked, options,
            [] { return std::unique_ptr<pcpos::TPcPosActivexControl>(pcpos::TPcPosActivexControl::Create(nullptr)); },
            Io(), interrupts_);
    }
    // The case's line of the output: "ok 1 - ..." or "not ok 1 - ...".
    std::string CaseLine() {
        std::istringstream lines(out_.str());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("ok ", 0) == 0 || line.rfind("not ok ", 0) == 0) return line;
        return "";
    }

    std::map<FakePcPos*, std::string> orderId_, amount_;
};

// --- expectations -------------------------------------------------------------

struct ExpectCase {
    const char* name;
    const char* step;
    const char* expect;
    const char* failure;  // nullptr: the case passes
};

class Expectations : public PlanTest, public ::testing::WithParamInterface<ExpectCase> {};

TEST_P(Expectations, PassOrFailWithWhatWasExpectedAndWhatCame) {
    const ExpectCase& c = GetParam();
    const int status = Test(std::string("case one\n") + c.step + "\n" + c.expect + "\n");
    if (!c.failure) {
        EXPECT_EQ(status, 0) << out_.str() << err_.str();
        EXPECT_EQ(CaseLine(), "ok 1 - one") << out_.str();
    } else {
        EXPECT_EQ(status, pcpos::cli::kDeclined) << out_.str() << err_.str();
        EXPECT_EQ(CaseLine(), std::string("not ok 1 - one: ") + c.failure) << out_.str();
    }
}

constexpr const char* kSale = "AsyncSaleTransaction";
constexpr const char* kLogs = "AsyncLastTransactions 10 1";

// The sale answers TransactionNo 000042, ResponseCode 00, ResponseMsg
// "پاسخ", PcPosStatusCode 0, CardNo 603799******4242.
const ExpectCase kExpectCases[] = {
    {"equal_default_operator", kSale, "expect ResponseCode 00", nullptr},
    {"equal", kSale, "expect ResponseCode = 00", nullptr},
    {"equal_fails", kSale, "expect ResponseCode = 17", "expected ResponseCode = 17, got 00"},
    {"name_in_any_case", kSale, "expect rEsPoNsEcOdE = 00", nullptr},
    {"not_equal", kSale, "expect ResponseCode != 17", nullptr},
    {"not_equal_fails", kSale, "expect ResponseCode != 00", "expected ResponseCode != 00, got 00"},
    {"equal_is_text_not_number", kSale, "expect TransactionNo = 42", "expected TransactionNo = 42, got 000042"},
    {"less", kSale, "expect TransactionNo < 43", nullptr},
    {"less_fails_on_equal", kSale, "expect TransactionNo < 42", "expected TransactionNo < 42, got 000042"},
    {"less_equal", kSale, "expect TransactionNo <= 42", nullptr},
    {"less_equal_fails", kSale, "expect TransactionNo <= 41.5", "expected TransactionNo <= 41.5, got 000042"},
    {"greater", kSale, "expect TransactionNo > 41", nullptr},
    {"greater_fails_on_equal", kSale, "expect TransactionNo > 42", "expected TransactionNo > 42, got 000042"},
    {"greater_equal", kSale, "expect TransactionNo >= 42", nullptr},
    {"greater_equal_fails", kSale, "expect TransactionNo >= 43", "expected TransactionNo >= 43, got 000042"},
    {"negative_number", kSale, "expect PcPosStatusCode > -1", nullptr},
    {"number_against_text", kSale, "expect CardNo > 5",
     "expected CardNo > 5, got 603799******4242, which is no number"},
    {"matches", kSale, "expect CardNo ~ \"^603799\\\\*+4242$\"", nullptr},
    {"matches_persian", kSale, "expect ResponseMsg ~ ^پا", nullptr},
    {"matches_anywhere", kSale, "expect ResponseMsg ~ اس", nullptr},
    {"matches_fails", kSale, "expect ResponseMsg ~ ^x", "expected ResponseMsg ~ ^x, got پاسخ"},
    {"empty_value", kSale, "expect Rrn != \"\"", nullptr},
    {"status", kSale, "expect status = 0", nullptr},
    {"status_compared_as_number", kSale, "expect status < 1", nullptr},
    {"status_fails", kSale, "expect status > 0", "expected status > 0, got 0"},
    {"event_by_name", kSale, "expect event = SaleResultEvent", nullptr},
    {"event_by_name_any_case", kSale, "expect event = saleresultevent", nullptr},
    {"event_by_dispid", kSale, "expect event = 16", nullptr},
    {"event_not_equal_fails", kSale, "expect event != 16", "expected event != 16, got SaleResultEvent (16)"},
    {"event_other_fails", kSale, "expect event = LogResultEvent",
     "expected event = LogResultEvent, got SaleResultEvent (16)"},
    {"no_event_for_a_sync_call", "GetSerialPort", "expect event = none", nullptr},
    {"no_such_field", kSale, "expect Nothing = 1", "expected Nothing = 1, got no field Nothing"},
    {"no_result", "SetBillInfo 1 2", "expect ResponseCode = 00", "expected ResponseCode = 00, got no result"},
    {"log_count", kLogs, "expect Logs.Count = 2", nullptr},
    {"log_count_compared", kLogs, "expect logs.count >= 3", "expected logs.count >= 3, got 2"},
    {"log_entry_by_its_own_index", kLogs, "expect Logs[1].Amount = 12345", nullptr},
    {"log_entry_second", kLogs, "expect Logs[2].ResponseCode = 51", nullptr},
    {"log_entry_missing", kLogs, "expect Logs[3].Amount = 1",
     "expected Logs[3].Amount = 1, got no entry Logs[3] (2 entries)"},
    {"log_entry_field_missing", kLogs, "expect Logs[1].Colour = red",
     "expected Logs[1].Colour = red, got no field Logs[1].Colour"},
    {"list_itself", kLogs, "expect Logs = 2", "expected Logs = 2, got a list (name one of its fields, or Count)"},
    {"log_status", kLogs, "expect StatusText = OK", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, Expectations, ::testing::ValuesIn(kExpectCases),
                         [](const ::testing::TestParamInfo<ExpectCase>& info) { return std::string(info.param.name); });

// --- cases ----------------------------------------------------------------------

TEST_F(PlanTest, AFailingCaseShowsItsStepAndTheNextCaseRunsAfreshAndPasses) {
    const int status = Test(
        "# two cases\n"
        "case order id kept\n"
        "SetOrderId \"ord-1\"\n"
        "AsyncSaleTransaction\n"
        "expect OrderId = ord-1\n"
        "expect ResponseCode = 17\n"
        "expect ResponseCode = 99\n"
        "\n"
        "case nothing leaks from the case before\n"
        "AsyncSaleTransaction\n"
        "expect OrderId = \"\"\n"
        "expect ResponseCode = 00\n");
    EXPECT_EQ(status, pcpos::cli::kDeclined) << err_.str();
    const std::string out = out_.str();
    // The first failing line ends its case; the line after it is not checked.
    EXPECT_NE(out.find("# plan.txt\n"
                       "not ok 1 - order id kept: expected ResponseCode = 17, got 00\n"
                       "    plan.txt:6\n"
                       "    plan.txt:4: AsyncSaleTransaction\n"
                       "      Event: SaleResultEvent (16)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("= 99"), std::string::npos) << out;
    EXPECT_NE(out.find("\nok 2 - nothing leaks from the case before\n# plan.txt: 2 cases, 1 passed, 1 failed, "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.substr(out.size() - 19), "1 passed, 1 failed\n") << out;
    EXPECT_EQ(component_->InstanceCount(), 2u);
}

TEST_F(PlanTest, EveryCaseHasTheCommandLinesSettingsPushedOnItsOwnInstance) {
    PlanOptions options;
    options.connection = pcpos::cli::Connection{"127.0.0.1", "8888", std::nullopt};
    options.amount = "777";
    const int status = Test(
        "case a\n"
        "SetOrderId x\n"
        "case b\n"
        "SetOrderId y\n",
        options);
    EXPECT_EQ(status, 0) << out_.str() << err_.str();
    EXPECT_EQ(component_->InstanceCount(), 2u);
    // Each instance saw the settings before its step.
    EXPECT_EQ(Journal().Count("byname:Amount=777"), 2) << Journal().Joined();
    const int first = Journal().Find("SetOrderId(x)");
    EXPECT_LT(Journal().Find("byname:Amount=777"), first) << Journal().Joined();
    EXPECT_LT(Journal().Find("byname:Amount=777", first), Journal().Find("SetOrderId(y)")) << Journal().Joined();
}

TEST_F(PlanTest, AStepThatFailsEndsItsCaseUnlessTheNextLineExpectsItsStatus) {
    const int status = Test(
        "case declined, expected\n"
        "AsyncSaleTransaction --set Amount=1051\n"
        "expect status = 1\n"
        "expect ResponseCode = 51\n"
        "case declined, not expected\n"
        "AsyncSaleTransaction --set Amount=1051\n"
        "expect ResponseCode = 51\n");
    EXPECT_EQ(status, pcpos::cli::kDeclined);
    const std::string out = out_.str();
    EXPECT_NE(out.find("ok 1 - declined, expected\n"), std::string::npos) << out;
    EXPECT_NE(out.find("not ok 2 - declined, not expected: AsyncSaleTransaction ended with status 1\n    plan.txt:6\n"),
              std::string::npos)
        << out;
}

TEST_F(PlanTest, AStepsSetIsWrittenBackAfterTheStep) {
    PlanOptions options;
    options.connection = pcpos::cli::Connection{"127.0.0.1", "8888", std::nullopt};
    options.amount = "777";
    const int status = Test(
        "case a decline, then the case's own amount again\n"
        "AsyncSaleTransaction --set Amount=1051\n"
        "expect status = 1\n"
        "AsyncSaleTransaction\n"
        "expect status = 0\n",
        options);
    EXPECT_EQ(status, 0) << out_.str() << err_.str();
    const int first = Journal().Find("AsyncSaleTransaction");
    const int second = Journal().Find("AsyncSaleTransaction", first + 1);
    ASSERT_GT(second, first) << Journal().Joined();
    EXPECT_LT(Journal().Find("byname:Amount=1051"), first) << Journal().Joined();
    const int restored = Journal().Find("byname:Amount=777", first);
    EXPECT_GT(restored, first) << Journal().Joined();
    EXPECT_LT(restored, second) << Journal().Joined();
}

TEST_F(PlanTest, AbortAfterAbortsTheOperationItStartedAndTakesItsAnswer) {
    PlanOptions options;
    options.json = true;
    // Well before the wait's own limit, which would abort as well.
    options.wait.limit = std::chrono::seconds(20);
    const int status = Test(
        "case held sale aborted\n"
        "AsyncSaleTransaction --set Amount=3000 --abort-after 0.05\n"
        "expect status = 2\n"
        "expect ResponseCode = 17\n",
        options);
    EXPECT_EQ(status, 0) << out_.str() << err_.str();
    const auto j = nlohmann::json::parse(out_.str());
    const std::string output = j["output"];
    EXPECT_NE(output.find("Aborting the AsyncSaleTransaction as planned; waiting for its result.\n"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("No result within"), std::string::npos) << output;
    const int sale = Journal().Find("AsyncSaleTransaction");
    ASSERT_GE(sale, 0) << Journal().Joined();
    EXPECT_EQ(Journal().Count("AbortOperation"), 1) << Journal().Joined();
    EXPECT_GT(Journal().Find("AbortOperation"), sale) << Journal().Joined();
}

TEST_F(PlanTest, JsonGivesOneObjectPerCase) {
    PlanOptions options;
    options.json = true;
    const int status = Test(
        "case good\n"
        "AsyncSaleTransaction\n"
        "case bad\n"
        "AsyncSaleTransaction\n"
        "expect ResponseCode = 17\n",
        options);
    EXPECT_EQ(status, pcpos::cli::kDeclined);
    std::istringstream lines(out_.str());
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 2u) << out_.str();
    EXPECT_EQ(objects[0]["name"], "good");
    EXPECT_EQ(objects[0]["ok"], true);
    EXPECT_FALSE(objects[0].contains("failure"));
    EXPECT_EQ(objects[1]["case"], 2);
    EXPECT_EQ(objects[1]["ok"], false);
    EXPECT_EQ(objects[1]["failure"], "expected ResponseCode = 17, got 00");
    EXPECT_EQ(objects[1]["line"], 5);
    EXPECT_NE(objects[1]["output"].get<std::string>().find("ResponseCode: 00"), std::string::npos);
    EXPECT_EQ(err_.str(), "1 passed, 1 failed\n");
}

// --- checked first --------------------------------------------------------------

TEST_F(PlanTest, PlanErrorsAreAllSaidWithTheirLineAndNothingIsActivated) {
    const std::string plan =
        "SetOrderId early\n"
        "case first\n"
        "expect status = 0\n"
        "SyncEverything\n"
        "GetSerialPort\n"
        "expect ResponseCode\n"
        "expect ResponseCode === 1\n"
        "expect ResponseCode ~ \"([\"\n"
        "expect Amount < ten\n"
        "expect event = 99\n"
        "expect event < 16\n"
        "expect Logs[x].Amount = 1\n"
        "SyncSaleTransaction --abort-after 1\n"
        "AsyncSaleTransaction --abort-after 0\n"
        "case\n"
        "case empty\n";
    const auto path = std::filesystem::path(::testing::TempDir()) / "plan-errors.txt";
    std::ofstream(path) << plan;
    bool provided = false;
    const int status = pcpos::cli::Main({"pcpos-cli", "test", path.string(), "--junit", (path.string() + ".xml")}, Io(),
                                        interrupts_, {[&](bool) { provided = true; }, {}});
    EXPECT_EQ(status, pcpos::cli::kUsage);
    const std::string p = path.string();
    const std::vector<std::string> expected = {
        ":1: a step before the first case; every step belongs to a case (case NAME).",
        ":3: expect checks the step before it, and this case has none yet.",
        ":4: Unknown member 'SyncEverything'; `pcpos-cli members` lists them.",
        ":6: expect takes WHAT [OP] VALUE (WHAT: status, event or a result field; OP: = != < <= > >= ~).",
        ":7: expect: '===' is none of the operators = != < <= > >= ~.",
        ":8: expect: '([' is not a regular expression (",  // then the regex library's own words
        ":9: expect: < compares numbers; 'ten' is none.",
        ":10: expect event: '99' is none of the events 16-22 (or none).",
        ":11: expect event takes = or != only.",
        ":12: expect: 'Logs[x].Amount' is not status, event or a field (Name, Name.Count, Name[1].Name).",
        ":13: --abort-after is for an Async... operation, which can be aborted.",
        ":14: --abort-after: '0' is not a number of seconds above 0, up to 86400.",
        ":15: case needs a name: case NAME.",
        ":16: case 'empty' has no step.",
    };
    std::vector<std::string> lines;
    std::istringstream said(err_.str());
    for (std::string line; std::getline(said, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), expected.size() + 1) << err_.str();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i].rfind(p + expected[i], 0), 0u) << lines[i];
    EXPECT_EQ(lines.back(), "Nothing was run.");
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(provided);
    EXPECT_EQ(component_->FactoryCalls(), 0);
    // Nor was the report begun.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".xml"));
}

TEST_F(PlanTest, APlanThatCannotBeReadRunsNothingAndSaysWhy) {
    const std::string missing = (std::filesystem::path(::testing::TempDir()) / "no-such-plan.txt").string();
    const std::string dir = ::testing::TempDir();
    for (const std::string& file : {missing, dir}) {
        err_.str("");
        bool provided = false;
        EXPECT_EQ(
            pcpos::cli::Main({"pcpos-cli", "test", file}, Io(), interrupts_, {[&](bool) { provided = true; }, {}}),
            pcpos::cli::kUsage);
        EXPECT_EQ(err_.str().rfind("pcpos-cli test: the plan '" + file + "' cannot be read: ", 0), 0u) << err_.str();
        // A directory's reason is the system's own (Windows refuses to open one).
        if (file == missing) {
            EXPECT_NE(err_.str().find("No such file or directory.\n"), std::string::npos) << err_.str();
        }
        EXPECT_FALSE(provided);
    }
    EXPECT_EQ(component_->FactoryCalls(), 0);
}

TEST_F(PlanTest, AReportThatCannotBeWrittenRunsNothing) {
    PlanOptions options;
    options.junit = (std::filesystem::path(::testing::TempDir()) / "no-such-dir" / "report.xml").string();
    EXPECT_EQ(Test("case a\nGetSerialPort\n", options), pcpos::cli::kUsage);
    EXPECT_NE(err_.str().find("cannot be written: No such file or directory.\nNothing was run.\n"), std::string::npos)
        << err_.str();
    EXPECT_EQ(component_->FactoryCalls(), 0);
}

// --- the report -----------------------------------------------------------------

TEST(JunitText, WhatXmlCannotCarryIsWrittenVisibly) {
    struct Row {
        std::string in, text, attribute;
    };
    const Row rows[] = {
        {"plain", "plain", "plain"},
        {"فروش تأیید شد", "فروش تأیید شد", "فروش تأیید شد"},
        {"a<b>&\"c'", "a&lt;b&gt;&amp;\"c'", "a&lt;b&gt;&amp;&quot;c'"},
        {"]]>", "]]&gt;", "]]&gt;"},
        {"\x01\x1b[31m\x7f", "\\u0001\\u001b[31m\x7f", "\\u0001\\u001b[31m\x7f"},
        {std::string("nul\0end", 7), "nul\\u0000end", "nul\\u0000end"},
        {"tab\tline\nreturn\r", "tab\tline\nreturn&#13;", "tab&#9;line&#10;return&#13;"},
        {"bad \xff\xc3( \xed\xa0\x80 cut\xe2\x82",
         "bad \xEF\xBF\xBD\xEF\xBF\xBD( \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD cut\xEF\xBF\xBD\xEF\xBF\xBD",
         "bad \xEF\xBF\xBD\xEF\xBF\xBD( \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD cut\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xef\xbf\xbe \xef\xbf\xbd \xf0\x9f\x92\xb3", "\\ufffe \xef\xbf\xbd \xf0\x9f\x92\xb3",
         "\\ufffe \xef\xbf\xbd \xf0\x9f\x92\xb3"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(pcpos::cli::XmlEscaped(r.in, false), r.text) << r.in;
        EXPECT_EQ(pcpos::cli::XmlEscaped(r.in, true), r.attribute) << r.in;
    }
}

TEST_F(PlanTest, TheReportHoldsEveryCaseWithItsFailureAndOutputEvenWhenCasesFail) {
    PlanOptions options;
    const auto path = std::filesystem::path(::testing::TempDir()) / "plan-report.xml";
    options.junit = path.string();
    const int status = Test(
        "case فروش \x01 passes\n"
        "SetOrderId \"سفارش\"\n"
        "AsyncSaleTransaction\n"
        "case fails <here>\n"
        "AsyncSaleTransaction\n"
        "expect ResponseMsg = \"a&b\"\n",
        options);
    EXPECT_EQ(status, pcpos::cli::kDeclined);
    std::ifstream in(path);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u) << xml;
    EXPECT_NE(xml.find("<testsuite name=\"plan.txt\" tests=\"2\" failures=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testcase name=\"فروش \\u0001 passes\" classname=\"plan.txt\" time=\""), std::string::npos)
        << xml;
    EXPECT_NE(xml.find("OrderId: سفارش\n"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testcase name=\"fails &lt;here&gt;\""), std::string::npos) << xml;
    EXPECT_NE(
        xml.find("<failure message=\"expected ResponseMsg = a&amp;b, got پاسخ\" type=\"expectation\">plan.txt:6\n"),
        std::string::npos)
        << xml;
    EXPECT_EQ(xml.find('\x01'), std::string::npos);
    std::remove(path.string().c_str());
}

}  // namespace
}  // namespace cli_test
