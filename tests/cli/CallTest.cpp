// `call` against the scripted component: every operation reaches its own
// member with its arguments converted, results are printed whole (from type
// information where the object gives it, else the fields the interface
// lists), and the exit status follows what the member gave.
#include <fstream>

#include <nlohmann/json.hpp>

#include "CliFixture.h"
#include "Members.h"
#include "support/FakeTypeInfo.h"

namespace ole = pcpos::ole;
namespace rtl = pcpos::rtl;

namespace cli_test {
namespace {

using ole::Variant;
using pcpos::cli::CallOptions;
using pcpos::cli::Connection;
using pcpos::fakes::DescribedMember;
using pcpos::fakes::Description;
using pcpos::fakes::FakeDescribed;
using pcpos::fakes::Prop;
using namespace std::chrono_literals;

// The description is shared so that a test can keep it after handing it to a record and ask it
// afterwards how often each field was read.
std::shared_ptr<Description> Describe(rtl::String type, std::vector<DescribedMember> members, bool vtable = false) {
    return std::make_shared<Description>(std::move(type), std::move(members), vtable);
}

// The double is written into a raw VARIANT by hand. Attach then takes that value over, so it is
// not cleared here.
Variant Real(double value) {
    ole::VARIANT v;
    ole::VariantInit(&v);
    v.vt = ole::VT_R8;
    v.dblVal = value;
    return Variant::Attach(v);
}

// The lower bound is a parameter because plain output labels entries by the array's own index: two
// items from 1 are shown as [1] and [2].
Variant DispatchList(const std::vector<ole::ComPtr<ole::IDispatch>>& items, ole::LONG lowerBound) {
    auto array = ole::SafeArrayPtr::Vector(ole::VT_DISPATCH, lowerBound, static_cast<ole::ULONG>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Elements are addressed by their own index, not by position: with a lower bound of 1 the
        // first item goes to index 1.
        ole::LONG index = lowerBound + static_cast<ole::LONG>(i);
        // A failed put is noted with EXPECT because the ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(ole::Succeeded(ole::SafeArrayPutElement(array.Get(), &index, items[i].Get())));
    }
    return Variant::Array(std::move(array));
}

// Runs the command function directly on the fixture's adapter, streams and interrupt source, so a
// test sees the exit status as a return value and both outputs as strings.
class CallTest : public CliTest {
protected:
    int Call(CallOptions options) { return pcpos::cli::RunCall(Adapter(), options, Io(), interrupts_); }
    // The short form for tests that need no settings or time limit; whatever it does not set keeps
    // the default of CallOptions.
    int Call(std::string member, std::vector<std::string> args = {}, bool json = false) {
        CallOptions options;
        options.member = std::move(member);
        options.args = std::move(args);
        options.json = json;
        return Call(std::move(options));
    }
    // The component, made now so that a test can script it before the call.
    pcpos::fakes::FakePcPos& Component() {
        // Connecting comes first because it is what makes the component. Answers scripted on it
        // are then in place when the call under test runs.
        Adapter().Connect();
        return Fake();
    }
    // What was called after activation.
    std::vector<std::string> Calls() {
        // Connecting may note an Advise as the first entry, and only that one is dropped. An
        // Advise later in the journal would still show up in a comparison.
        auto entries = Journal().Entries();
        if (!entries.empty() && entries.front() == "Advise") entries.erase(entries.begin());
        return entries;
    }
};

// --- every operation -----------------------------------------------------

// How the scripted component answers a row's member.
enum class Gives { Nothing, True, Text, Transaction, Logs, CardInfo, Accounts, Device, Event };

// One row of the shared table: the member to call, its arguments as typed on the command line, and
// the entry expected in the journal. The member also names the generated test.
struct OperationCase {
    std::string member;
    std::vector<std::string> args;
    std::string entry;  // as the component saw the call
    Gives gives = Gives::Nothing;
    ole::DISPID event = 0;  // Gives::Event: the event the component answers with
};

// The test framework finds this by argument type and prints the member's name for a failing row
// instead of the raw bytes of the struct.
void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.member; }

class EveryOperation : public CallTest, public ::testing::WithParamInterface<OperationCase> {};

TEST_P(EveryOperation, ReachesItsOwnMemberWithItsArgumentsAndPrintsWhatItGives) {
    const OperationCase& c = GetParam();
    // The script runs when the call activates the component, not here. The row is captured by
    // value, so the callbacks that outlast this function have their own copy.
    component_->OnCreate([this, c](pcpos::fakes::FakePcPos& fake) {
        fake.SetText("GetSerialPort", u"COM3,COM4");
        // The whole entry is compared, arguments included. An operation called with swapped
        // arguments therefore gets no event, and the call ends without an answer.
        fake.OnCall([this, &fake, c](const std::string& entry) {
            if (entry != c.entry || c.gives != Gives::Event) return;
            std::vector<Variant> args;
            // The argument has to fit the event: discovery carries an address as text, the log and
            // card events their own records, and the remaining ones a transaction result.
            if (c.event == pcpos::DISPID_PosDiscoveryEvent) {
                args.push_back(Variant::Str(u"127.0.0.1:8888"));
            } else if (c.event == pcpos::DISPID_LogResultEvent) {
                auto logs = FakeLogResult::Make();
                logs->SetLogs({}).SetStatusCode(0).SetStatusText(u"OK");
                args.push_back(Variant::Dispatch(logs.Get()));
            } else if (c.event == pcpos::DISPID_CardInfoResultEvent) {
                auto card = FakeDescribed::Make(Describe(u"_PcPosCardInfo", {Prop(u"CardNo", Variant::Str(u"6037"))}),
                                                {pcpos::IID__PcPosCardInfo});
                args.push_back(Variant::Dispatch(card.Get()));
            } else {
                args.push_back(Variant::Dispatch(SaleResult(0, u"00").Get()));
            }
            // Posting lets the member return before its event is fired. The id and arguments are
            // copied into the task, since this callback has ended by the time the task runs.
            ole::Apartment::Current()->Post([&fake, c, args] { fake.FireEvent(c.event, args); });
        });
        // The only field holds the name of the record's own type, so the printed line shows which
        // record was read.
        const auto describedAs = [](const char16_t* type, const ole::IID& iid) {
            return FakeDescribed::Make(Describe(type, {Prop(u"StatusText", Variant::Str(type))}), {iid});
        };
        if (c.gives == Gives::Transaction) fake.SetObjectResult(c.member, SaleResult(0, u"00").Get());
        // A log result is made of a list and a status, so it needs the scripted log object; one
        // entry is enough to show the nesting in the output.
        if (c.gives == Gives::Logs) {
            auto logs = FakeLogResult::Make();
            logs->SetLogs({LogEntry(u"1000", u"000001", u"00")}).SetStatusCode(0).SetStatusText(u"OK");
            fake.SetObjectResult(c.member, logs.Get());
        }
        if (c.gives == Gives::CardInfo)
            fake.SetObjectResult(c.member, describedAs(u"_PcPosCardInfo", pcpos::IID__PcPosCardInfo).Get());
        if (c.gives == Gives::Accounts)
            fake.SetObjectResult(c.member, describedAs(u"_PcPosAccountsInfo", pcpos::IID__PcPosAccountsInfo).Get());
        if (c.gives == Gives::Device)
            fake.SetObjectResult(c.member, describedAs(u"_PcPosDeviceInfo", pcpos::IID__PcPosDeviceInfo).Get());
    });

    CallOptions options;
    options.member = c.member;
    options.args = c.args;
    // A discovery collects answers for the whole of its window.
    options.wait.limit = 1s;
    options.wait.given = true;
    EXPECT_EQ(Call(options), 0) << err_.str();
    // The journal has to hold this one entry and nothing else: no settings pushed before it, and
    // no abort after an answered wait.
    EXPECT_EQ(Calls(), std::vector<std::string>{c.entry}) << Journal().Joined();
    const std::string out = out_.str();
    // Simple answers are compared whole. For transactions and logs one telling fragment is enough,
    // because their full field lists are checked in tests further down.
    switch (c.gives) {
        case Gives::Nothing:
            EXPECT_EQ(out, "");
            break;
        case Gives::True:
            EXPECT_EQ(out, "true\n");
            break;
        case Gives::Text:
            EXPECT_EQ(out, "COM3,COM4\n");
            break;
        case Gives::Transaction:
            EXPECT_NE(out.find("TransactionNo: 000042\n"), std::string::npos) << out;
            break;
        case Gives::Logs:
            EXPECT_NE(out.find("Logs:\n  [0]\n    TransactionNo: 000001\n"), std::string::npos) << out;
            break;
        case Gives::CardInfo:
            EXPECT_EQ(out, "StatusText: _PcPosCardInfo\n");
            break;
        case Gives::Accounts:
            EXPECT_EQ(out, "StatusText: _PcPosAccountsInfo\n");
            break;
        case Gives::Device:
            EXPECT_EQ(out, "StatusText: _PcPosDeviceInfo\n");
            break;
        // Only the first line is compared, which names the event and its id, for example "Event:
        // SaleResultEvent (16)"; the lines after it depend on the record.
        case Gives::Event:
            EXPECT_EQ(out.substr(0, out.find('\n')),
                      "Event: " + std::string(pcpos::cli::EventName(c.event)) + " (" + std::to_string(c.event) + ")")
                << out;
            break;
    }
}

// The table is shared with the Wine suite (tests/wine/suite_call.py), which
// runs the same members with the same arguments through pcpos-cli.exe
// against the stand-in component: one object a member, in the interface's
// order, with its arguments chosen so that each lands in its own place (a
// swapped pair would show in the entry), the entry the scripted component
// notes, what it answers with ("gives") and, for an event, its name.
std::vector<OperationCase> LoadOperations() {
    static const std::pair<const char*, Gives> kGives[] = {
        {"nothing", Gives::Nothing},         {"true", Gives::True},     {"text", Gives::Text},
        {"transaction", Gives::Transaction}, {"logs", Gives::Logs},     {"card_info", Gives::CardInfo},
        {"accounts", Gives::Accounts},       {"device", Gives::Device}, {"event", Gives::Event},
    };
    // The table names its events in text, and each name is matched against EventName of these ids.
    // An event missing here could not be used by a row.
    static const ole::DISPID kEvents[] = {
        pcpos::DISPID_BillPaymentResultEvent,
        pcpos::DISPID_CardInfoResultEvent,
        pcpos::DISPID_GovernmentInquiriedIdentifiedResultEvent,
        pcpos::DISPID_InquiriedIdentifiedResultEvent,
        pcpos::DISPID_LogResultEvent,
        pcpos::DISPID_PosDiscoveryEvent,
        pcpos::DISPID_SaleResultEvent,
    };
    std::vector<OperationCase> cases;
    // The path comes from the build as a macro. Parsing with exceptions turned off gives a
    // discarded value on bad input, which the array check below rejects.
    std::ifstream file(PCPOS_MEMBER_CASES);
    // A table that cannot be read leaves no cases: the test of the table
    // below then fails and says which file.
    const auto rows = nlohmann::json::parse(file, nullptr, false);
    if (!rows.is_array()) return cases;
    for (const auto& row : rows) {
        OperationCase c;
        c.member = row.value("member", "");
        c.args = row.value("args", std::vector<std::string>{});
        c.entry = row.value("entry", "");
        const std::string gives = row.value("gives", "");
        // Starts as a value no enumerator has, so an unknown word in the table stays recognisable.
        // The table test checks that it is not negative.
        c.gives = static_cast<Gives>(-1);
        for (const auto& [name, value] : kGives)
            if (gives == name) c.gives = value;
        const std::string event = row.value("event", "");
        // If no name matches, the id stays 0, which the table test reports for rows that answer by
        // event.
        for (ole::DISPID id : kEvents)
            if (event == pcpos::cli::EventName(id)) c.event = id;
        cases.push_back(std::move(c));
    }
    return cases;
}

// Loaded on first use and then shared, so the generated tests and the test of the table see the
// same rows, and the file is read once.
const std::vector<OperationCase>& Operations() {
    static const std::vector<OperationCase> cases = LoadOperations();
    return cases;
}

// The member's name becomes the test's name, so names in the table have to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cli, EveryOperation, ::testing::ValuesIn(Operations()),
                         [](const auto& info) { return info.param.member; });

TEST(Members, TheTableHoldsEveryOperationOfTheInterfaceOnce) {
    std::vector<std::string> operations;
    for (const auto& m : pcpos::cli::Members())
        if (!m.property) operations.push_back(m.name);
    std::vector<std::string> tested;
    for (const auto& c : Operations()) {
        tested.push_back(c.member);
        // A row whose answer or event the table misspells would test nothing.
        EXPECT_GE(static_cast<int>(c.gives), 0) << c.member << " in " << PCPOS_MEMBER_CASES;
        if (c.gives == Gives::Event) {
            EXPECT_NE(c.event, 0) << c.member << " in " << PCPOS_MEMBER_CASES;
        }
    }
    // The interface has 60 members; 17 of them are property accessors.
    EXPECT_EQ(operations, tested) << PCPOS_MEMBER_CASES;
    // 60 members less 17 accessors leaves 43. The fixed number also catches the case where the
    // member list and the table lose the same operation together.
    EXPECT_EQ(operations.size(), 43u);
}

// --- results read from type information ----------------------------------

// A record as a component built with the platform's tools describes it:
// fields of several types, a list of records, a record it holds without type
// information, and members a reader must pass over.
std::shared_ptr<Description> CardInfoDescription(bool vtableSide, ole::ComPtr<FakeLog>& unlisted) {
    // Each entry is a described record with one field, enough to tell the two apart and to show
    // their order in the list.
    auto entry = [](const char16_t* no) {
        return ole::ComPtr<ole::IDispatch>(
            FakeDescribed::Make(Describe(u"_PcPosLog", {Prop(u"No", Variant::Str(no))})).Get());
    };
    // This record gets no description, so the reader has to fall back on the fields the interface
    // lists for a log entry.
    unlisted = LogEntry(u"500", u"000009", u"00");
    // A method, not a property: reading the record must not call it.
    DescribedMember toString;
    toString.name = u"ToString";
    toString.kind = ole::INVOKE_FUNC;
    // A property that needs an argument, as an indexed one does. A reader has no argument to give,
    // so it has to leave it alone.
    DescribedMember item = Prop(u"Item", Variant::Str(u"never read"));
    item.arguments = 1;
    // The setter has the same name as the getter and is listed before it. The field still has to
    // appear once, with the value the getter gives.
    DescribedMember put;
    put.name = u"HolderName";
    put.kind = ole::INVOKE_PROPERTYPUT;
    put.arguments = 1;
    // A restricted member is marked as not meant for general use. It stands first in the list, so
    // a reader that ignored the flag would print it before everything else.
    DescribedMember restricted = Prop(u"Secret", Variant::Str(u"never read"));
    restricted.flags = ole::FUNCFLAG_FRESTRICTED;
    // The order of this list is the order expected in the output. The list of entries starts at
    // index 1, and the last record is held as a plain IUnknown, which the reader has to ask for
    // its dispatch interface.
    return Describe(u"_PcPosCardInfo",
                    {restricted, Prop(u"CardNo", Variant::Str(u"603799******4242")), put,
                     Prop(u"HolderName", Variant::Str(u"علی رضایی")), Prop(u"Count", Variant::Int(2)),
                     Prop(u"Valid", Variant::Bool(true)), Prop(u"Balance", Real(1.5)), Prop(u"Note", Variant{}),
                     toString, item, Prop(u"Entries", DispatchList({entry(u"1"), entry(u"2")}, 1)),
                     Prop(u"Last", Variant::Unknown(unlisted.Get()))},
                    vtableSide);
}

// The parameter says which side of the interface the type information describes; the same record
// has to print identically either way.
class Described : public CallTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Described, EveryFieldInTheOrderTheTypeInformationGivesPlain) {
    ole::ComPtr<FakeLog> unlisted;
    auto description = CardInfoDescription(GetParam(), unlisted);
    Component().SetObjectResult("SyncCardInfo", FakeDescribed::Make(description, {pcpos::IID__PcPosCardInfo}).Get());
    EXPECT_EQ(Call("SyncCardInfo"), 0) << err_.str();
    EXPECT_EQ(out_.str(),
              "CardNo: 603799******4242\n"
              "HolderName: علی رضایی\n"
              "Count: 2\n"
              "Valid: true\n"
              "Balance: 1.5\n"
              "Note: \n"
              "Entries:\n"
              "  [1]\n"
              "    No: 1\n"
              "  [2]\n"
              "    No: 2\n"
              // Held without type information: the fields the interface lists.
              "Last:\n"
              "  TransactionNo: 000009\n"
              "  TransactionTime: 12:00:01\n"
              "  Amount: 500\n"
              "  CardNo: 603799******1234\n"
              "  TransactionDate: 1403/09/24\n"
              "  Rrn: rrn-000009\n"
              "  ResponseCode: 00\n");
    EXPECT_EQ(err_.str(), "");
    // One read for each field: getters are calls into the component, so a second pass would ask it
    // again.
    for (const char16_t* field : {u"CardNo", u"HolderName", u"Count", u"Entries", u"Last"})
        EXPECT_EQ(description->Reads(field), 1) << rtl::ToUtf8(field);
    // Absence from the output is not enough: these two must not have been called at all.
    EXPECT_EQ(description->Reads(u"Secret"), 0);
    EXPECT_EQ(description->Reads(u"Item"), 0);
}

TEST_P(Described, JsonKeepsTheOrderAndTheTypes) {
    ole::ComPtr<FakeLog> unlisted;
    Component().SetObjectResult(
        "SyncCardInfo",
        FakeDescribed::Make(CardInfoDescription(GetParam(), unlisted), {pcpos::IID__PcPosCardInfo}).Get());
    EXPECT_EQ(Call("SyncCardInfo", {}, true), 0) << err_.str();
    // The ordered variant of the JSON type keeps keys as they were written; the default one sorts
    // them and would hide a wrong order.
    const auto j = nlohmann::ordered_json::parse(out_.str());
    // Numbers and Booleans stay unquoted and the empty value becomes null. The entries become a
    // plain JSON array, so the lower bound of 1 seen in the plain output does not appear.
    EXPECT_EQ(
        j.dump(),
        R"({"member":"SyncCardInfo","result":{"CardNo":"603799******4242","HolderName":"علی رضایی",)"
        R"("Count":2,"Valid":true,"Balance":1.5,"Note":null,"Entries":[{"No":"1"},{"No":"2"}],)"
        R"("Last":{"TransactionNo":"000009","TransactionTime":"12:00:01","Amount":"500",)"
        R"("CardNo":"603799******1234","TransactionDate":"1403/09/24","Rrn":"rrn-000009","ResponseCode":"00"}}})");
}

INSTANTIATE_TEST_SUITE_P(Cli, Described, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "InterfaceSide" : "DispatchSide"; });

TEST_F(CallTest, AnEventsResultIsPrintedFromItsTypeInformationAndItsStatusFromTheListedFields) {
    struct Row {
        std::int32_t status;
        const char16_t* code;
        int exit;
    };
    // A status of 0 with code 00 succeeds, the same status with code 51 gives 1, and a negative
    // status gives 2 whatever the code is.
    for (const Row& row : {Row{0, u"00", 0}, Row{0, u"51", 1}, Row{-3, u"", 2}}) {
        // The three calls write to one stream, so it is emptied before each to let the output
        // parse as a single document.
        out_.str("");
        auto result = SaleResult(row.status, row.code);
        // The description lists just four fields, fewer than the record offers without one. Only
        // those may be printed, while the exit status is still worked out from the listed status
        // fields.
        result->Describe(Describe(
            u"_PcPosTransactionResult",
            {Prop(u"Amount", Variant::Str(u"1000")), Prop(u"BillId", Variant::Str(u"")),
             Prop(u"ResponseCode", Variant::Str(row.code)), Prop(u"PcPosStatusCode", Variant::Int(row.status))}));
        AnswerWith("AsyncFoodBasket", pcpos::DISPID_SaleResultEvent, result);
        EXPECT_EQ(Call("AsyncFoodBasket", {}, true), row.exit) << err_.str();
        EXPECT_EQ(nlohmann::ordered_json::parse(out_.str()).dump(),
                  R"({"member":"AsyncFoodBasket","event":"SaleResultEvent","dispid":16,"result":{"Amount":"1000",)"
                  R"("BillId":"","ResponseCode":")" +
                      rtl::ToUtf8(row.code) + R"(","PcPosStatusCode":)" + std::to_string(row.status) + "}}");
    }
}

TEST_F(CallTest, AFailingFieldStopsTheReadWithTheComponentsDescription) {
    DescribedMember failing = Prop(u"Track2", Variant{});
    // The failure sits on the second field, so the first has already been read when it occurs. The
    // output is still expected to be empty: a record is printed whole or not at all.
    failing.failure = pcpos::fakes::FieldFailure{ole::E_FAIL, u"Card reader unplugged."};
    Component().SetObjectResult(
        "SyncCardInfo",
        FakeDescribed::Make(Describe(u"_PcPosCardInfo", {Prop(u"CardNo", Variant::Str(u"6037")), failing}),
                            {pcpos::IID__PcPosCardInfo})
            .Get());
    // The member itself succeeded and only its result could not be read, so this counts as no
    // answer and not as a call that was never started.
    EXPECT_EQ(Call("SyncCardInfo"), pcpos::cli::kNoAnswer);
    EXPECT_EQ(out_.str(), "");
    EXPECT_NE(err_.str().find("Card reader unplugged"), std::string::npos) << err_.str();
}

TEST_F(CallTest, ARecordThatHoldsItselfIsNotReadAgain) {
    // Made without a description at first, because the description has to contain a pointer to
    // this very object.
    auto self = FakeDescribed::Make(nullptr, {pcpos::IID__PcPosDeviceInfo});
    // The record refers to itself both directly and through a list, so the check has to cover
    // objects reached either way. Following them would never end.
    self->Describe(Describe(u"_PcPosDeviceInfo",
                            {Prop(u"Model", Variant::Str(u"T1")), Prop(u"Self", Variant::Dispatch(self.Get())),
                             Prop(u"Both", DispatchList({self, self}, 0))}));
    Component().SetObjectResult("SyncGetPosDeviceInfo", self.Get());
    EXPECT_EQ(Call("SyncGetPosDeviceInfo", {}, true), 0) << err_.str();
    // Clearing it breaks the ring in which object and description keep each other alive; otherwise
    // neither would be freed.
    self->Describe(nullptr);  // the description holds the object
    EXPECT_EQ(nlohmann::ordered_json::parse(out_.str())["result"].dump(),
              R"({"Model":"T1","Self":{"unreadable":"a record that holds itself"},)"
              R"("Both":[{"unreadable":"a record that holds itself"},{"unreadable":"a record that holds itself"}]})");
}

TEST_F(CallTest, AChainOfRecordsIsReadToALimit) {
    ole::ComPtr<ole::IDispatch> next;
    // The chain is built from its innermost record outwards, so the first link made holds a null
    // Next and the last one made is the result. Twelve links are more than the reader follows.
    for (int i = 0; i < 12; ++i) {
        auto link = FakeDescribed::Make(
            Describe(u"Link", {Prop(u"Model", Variant::Str(u"T1")), Prop(u"Next", Variant::Dispatch(next.Get()))}),
            {pcpos::IID__PcPosDeviceInfo});
        next = ole::ComPtr<ole::IDispatch>(link.Get());
    }
    Component().SetObjectResult("SyncGetPosDeviceInfo", next.Get());
    EXPECT_EQ(Call("SyncGetPosDeviceInfo", {}, true), 0) << err_.str();
    auto j = nlohmann::ordered_json::parse(out_.str())["result"];
    int depth = 0;
    // A record that was read has a Model, while the marker left in place of an unread one has only
    // "unreadable", so the loop stops at the marker.
    while (j["Next"].contains("Model")) {
        // The assignment takes its argument by value, so the child is copied out before the parent
        // that contains it is replaced.
        j = j["Next"];
        ++depth;
    }
    // The result itself is not counted: it and eight records nested in it are read, and the ninth
    // nested one is replaced by the marker.
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(j["Next"].dump(), R"({"unreadable":"nested deeper than 8 records"})");
}

TEST_F(CallTest, RecordsThatShareTheirPartsAreReadToABudget) {
    // Each level holds the one below twice: 2^8 paths to the bottom, each
    // with a list of 1000 numbers; the whole would be 256,000 values.
    auto numbers = ole::SafeArrayPtr::Vector(ole::VT_I4, 0, 1000);
    Variant list = Variant::Array(std::move(numbers));
    ole::ComPtr<ole::IDispatch> below(FakeDescribed::Make(Describe(u"Leaf", {Prop(u"Numbers", list)})).Get());
    // Eight levels above the leaf put the leaf exactly eight records deep. That is still within
    // the depth limit, so only the limit on the number of values can end this read.
    for (int i = 0; i < 8; ++i) {
        // The two fields hold the same object side by side, which is sharing and not a loop:
        // neither contains the other, so both are to be read.
        auto level = FakeDescribed::Make(Describe(u"Level", {Prop(u"A", Variant::Dispatch(below.Get())),
                                                             Prop(u"B", Variant::Dispatch(below.Get()))}),
                                         {pcpos::IID__PcPosDeviceInfo});
        below = ole::ComPtr<ole::IDispatch>(level.Get());
    }
    Component().SetObjectResult("SyncGetPosDeviceInfo", below.Get());
    EXPECT_EQ(Call("SyncGetPosDeviceInfo"), 0) << err_.str();
    const std::string out = out_.str();
    EXPECT_NE(out.find("(unreadable: more than 100000 values)"), std::string::npos);
    // Each number takes a line of its own. The bound allows 1000 lines beyond the 100000 values
    // for headings and markers, far below the 256,000 of a full read.
    EXPECT_LT(std::count(out.begin(), out.end(), '\n'), 101000);
}

// --- results without type information -------------------------------------

TEST_F(CallTest, WithoutTypeInformationTheListedFieldsInTheirOrderAndTheSalesStatuses) {
    struct Row {
        std::int32_t status;
        const char16_t* code;
        int exit;
    };
    // Both fields have to be good for a 0: status 2 with code 00 is declined, and so is status 0
    // with code 51. A negative status gives 2 even though its code is 00.
    for (const Row& row : {Row{0, u"00", 0}, Row{2, u"00", 1}, Row{0, u"51", 1}, Row{-1, u"00", 2}}) {
        out_.str("");
        Component().SetObjectResult("SyncSaleTransaction", SaleResult(row.status, row.code).Get());
        EXPECT_EQ(Call("SyncSaleTransaction"), row.exit) << rtl::ToUtf8(row.code) << row.status;
    }
    // The last row left a failing result scripted, so a good one is set again and the stream
    // emptied before the full text is compared.
    Component().SetObjectResult("SyncSaleTransaction", SaleResult(0, u"00").Get());
    out_.str("");
    Call("SyncSaleTransaction");
    EXPECT_EQ(out_.str(),
              "ProcessingCode: 000000\nTransactionNo: 000042\nTransactionTime: 12:00:01\nTerminalId: 98760001\n"
              "MerchantId: 110000123456\nOptionalField: opt\nCardNo: 603799******4242\nTransactionDate: 1403/09/24\n"
              "Rrn: 100000000042\nResponseCode: 00\nResponseMsg: پاسخ\nPcPosStatusCode: 0\nPcPosStatus: status text\n"
              "OrderId: ord-7\n");
}

TEST_F(CallTest, ALogResultWithoutTypeInformationListsItsEntriesByTheirOwnIndex) {
    auto logs = FakeLogResult::Make();
    logs->SetLogs({LogEntry(u"1000", u"000001", u"00"), LogEntry(u"2000", u"000002", u"51")}, 1)
        .SetStatusCode(3)
        .SetStatusText(u"partial");
    Component().SetObjectResult("SyncLastTransactionsV2", logs.Get());
    // The status of 3 makes the exit status a decline, yet the entries that did arrive are still
    // printed.
    EXPECT_EQ(Call("SyncLastTransactionsV2", {"2", "1"}, true), pcpos::cli::kDeclined) << err_.str();
    const auto j = nlohmann::ordered_json::parse(out_.str())["result"];
    ASSERT_EQ(j["Logs"].size(), 2u) << out_.str();
    // JSON arrays count from 0, so this is the second entry, the one with amount 2000.
    EXPECT_EQ(j["Logs"][1]["Amount"], "2000");
    EXPECT_EQ(j["StatusCode"], 3);
    EXPECT_EQ(j["StatusText"], "partial");
}

TEST_F(CallTest, ARecordWithNeitherTypeInformationNorListedFieldsSaysSo) {
    Component().SetObjectResult("SyncGetAccounts", FakeDescribed::Make(nullptr, {pcpos::IID__PcPosAccountsInfo}).Get());
    // The member gave its record, so the call counts as a success. The note that nothing could be
    // shown goes to the error stream and leaves the output empty.
    EXPECT_EQ(Call("SyncGetAccounts"), 0);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(),
              "The payment component describes no fields of _PcPosAccountsInfo, and the interface lists none.\n");
}

TEST_F(CallTest, ASyncMemberThatGivesNoObjectIsNoUsableAnswer) {
    // Nothing is scripted for this member, so the component returns success without an object. The
    // operation has been started by then, so the status differs from that of a refused call.
    EXPECT_EQ(Call("SyncFoodSafety"), pcpos::cli::kNoAnswer);
    EXPECT_NE(err_.str().find("returned no _PcPosTransactionResult"), std::string::npos) << err_.str();
}

// --- booleans, failures, arguments and settings ---------------------------

TEST_F(CallTest, AFalseAnswerExitsWithOne) {
    // The empty argument is deliberate: it still counts as the one argument the member takes, so
    // the call goes through and the false comes from the component.
    Component().SetBoolResult("SetOrderId", ole::VARIANT_FALSE);
    EXPECT_EQ(Call("SetOrderId", {""}), pcpos::cli::kDeclined);
    EXPECT_EQ(out_.str(), "false\n");
}

TEST_F(CallTest, ARefusedCallStartsNothingAndShowsTheDescription) {
    Component().Fail("SyncGetAccounts", ole::E_NOTIMPL, u"Account listing is not offered.");
    // Here the member itself fails, so nothing was started; compare the failing field further up,
    // which ends in kNoAnswer.
    EXPECT_EQ(Call("SyncGetAccounts"), pcpos::cli::kNotStarted);
    EXPECT_EQ(out_.str(), "");
    EXPECT_NE(err_.str().find("Account listing is not offered"), std::string::npos) << err_.str();
}

TEST_F(CallTest, AnArgumentThatDoesNotConvertStopsBeforeTheCallWithTheWindowsText) {
    // The first argument has to be an integer. Arguments are converted before the member is
    // called, so neither the call nor the event handler checked below is left behind.
    EXPECT_EQ(Call("AsyncLastTransactions", {"ten", "1"}), pcpos::cli::kNotStarted);
    EXPECT_EQ(err_.str(), "''ten'' is not a valid integer value.\n");
    EXPECT_EQ(Journal().CountPrefix("AsyncLastTransactions"), 0) << Journal().Joined();
    EXPECT_FALSE(Adapter().OnLogResultEvent().Assigned());
}

// The calls column lists the journal entries expected before the member itself, in order.
struct SettingsCase {
    const char* name;
    std::optional<Connection> connection;
    std::optional<std::string> amount;
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::string> calls;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class CallSettings : public CallTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(CallSettings, ArePushedAsTheWindowPushesThemThenSetThenTheCall) {
    const SettingsCase& c = GetParam();
    CallOptions options;
    // This member takes no arguments and needs no event, so the journal shows the pushed settings
    // and then the bare name.
    options.member = "NewPcPos";
    options.connection = c.connection;
    options.amount = c.amount;
    options.sets = c.sets;
    EXPECT_EQ(Call(options), 0) << err_.str();
    EXPECT_EQ(Calls(), Then(c.calls, "NewPcPos")) << Journal().Joined();
}

// A connection without an amount pushes 10000. A serial one uses type 1 and a port name instead of
// address and port, and digits of another script pass through unchanged. In the last row
// "serialno" is matched regardless of case, "$10" is hexadecimal for 16, and ResponseTimeout is
// pushed twice so that the given value comes last.
const SettingsCase kSettingsCases[] = {
    {"NoneGivenNonePushed", std::nullopt, std::nullopt, {}, {}},
    {"ConnectionTakesTheLogsDefaultAmount",
     Connection{"127.0.0.1", "8888", std::nullopt},
     std::nullopt,
     {},
     {"put_ConnectionType(0)", "byname:Ip=127.0.0.1", "put_Port(8888)", "byname:RetryTimeOut=5000,4000,5000",
      "byname:ResponseTimeout=120000,5000,5000", "byname:Amount=10000"}},
    {"SerialWithAmount",
     Connection{"", "", "COM3"},
     "۲۵۰۰",
     {},
     {"put_ConnectionType(1)", "byname:ComPortName=COM3", "byname:RetryTimeOut=5000,4000,5000",
      "byname:ResponseTimeout=120000,5000,5000", "byname:Amount=۲۵۰۰"}},
    {"AmountAlone", std::nullopt, "700", {}, {"byname:Amount=700"}},
    {"SetAfterTheWindowsStepInTheGivenOrder",
     Connection{"127.0.0.1", "8888", std::nullopt},
     "1000",
     {{"serialno", "SN-7"}, {"Port", "$10"}, {"ResponseTimeout", "1,2,3"}},
     {"put_ConnectionType(0)", "byname:Ip=127.0.0.1", "put_Port(8888)", "byname:RetryTimeOut=5000,4000,5000",
      "byname:ResponseTimeout=120000,5000,5000", "byname:Amount=1000", "byname:SerialNo=SN-7", "put_Port(16)",
      "byname:ResponseTimeout=1,2,3"}},
};

INSTANTIATE_TEST_SUITE_P(Cli, CallSettings, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallTest, ASetThatDoesNotConvertStopsBeforeTheCall) {
    CallOptions options;
    options.member = "AsyncSaleTransaction";
    // The property takes a number. Settings are converted before the operation, so a mistyped one
    // must not lead to a sale made with the wrong connection.
    options.sets = {{"ConnectionType", "lan"}};
    EXPECT_EQ(Call(options), pcpos::cli::kNotStarted);
    EXPECT_EQ(err_.str(), "''lan'' is not a valid integer value.\n");
    EXPECT_EQ(Journal().CountPrefix("Async"), 0) << Journal().Joined();
}

TEST_F(CallTest, PropertiesAreReadByCall) {
    Component().SetText("SerialNo", u"SN-1");
    Component().SetInt("ConnectionType", 1);
    EXPECT_EQ(Call("SerialNo"), 0);
    // Member names are matched without regard to case. The output is not cleared between the two
    // calls, so both values appear below.
    EXPECT_EQ(Call("connectiontype"), 0);
    EXPECT_EQ(out_.str(), "SN-1\n1\n");
}

// The message column is the complete error output, compared for equality, so any additional line
// fails the row.
struct UsageCase {
    const char* name;
    std::string member;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> sets;
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CallUsage : public CallTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CallUsage, IsRefusedBeforeTheComponentIsTouched) {
    const UsageCase& c = GetParam();
    CallOptions options;
    options.member = c.member;
    options.args = c.args;
    options.sets = c.sets;
    EXPECT_EQ(Call(options), pcpos::cli::kUsage);
    EXPECT_EQ(err_.str(), c.message);
    // Usage is checked from the member list alone. The empty journal and the unconnected adapter
    // together show that a mistyped command does not even activate the component.
    EXPECT_TRUE(Journal().Entries().empty()) << Journal().Joined();
    EXPECT_FALSE(Adapter().IsConnected());
}

// The rows cover an unknown name, too few and too many arguments, and two wrong uses of --set. A
// member with parameters has them listed in its message, while one without gets only the counts.
const UsageCase kUsageCases[] = {
    {"UnknownMember", "SyncEverything", {}, {}, "Unknown member 'SyncEverything'; `pcpos-cli members` lists them.\n"},
    {"TooFewArguments",
     "AsyncLastTransactions",
     {"5"},
     {},
     "AsyncLastTransactions takes 2 arguments (count: integer, type_: integer), 1 given.\n"},
    {"TooManyArguments", "NewPcPos", {"x"}, {}, "NewPcPos takes 0 arguments, 1 given.\n"},
    {"SetOfAnOperation",
     "NewPcPos",
     {},
     {{"NewPcPos", "1"}},
     "--set NewPcPos: the component has no such property; `pcpos-cli members` lists them.\n"},
    {"SetOfAReadOnlyProperty",
     "NewPcPos",
     {},
     {{"PcPosDllVersion", "9"}},
     "--set PcPosDllVersion: the property can only be read.\n"},
};

INSTANTIATE_TEST_SUITE_P(Cli, CallUsage, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- waiting for the answering event ---------------------------------------

TEST_F(CallTest, TheContractsOwnEventIsAwaitedAndOthersPassUnnoticed) {
    auto logs = FakeLogResult::Make();
    logs->SetLogs({}).SetStatusCode(0).SetStatusText(u"OK");
    // The two events that do not belong to the sale are fired first, so a wait that took whatever
    // came would print the log result.
    AnswerWithEvents("AsyncSaleTransaction",
                     {{pcpos::DISPID_LogResultEvent, {Variant::Dispatch(logs.Get())}},
                      {pcpos::DISPID_PosDiscoveryEvent, {Variant::Str(u"x")}},
                      {pcpos::DISPID_SaleResultEvent, {Variant::Dispatch(SaleResult(0, u"00").Get())}}});
    EXPECT_EQ(Call("AsyncSaleTransaction"), 0) << err_.str();
    EXPECT_EQ(out_.str().substr(0, out_.str().find('\n')), "Event: SaleResultEvent (16)");
}

TEST_F(CallTest, WhereTheContractNamesNoEventTheFirstOneAnswersAndTheHandlersAreClearedAfter) {
    // The discovery comes first and ends the wait. Had the sale result behind it been taken, its
    // status of -1 would have made the exit status 2 instead of 0.
    AnswerWithEvents("AsyncCardInfo",
                     {{pcpos::DISPID_PosDiscoveryEvent, {Variant::Str(u"127.0.0.1:8888")}},
                      {pcpos::DISPID_SaleResultEvent, {Variant::Dispatch(SaleResult(-1, u"").Get())}}});
    EXPECT_EQ(Call("AsyncCardInfo"), 0) << err_.str();
    EXPECT_EQ(out_.str(), "Event: PosDiscoveryEvent (20)\n127.0.0.1:8888\n");
    // The adapter lives on after the call, so a handler left assigned could still be run by a late
    // event after the wait it served has ended.
    pcpos::TPcPosActivexControl& adapter = Adapter();
    EXPECT_FALSE(adapter.OnSaleResultEvent().Assigned());
    EXPECT_FALSE(adapter.OnPosDiscoveryEvent().Assigned());
    EXPECT_FALSE(adapter.OnCardInfoResultEvent().Assigned());
}

TEST_F(CallTest, AnOperationNobodyAnswersIsAbortedAtTheLimitAndGivesUp) {
    CallOptions options;
    options.member = "AsyncGetPosDeviceInfo";
    // Nothing is scripted to answer, so both waiting times are used up; they are kept short for
    // the sake of the test's running time.
    options.wait = {1s, 200ms};
    EXPECT_EQ(Call(options), pcpos::cli::kTimedOut);
    // The abort is the second and last entry: the operation is cancelled once and not tried again.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"AsyncGetPosDeviceInfo", "AbortOperation"})) << Journal().Joined();
    EXPECT_NE(err_.str().find("No result within 1 s"), std::string::npos) << err_.str();
}

TEST_F(CallTest, AnOperationAnsweredByEventsNeedsTheComponentsEvents) {
    // Without connection points there is no way to subscribe to events, so the result of an
    // operation like this could never arrive.
    component_->OnCreate([](pcpos::fakes::FakePcPos& fake) { fake.OfferConnectionPoints(false); });
    EXPECT_EQ(Call("AsyncSearch"), pcpos::cli::kNotStarted);
    // The refusal has to come before the operation starts; otherwise it would run on the device
    // with nobody able to receive its outcome.
    EXPECT_EQ(Journal().CountPrefix("AsyncSearch"), 0) << Journal().Joined();
}

}  // namespace
}  // namespace cli_test
