// The command line: what parses, what is refused with the usage status, and
// that a refused command line activates nothing.
#include <chrono>
#include <fstream>

#include "CliFixture.h"
#include "support/Runtime.h"

namespace ole = pcpos::ole;
using namespace std::chrono_literals;

namespace cli_test {
namespace {

// Runs whole command lines through Main against the fixture's fake component and checks the exit
// status, both output streams and the component's journal of calls. Most tests are tables: a row's
// arguments are put behind the program name, Main runs with the fixture's streams and interrupts,
// and the row's other fields say what must come out. Where a command is to reach the component,
// the answer is set up before Main is called, and the journal is read after it returns. The
// streams gather text until they are reset, so a test that calls Main twice sees both outputs
// joined.
struct UsageCase {
    std::vector<std::string> args;  // after the program name
    int exit;
    std::string inOut;  // expected somewhere on stdout ("" = stdout empty)
    std::string inErr;  // expected somewhere on stderr
};

// Shows a failing row as the command line it stands for; the row without arguments prints as
// nothing.
void PrintTo(const UsageCase& c, std::ostream* os) {
    for (const std::string& a : c.args) *os << a << ' ';
}

// CliTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class CommandLine : public CliTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(CommandLine, ParsesOrRefusesWithoutActivatingAnything) {
    // The program name takes index 0, as in argv, so Main sees the row's arguments from index 1
    // on.
    std::vector<std::string> args{"pcpos-cli"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    EXPECT_EQ(pcpos::cli::Main(args, Io(), interrupts_), GetParam().exit) << out_.str() << err_.str();
    // An empty inOut needs its own branch, because find("") succeeds on any text and would let
    // stray output pass. An empty inErr gets no such branch, so a row that leaves it empty says
    // nothing about stderr.
    if (GetParam().inOut.empty()) {
        EXPECT_EQ(out_.str(), "");
    } else {
        EXPECT_NE(out_.str().find(GetParam().inOut), std::string::npos) << out_.str();
    }
    EXPECT_NE(err_.str().find(GetParam().inErr), std::string::npos) << err_.str();
    // This holds for the help rows with status 0 as well as for the refusals: printing help must
    // not create the component either.
    EXPECT_EQ(component_->FactoryCalls(), 0);
}

// The timeout rows tell two refusals apart. "1e2", "1.5", "ten", " 5" and "-" are not whole
// numbers; 0, -5 and 86401 are, and fail the range 1 to 86400 instead. "-5" also shows that a
// value beginning with a dash reaches the range check and is not taken for an option. Where an
// address is given by halves, the message must name the missing half: --ip alone asks for --port,
// and the search with --port alone asks for --ip.
const UsageCase kUsageCases[] = {
    {{"--help"}, 0, "logs", ""},
    {{"--help"}, 0, "130", ""},
    {{"sale", "--help"}, 0, "--amount", ""},
    {{"logs", "--help"}, 0, "10000", ""},
    {{}, 64, "", "subcommand"},
    {{"refund"}, 64, "", "unknown command 'refund'; the commands are sale, logs, call"},
    {{"sale", "--ip", "127.0.0.1", "--port", "1"}, 64, "", "--amount"},
    {{"sale", "--port", "1", "--amount", "1"}, 64, "", "--ip"},
    {{"sale", "--ip", "127.0.0.1", "--amount", "1"}, 64, "", "--port"},
    {{"sale", "--serial", "COM1", "--ip", "127.0.0.1", "--amount", "1"}, 64, "", "excludes"},
    {{"sale", "--ip", "127.0.0.1", "--port", "1", "--amount", "1", "--verbose"}, 64, "", "--verbose"},
    {{"logs", "--ip", "127.0.0.1", "--port", "1"}, 64, "", "--count"},
    {{"version", "extra"}, 64, "", "extra"},
    {{"sale", "--ip", "127.0.0.1", "--port", "1", "--amount", "1", "--timeout", "0"}, 64, "", "--timeout"},
    {{"logs", "--ip", "127.0.0.1", "--port", "1", "--count", "1", "--timeout", "soon"}, 64, "", "--timeout"},
    {{"--help"}, 0, "shell", ""},
    {{"run", "--help"}, 0, "--keep-going", ""},
    {{"run", "a.txt", "b.txt"}, 64, "", "b.txt"},
    {{"run", "--ip", "127.0.0.1"}, 64, "", "--port"},
    {{"call", "AsyncSaleTransaction", "--ip", "127.0.0.1"}, 64, "", "--port"},
    {{"call", "PcPosSearchPos", "8888", "1000", "--port", "8888"}, 64, "", "--ip"},
    {{"shell", "--timeout", "0"}, 64, "", "--timeout"},
    {{"sale", "--ip", "127.0.0.1", "--port", "1", "--amount", "1", "--timeout", "1e2"}, 64, "", "whole number"},
    {{"call", "GetAmount", "--timeout", "1.5"}, 64, "", "--timeout: must be a whole number of seconds"},
    {{"run", "--timeout", "ten"}, 64, "", "--timeout: must be a whole number of seconds"},
    {{"shell", "--timeout", " 5"}, 64, "", "--timeout: must be a whole number of seconds"},
    {{"shell", "--timeout", "-"}, 64, "", "--timeout: must be a whole number of seconds"},
    {{"shell", "--timeout", "86401"}, 64, "", "not in range 1 to 86400"},
    {{"shell", "--timeout", "-5"}, 64, "", "not in range 1 to 86400"},
    {{"logs", "--ip", "127.0.0.1", "--port", "1", "--count", "1", "--timeout", "0"}, 64, "", "not in range 1 to 86400"},
};
// Without a name generator the tests are numbered by their place in the table, so a row put in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(kUsageCases));

// Text that is not UTF-8 is refused, named by its option (or position) and
// the first bad byte, before anything reads it: an overlong "10000" is not
// an amount, and a lead byte does not swallow the digit after it.
struct InvalidTextCase {
    const char* name;
    // Bytes that are not UTF-8 are written as escapes, so the source file itself stays plain text.
    std::vector<std::string> args;  // after the program name
    // The option's name when the bad bytes are in its value, else "argument N", where N counts
    // from 1 after the program name. In {"call", "SetSaleId", "--", "--\xC3"} the last is argument
    // 4: the "--" counts too.
    std::string argument;           // as the message names it
    // Counted from 0 within the value, not within the whole argument: "--amount=12\xC3" gives 2,
    // since the value is "12\xC3". For --set the value is the whole assignment, so
    // "Amount=1\xC0\xB0" gives 8.
    std::size_t offset;
};

void PrintTo(const InvalidTextCase& c, std::ostream* os) { *os << c.name; }

class InvalidText : public CliTest, public ::testing::WithParamInterface<InvalidTextCase> {};

// The message is compared whole, final newline included, so a second complaint about the same
// command line would fail the test.
TEST_P(InvalidText, IsAUsageErrorNamingTheArgumentAndTheByte) {
    std::vector<std::string> args{"pcpos-cli"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    EXPECT_EQ(pcpos::cli::Main(args, Io(), interrupts_), pcpos::cli::kUsage) << out_.str() << err_.str();
    EXPECT_EQ(err_.str(), "pcpos-cli: " + GetParam().argument + " is not valid UTF-8 (byte " +
                              std::to_string(GetParam().offset) + ").\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(component_->FactoryCalls(), 0);
}

// A sale that lacks just its amount, so a row can add the one bad piece it is about.
const std::vector<std::string> kSaleTo = {"sale", "--ip", "127.0.0.1", "--port", "8888"};

// Takes args by value and returns the extended copy, which leaves kSaleTo unchanged for the other
// rows.
std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

// The rows cover the ways a sequence can be bad: overlong forms (\xC0\xB1), an encoded surrogate
// (\xED\xA0\x80), bytes that cannot begin a sequence (\xF8, \xFF), and a lead byte with no
// continuation after it. "\xC3" and "1" are separate literals because a hex escape takes in every
// hex digit that follows, and "\xC31" would be a single escape. The flag row shows that --json
// takes no value: the byte after it is named as argument 3.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidText,
    ::testing::Values(
        InvalidTextCase{"overlong_amount", With(kSaleTo, {"--amount", "\xC0\xB1\xC0\xB0\xC0\xB0\xC0\xB0\xC0\xB0"}),
                        "--amount", 0},
        InvalidTextCase{"lead_byte_before_a_digit",
                        With(kSaleTo, {"--amount",
                                       "\xC3"
                                       "1"}),
                        "--amount", 0},
        InvalidTextCase{"bad_byte_inside_the_value", With(kSaleTo, {"--amount", "100\xED\xA0\x80"}), "--amount", 3},
        InvalidTextCase{"value_after_equals", With(kSaleTo, {"--amount=12\xC3"}), "--amount", 2},
        InvalidTextCase{"overlong_digits_in_the_address",
                        {"sale", "--ip", "\xC0\xB1\xC0\xB2\xC0\xB7.0.0.1", "--port", "8888", "--amount", "1"},
                        "--ip",
                        0},
        InvalidTextCase{"port", {"logs", "--ip", "127.0.0.1", "--port", "88\xF8", "--count", "1"}, "--port", 2},
        InvalidTextCase{"set", {"call", "GetAmount", "--set", "Amount=1\xC0\xB0"}, "--set", 8},
        InvalidTextCase{"global_option_after_the_command", With(kSaleTo, {"--amount", "1", "--timeout", "\xFF"}),
                        "--timeout", 0},
        InvalidTextCase{"positional_member_argument", {"call", "SetSaleId", "ab\xE0\x80\xAF"}, "argument 3", 2},
        InvalidTextCase{"after_a_flag", {"sale", "--json", "\x80"}, "argument 3", 0},
        InvalidTextCase{"after_the_end_of_options", {"call", "SetSaleId", "--", "--\xC3"}, "argument 4", 2},
        InvalidTextCase{"option_name", {"sale", "--am\xC3ount", "1"}, "argument 2", 4},
        InvalidTextCase{"command", {"s\xC3\x28le"}, "argument 1", 1},
        InvalidTextCase{"script_name", {"run", "\xF5.txt"}, "argument 2", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The port is given as " 8888" and reaches the component as 8888, so a leading blank is accepted
// here, unlike in --timeout.
TEST_F(CliTest, ASaleFromTheCommandLineRunsAgainstTheRegisteredComponent) {
    // The answer has to be in place before Main runs, since the sale starts and ends inside that
    // one call.
    AnswerSale(SaleResult(1, u"51"));
    const int status = pcpos::cli::Main(
        {"pcpos-cli", "sale", "--ip", "127.0.0.1", "--port", " 8888", "--amount", "1051", "--json"}, Io(), interrupts_);
    EXPECT_EQ(status, pcpos::cli::kDeclined) << err_.str();
    EXPECT_EQ(Journal().Find("put_Port(8888)"), 3) << Journal().Joined();
    EXPECT_EQ(Journal().Count("byname:Amount=1051"), 1);
    // rfind with position 0 matches at the start or not at all, so this checks how the JSON begins
    // and leaves the later fields open.
    EXPECT_EQ(out_.str().rfind("{\"TransactionNo\":\"000042\"", 0), 0u) << out_.str();
    // The adapter is gone with the command: the component is let go of.
    EXPECT_EQ(Journal().Count("Unadvise"), 1);
}

// "-5" follows --count as a separate argument and must be read as its value, not as an unknown
// option. No --amount is given, yet Amount=10000 has to be pushed.
TEST_F(CliTest, LogsTakeANegativeCountAndTheDefaultAmount) {
    auto answer = FakeLogResult::Make();
    // With an empty list of logs, the status line "0 - OK" is the whole output.
    answer->SetLogs({}).SetStatusCode(0).SetStatusText(u"OK");
    AnswerWith("AsyncLastTransactions(-5,1)", pcpos::DISPID_LogResultEvent, answer);
    const int status = pcpos::cli::Main({"pcpos-cli", "logs", "--ip", "127.0.0.1", "--port", "8888", "--count", "-5"},
                                        Io(), interrupts_);
    EXPECT_EQ(status, 0) << err_.str();
    EXPECT_EQ(Journal().Count("byname:Amount=10000"), 1);
    EXPECT_EQ(out_.str(), "0 - OK\n");
}

// The serial port takes the place of both --ip and --port: ComPortName is pushed, and no journal
// entry may begin with put_Port.
TEST_F(CliTest, SerialNeedsNoAddress) {
    AnswerSale(SaleResult(0, u"00"));
    EXPECT_EQ(pcpos::cli::Main({"pcpos-cli", "sale", "--serial", "COM3", "--amount", "10"}, Io(), interrupts_), 0)
        << err_.str();
    EXPECT_EQ(Journal().Count("byname:ComPortName=COM3"), 1);
    EXPECT_EQ(Journal().CountPrefix("put_Port"), 0);
}

// The search takes its port as its own argument: --ip alone is enough, and
// only Ip is pushed. No event marks the search's end, so every answer is
// printed, and the command collects for the search's own time (its second
// argument, 300 ms here) and a grace of 1 s: not less, or the last answers
// of a real search would be lost, nor the fixed 10 s window.
struct SearchCase {
    const char* name;
    // One text for each discovery event, in the order fired; empty when no terminal answers.
    std::vector<const char16_t*> events;
    int exit;
    // Compared exactly, so the order of the answers and the lines between them count as well.
    const char* out;
    const char* err;
};

class SearchFromTheCommandLine : public CliTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchFromTheCommandLine, NeedsOnlyTheAddressAndCollectsForTheSearchsTime) {
    // Each text becomes an event with a single string argument, queued as the answer to the exact
    // call PcPosSearchPos(8888,300); other arguments would not match that text.
    std::vector<Event> events;
    for (const char16_t* text : GetParam().events)
        events.push_back({pcpos::DISPID_PosDiscoveryEvent, {pcpos::ole::Variant::Str(text)}});
    AnswerWithEvents("PcPosSearchPos(8888,300)", events);
    // The steady clock cannot be set back or forward, so a change of the system time during the
    // run does not upset the bounds below.
    const auto started = std::chrono::steady_clock::now();
    const int status = pcpos::cli::Main({"pcpos-cli", "call", "PcPosSearchPos", "8888", "300", "--ip", "127.0.0.9"},
                                        Io(), interrupts_);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(status, GetParam().exit) << err_.str();
    EXPECT_EQ(out_.str(), GetParam().out);
    EXPECT_EQ(err_.str(), GetParam().err);
    EXPECT_EQ(Journal().Count("byname:Ip=127.0.0.9"), 1) << Journal().Joined();
    // 8888 is an argument of the search here, and must not be pushed as the Port property too.
    EXPECT_EQ(Journal().CountPrefix("put_Port"), 0);
    EXPECT_EQ(Journal().Count("PcPosSearchPos(8888,300)"), 1);
    // 300 ms of search and 1000 ms of grace make 1300 ms at the least.
    EXPECT_GE(took, 1300ms);
    // 8 s leaves a slow machine ample room and still lies below 10 s, so a fall back to the fixed
    // window would be noticed.
    EXPECT_LT(took, 8s);
}

// The row without events must take the same time as the one with three, since silence does not end
// the search early.
INSTANTIATE_TEST_SUITE_P(
    Cli, SearchFromTheCommandLine,
    ::testing::Values(
        SearchCase{"three_found",
                   {u"127.0.0.1:8888 serial_number=S1 model=M terminal_id=T1",
                    u"127.0.0.2:8888 serial_number=S2 model=M terminal_id=T2",
                    u"127.0.0.3:8888 serial_number=S3 model=M terminal_id=T3"},
                   0,
                   "Event: PosDiscoveryEvent (20)\n127.0.0.1:8888 serial_number=S1 model=M terminal_id=T1\n"
                   "Event: PosDiscoveryEvent (20)\n127.0.0.2:8888 serial_number=S2 model=M terminal_id=T2\n"
                   "Event: PosDiscoveryEvent (20)\n127.0.0.3:8888 serial_number=S3 model=M terminal_id=T3\n",
                   ""},
        SearchCase{"none_found", {}, 1, "", "No terminal answered the search.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both commands write to the same stream, so the version and the ports are expected one after the
// other. No ComponentChoice is passed, and the version then comes without an "Answered by" line.
TEST_F(CliTest, VersionAndPortsFromTheCommandLine) {
    EXPECT_EQ(pcpos::cli::Main({"pcpos-cli", "version"}, Io(), interrupts_), 0);
    EXPECT_EQ(pcpos::cli::Main({"pcpos-cli", "ports"}, Io(), interrupts_), 0);
    EXPECT_EQ(out_.str(), "7.3.1.0\nCOM1\nCOM2\n");
}

// The program's platform part: told whether --reference was given (before
// or after the command), only once the command line has parsed; version
// prints what it describes, asked before anything is activated.
struct ChoiceCase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    int exit;
    // Holds the number of calls as well as their values: {false} means one call with false, {}
    // means no call at all.
    std::vector<bool> provided;  // the arguments `provide` was called with
    std::string out;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ComponentChoiceTest : public CliTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ComponentChoiceTest, ProvidedAfterParsingAndDescribedBeforeActivation) {
    const ChoiceCase& c = GetParam();
    std::vector<bool> provided;
    // Starts at -1, a value no count of calls can have, so the check for 0 below also fails when
    // describe was not called.
    int factoryCallsWhenDescribed = -1;
    pcpos::cli::ComponentChoice choice;
    // Both callbacks hold references to locals of this test, which is sound because Main is done
    // with before they go out of scope.
    choice.provide = [&](bool reference) { provided.push_back(reference); };
    choice.describe = [&](bool reference) {
        factoryCallsWhenDescribed = component_->FactoryCalls();
        return std::string(reference ? "built-in reference" : "C:\\Vendor\\PcPos.dll (InprocServer32)");
    };
    std::vector<std::string> args{"pcpos-cli"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(pcpos::cli::Main(args, Io(), interrupts_, choice), c.exit) << err_.str();
    EXPECT_EQ(provided, c.provided);
    EXPECT_EQ(out_.str(), c.out);
    // Rows that expect no description, such as ports and the refused command line, skip this
    // check, as the count would still be -1.
    if (c.out.find("Answered by") != std::string::npos) {
        EXPECT_EQ(factoryCallsWhenDescribed, 0);
    }
}

// The flag gives {true} on either side of the command. The row with "extra" gives {}: reading
// --reference is not enough, the whole line has to parse before provide is called.
const ChoiceCase kChoiceCases[] = {
    {"Registered", {"version"}, 0, {false}, "7.3.1.0\nAnswered by: C:\\Vendor\\PcPos.dll (InprocServer32)\n"},
    {"ReferenceBeforeTheCommand", {"--reference", "version"}, 0, {true}, "7.3.1.0\nAnswered by: built-in reference\n"},
    {"ReferenceAfterTheCommand", {"version", "--reference"}, 0, {true}, "7.3.1.0\nAnswered by: built-in reference\n"},
    {"PortsSayNothingAboutIt", {"--reference", "ports"}, 0, {true}, "COM1\nCOM2\n"},
    {"BadCommandLineProvidesNothing", {"--reference", "version", "extra"}, 64, {}, ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, ComponentChoiceTest, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Errors that say what to do: the nearest names for a slip of the fingers,
// the address the component takes, a wait that had nothing to abort, the
// system's reason for a script, and each command's own statuses in its help.
struct GuidanceCase {
    const char* name;
    std::vector<std::string> args;  // after the program name; "{script}" is the script's file
    std::string script;             // written to a file of the test's own when not empty
    int exit;
    std::string err;  // exactly when it ends in a newline, else somewhere in it
    std::string out;  // somewhere on stdout
    // Texts that must not be on stdout, used to show that one command's help leaves out what
    // belongs to others.
    std::vector<std::string> notOut;
};

void PrintTo(const GuidanceCase& c, std::ostream* os) { *os << c.name; }

class Guidance : public CliTest, public ::testing::WithParamInterface<GuidanceCase> {};

TEST_P(Guidance, SaysWhatToDo) {
    const GuidanceCase& c = GetParam();
    // The case's name is part of the file name, so cases run side by side do not overwrite each
    // other's script.
    const std::string file = ::testing::TempDir() + "guidance-" + c.name + ".txt";
    // The stream is a temporary, closed at the end of this statement, so the script is on disk
    // before Main opens it.
    if (!c.script.empty()) std::ofstream(file) << c.script;
    std::vector<std::string> args{"pcpos-cli"};
    for (std::string a : c.args) {
        // 8 is the length of "{script}". Text after it is kept: "{script}-missing" becomes the
        // path with "-missing" added, a file this test does not write.
        if (const auto at = a.find("{script}"); at != std::string::npos) a.replace(at, 8, file);
        args.push_back(a);
    }
    EXPECT_EQ(pcpos::cli::Main(args, Io(), interrupts_), c.exit) << out_.str() << err_.str();
    std::string err = err_.str();
    if (const auto at = err.find(file); at != std::string::npos) err.replace(at, file.size(), "FILE");
    // A final newline in the row asks for the whole of stderr, which also rules out further
    // messages. Without it the text may stand anywhere, and an empty one matches whatever was
    // written.
    if (!c.err.empty() && c.err.back() == '\n') {
        EXPECT_EQ(err, c.err);
    } else {
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
    }
    EXPECT_NE(out_.str().find(c.out), std::string::npos) << out_.str();
    for (const std::string& absent : c.notOut) EXPECT_EQ(out_.str().find(absent), std::string::npos) << absent;
    // Nothing here asks the component to abort what it never started.
    if (component_->FactoryCalls() > 0) {
        EXPECT_EQ(Journal().Count("AbortOperation"), 0);
    }
}

const GuidanceCase kGuidanceCases[] = {
    {"MistypedCommand", {"salee"}, "", 64, "pcpos-cli: unknown command 'salee'; did you mean 'sale'?\n", "", {}},
    {"SwappedLetters",
     {"lgos", "--count", "1"},
     "",
     64,
     "pcpos-cli: unknown command 'lgos'; did you mean 'logs'?\n",
     "",
     {}},
    {"CommandAfterTheGlobalFlag",
     {"--reference", "shel"},
     "",
     64,
     "pcpos-cli: unknown command 'shel'; did you mean 'shell'?\n",
     "",
     {}},
    {"MistypedMember",
     {"call", "SetOrdrId", "x"},
     "",
     64,
     "Unknown member 'SetOrdrId'; did you mean 'SetOrderId'? `pcpos-cli members` lists them.\n",
     "",
     {}},
    {"MemberWithSeveralNear",
     {"call", "SetSaleID2"},
     "",
     64,
     "Unknown member 'SetSaleID2'; did you mean 'SetSaleId'",
     "",
     {}},
    {"MistypedProperty",
     {"call", "Amount", "--set", "Amout=1"},
     "",
     64,
     "--set Amout: the component has no such property; did you mean 'Amount'? `pcpos-cli members` lists them.\n",
     "",
     {}},
    {"MistypedWaitInAScript",
     {"run", "{script}"},
     "SetOrderId x\nwiat 16\n",
     64,
     "FILE:2: Unknown member 'wiat'; did you mean 'wait'? `pcpos-cli members` lists them.\nNothing was run.\n",
     "",
     {}},
    {"WaitWithNothingRunning",
     {"run", "{script}", "--timeout", "1"},
     "wait\n",
     4,
     "No event within 1 s; nothing was awaited (wait starts nothing), so nothing was aborted.\n",
     "",
     {}},
    {"ScriptThatDoesNotExist",
     {"run", "{script}-missing"},
     "",
     64,
     "pcpos-cli run: the script 'FILE-missing' cannot be read: No such file or directory.\n",
     "",
     {}},
    {"HostName",
     {"sale", "--ip", "localhost", "--port", "8888", "--amount", "1"},
     "",
     64,
     "--ip: 'localhost' is not an IPv4 address; the component takes the terminal's address (such as 127.0.0.1), "
     "not a host name",
     "",
     {}},
    {"AddressWithAFifthPart",
     {"logs", "--ip", "127.0.0.1.5", "--port", "8888", "--count", "1"},
     "",
     64,
     "'127.0.0.1.5' is not an IPv4 address",
     "",
     {}},
    {"AddressOutOfRange",
     {"call", "NewPcPos", "--ip", "256.0.0.1", "--port", "8888"},
     "",
     64,
     "'256.0.0.1' is not an IPv4 address",
     "",
     {}},
    {"ScriptHostName",
     {"run", "{script}", "--ip", "pos.shop", "--port", "8888"},
     "SetOrderId x\n",
     64,
     "'pos.shop' is not an IPv4 address",
     "",
     {}},
    {"SaleHelpListsTheSalesStatuses",
     {"sale", "--help"},
     "",
     0,
     "",
     "  0   approved (status 0 and response code 00)\n",
     {"register", "PcPosSearchPos", "--keep-going", "boolean", "wait:"}},
    {"LogsHelpListsTheListsStatuses",
     {"logs", "--help"},
     "",
     0,
     "",
     "  0   listed (status 0)\n",
     {"response code 00", "register", "boolean"}},
    {"VersionHelp", {"version", "--help"}, "", 0, "", "  0   printed\n", {"130", "  4 ", "register"}},
    {"RegisterHelp", {"register", "--help"}, "", 0, "", "  6   not an administrator", {"response code", "130"}},
    {"RunHelp", {"run", "--help"}, "", 0, "", "--keep-going the\n  highest", {"regsvr32"}},
    {"ProgramHelpListsThemAll", {"--help"}, "", 0, "", "register and unregister", {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, Guidance, ::testing::ValuesIn(kGuidanceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On a terminal a long wait shows one line saying what it waits for and for
// how long, drawn over itself and gone before anything else is said; on a
// pipe, or with --json, no such line is ever written.
struct WaitingLineCase {
    const char* name;
    std::vector<std::string> args;  // after the program name; "{script}" is a script holding `wait`
    int exit;
    // The line as the terminal shows it, before and after the seconds waited
    // (1 s, or later on a slow machine).
    std::string line;
    // Kept apart from the beginning because the seconds waited stand between the two and depend on
    // the machine.
    std::string lineEnd;
    std::string end;  // what is said once the wait is over
};

void PrintTo(const WaitingLineCase& c, std::ostream* os) { *os << c.name; }

class WaitingLine : public CliTest, public ::testing::WithParamInterface<WaitingLineCase> {};

// Each row runs twice with the terminal flag set, first plain and then with --json, so the second
// run shows that --json alone is enough to keep the line away.
TEST_P(WaitingLine, ShowsOnlyOnATerminalAndIsGoneBeforeTheEnd) {
    const WaitingLineCase& c = GetParam();
    const std::string script = ::testing::TempDir() + "long-wait.txt";
    std::ofstream(script) << "wait\n";
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "plain");
        // Empties what the plain run wrote; its carriage returns would otherwise fail the check of
        // the JSON run.
        err_.str("");
        std::vector<std::string> args{"pcpos-cli"};
        for (const std::string& a : c.args) args.push_back(a == "{script}" ? script : a);
        if (json) args.push_back("--json");
        pcpos::cli::Output io = Io();
        // Io() supplies the fixture's streams; setting the flag makes Main treat them as a
        // terminal, though they are strings in memory.
        io.terminal = true;
        EXPECT_EQ(pcpos::cli::Main(args, io, interrupts_), c.exit);
        const std::string err = err_.str();
        if (json) {
            EXPECT_EQ(err.find('\r'), std::string::npos) << err;
            continue;
        }
        const auto shown = err.find("\r" + c.line);
        ASSERT_NE(shown, std::string::npos) << err;
        // Takes the text between this carriage return and the next, that is, one drawing of the
        // line. With returns at 10 and 60 it is the 49 characters from 11 to 59.
        const std::string line = err.substr(shown + 1, err.find('\r', shown + 1) - shown - 1);
        // Checks the end of that one drawing, so the total of 2 s and the hint about Ctrl+C must
        // be on the same line as the beginning.
        EXPECT_TRUE(line.ends_with(c.lineEnd)) << line;
        // Erased with blanks over its whole width before the end is said.
        const auto erased = err.find("\r" + std::string(line.size(), ' ') + "\r", shown);
        ASSERT_NE(erased, std::string::npos) << err;
        // The blanks must come first, or the closing message would be written over the remains of
        // the line.
        EXPECT_LT(erased, err.find(c.end)) << err;
    }
}

// The search asks for 16 ms, which with its grace would be about 1 s, but --timeout 2 decides:
// both the line and the closing message speak of 2 s. A silent search ends with status 1, a wait
// that saw no event with 4.
const WaitingLineCase kWaitingLineCases[] = {
    {"Wait",
     {"run", "{script}", "--timeout", "2"},
     4,
     "wait: waiting for an event: ",
     " s of 2 s; Ctrl+C aborts",
     "No event within 2 s"},
    {"Discovery",
     {"call", "PcPosSearchPos", "8888", "16", "--timeout", "2"},
     1,
     "PcPosSearchPos: collecting answers: ",
     " s of 2 s, 0 so far; Ctrl+C ends",
     "No terminal answered within 2 s."},
};
INSTANTIATE_TEST_SUITE_P(Cases, WaitingLine, ::testing::ValuesIn(kWaitingLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// describe has an answer ready here, yet stdout must stay empty: what it returns may not be
// printed before the component has been activated.
TEST_F(CliTest, VersionPrintsNothingWhenActivationFails) {
    component_->FailActivation(ole::MakeStatus(0x80040154u));
    pcpos::cli::ComponentChoice choice;
    choice.describe = [](bool) { return std::string("nothing registered"); };
    EXPECT_EQ(pcpos::cli::Main({"pcpos-cli", "version"}, Io(), interrupts_, choice), pcpos::cli::kNotStarted);
    EXPECT_EQ(out_.str(), "");
    // The whole message is compared, class identifier included, so the user can see which class
    // could not be created.
    EXPECT_EQ(err_.str(), pcpos_test::ExpectedStatusText(0x80040154u, "Class not registered") +
                              ", ClassID: {24AF1275-4E31-4F79-AD99-80AD5945066A}.\n");
}

}  // namespace
}  // namespace cli_test
