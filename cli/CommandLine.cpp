// The command line: CLI11 turns it into one of the commands of Commands.h.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>
#include <filesystem>
#include <sstream>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "unicode/Program.h"
#include "LineReader.h"
#include "Members.h"
#include "Plan.h"
#include "Register.h"
#include "Shown.h"
#include "Suggest.h"

namespace pcpos::cli {

namespace {

// Each command's help lists the statuses that command can give; the
// program's own help lists them all.
constexpr const char* kStatusApproved =
    "  0   approved (status 0 and response code 00)\n"
    "  1   the terminal answered but did not approve\n";
// For logs, where a positive status is still an answer; sale uses the text above because it also
// needs a response code.
constexpr const char* kStatusListed =
    "  0   listed (status 0)\n"
    "  1   the terminal answered with a positive status\n";
// Shared by the help of `call`, `run` and `shell`, so a change here shows in all three.
constexpr const char* kStatusCall =
    "  0   done: a transaction or log result approved (as for sale and logs),\n"
    "      a boolean true, anything else once read; PcPosSearchPos: a terminal\n"
    "      answered within its window (--timeout, default its TIMEOUT plus 1 s,\n"
    "      or 10 s when TIMEOUT is no number)\n"
    "  1   a transaction or log result not approved, a boolean false;\n"
    "      PcPosSearchPos: no terminal answered\n";
constexpr const char* kStatusNoAnswer =
    "  2   no usable answer (a negative status, or a result that could not be read)\n";
constexpr const char* kStatusNotStarted =
    "  3   nothing started (the component could not be activated, a number did not\n"
    "      convert, or the component refused a setting or the request)\n";
// For sale, logs and `call`; `run` and `shell` use the next text, which adds the `wait` line that
// only scripts have.
constexpr const char* kStatusTimedOut =
    "  4   no result within --timeout seconds, nor within 10 s after the abort\n"
    "      asked for then (a result that still comes gives its own status)\n";
constexpr const char* kStatusWaitTimedOut =
    "  4   no result within --timeout seconds, nor within 10 s after the abort\n"
    "      asked for then (a result that still comes gives its own status);\n"
    "      wait: no event within --timeout\n";
constexpr const char* kStatusUsage = "  64  the command line is wrong\n";
constexpr const char* kStatusUsageCall =
    "  64  the command line is wrong (also an unknown member, a wrong number of\n"
    "      arguments, a --set of no writable property)\n";
// Goes into the help of `run`, the command that reads a whole script before it starts anything.
constexpr const char* kStatusUsageScript =
    "  64  the command line is wrong, or the script has errors (each said as\n"
    "      FILE:LINE; nothing runs then), or it cannot be read (with the system's\n"
    "      reason)\n";
constexpr const char* kStatusInterrupted =
    "  130 a second Ctrl+C while waiting (the first one asks the terminal to abort)\n";
// Goes into Statuses as its second argument, so it has no line break at its end. The shell's help
// leaves it out.
constexpr const char* kPromise =
    "The component answers every request exactly once, within the timeouts it is\n"
    "given; --timeout (default 180 s) is for one that does not (see docs/cli.md).";
// The same wording stands again inside ProgramFooter, apart from the last line, so a change to one
// belongs in the other too.
constexpr const char* kStatusRegister =
    "  0   done, or (unregister --only-ours) left alone, with the reason printed\n"
    "  3   the DLL could not be loaded, or its registration failed otherwise\n"
    "  5   refused: another component holds the class, a ProgID or the type library\n"
    "      (regsvr32 shows 0x80040201 or 0x80040200); nothing was changed\n"
    "  6   not an administrator (regsvr32 shows 0x80070005): run as administrator,\n"
    "      or use --user\n"
    "  64  the command line is wrong, or not on Windows\n";

// Joins the pieces with nothing between them: each piece in the list brings its own line break,
// and without one the next piece, or `after`, would run on in the same line. Line breaks at the
// very end are cut, so a help text ends the same way whether or not `after` is given.
std::string Statuses(std::initializer_list<const char*> lines, const char* after = nullptr) {
    std::string text = "Exit status:\n";
    for (const char* line : lines) text += line;
    if (after) text += after;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Puts the statuses of the commands into one list, worded more briefly than in each command's own
// help. Only the pieces that read the same everywhere are shared constants; the rest is written
// out here and has to be kept in step by hand.
std::string ProgramFooter() {
    return Statuses({"  0   approved (sale: status 0 and response code 00; logs: status 0; call: a\n"
                     "      transaction or log result likewise, a boolean true, anything else read)\n"
                     "  1   the terminal answered but did not approve (logs: a positive status;\n"
                     "      call: a boolean false)\n",
                     kStatusNoAnswer, kStatusNotStarted, kStatusTimedOut,
                     "  64  the command line is wrong (call: also an unknown member, a wrong number\n"
                     "      of arguments, a --set of no writable property)\n",
                     kStatusInterrupted,
                     "run: the status of the first line that fails, or 0; with --keep-going the\n"
                     "highest status of all lines (a second Ctrl+C still ends the script: 130).\n"
                     "A script with errors runs nothing: 64, each error as FILE:LINE; so does one\n"
                     "that cannot be read (a directory, a failed read), with the system's reason.\n"
                     "shell: the status of the last line run. PcPosSearchPos: 0 when a terminal\n"
                     "answered within its window (--timeout, default its TIMEOUT plus 1 s, or\n"
                     "10 s when TIMEOUT is no number), 1 when none did; --ip alone is enough there.\n"
                     "register and unregister (Windows only; elsewhere 64):\n"
                     "  0   done, or (unregister --only-ours) left alone, with the reason printed\n"
                     "  3   the DLL could not be loaded, or its registration failed otherwise\n"
                     "  5   refused: another component holds the class, a ProgID or the type library\n"
                     "      (regsvr32 shows 0x80040201 or 0x80040200); nothing was changed\n"
                     "  6   not an administrator (regsvr32 shows 0x80070005): run as administrator,\n"
                     "      or use --user\n"},
                    kPromise);
}

// The order given in the text leaves out 64, because a script with errors runs no line and so has
// no line statuses to compare.
std::string RunFooter() {
    return Statuses({"  the status of the first line that fails, or 0; with --keep-going the\n"
                     "  highest status of all lines (0 < 1 < 2 < 3 < 4 < 130), each line's as\n"
                     "  `call` gives it:\n",
                     kStatusCall, kStatusNoAnswer, kStatusNotStarted, kStatusWaitTimedOut, kStatusUsageScript,
                     "  130 a second Ctrl+C while waiting; it ends the script even with --keep-going\n"},
                    kPromise);
}

std::string ShellFooter() {
    return Statuses({"  the status of the last line run, as `call` gives it:\n", kStatusCall, kStatusNoAnswer,
                     kStatusNotStarted, kStatusWaitTimedOut,
                     "  64  the command line is wrong, or the last line had an error\n", kStatusInterrupted});
}

// The names of the commands, for "did you mean" before CLI11 reads a word.
std::vector<std::string> CommandNames(const CLI::App& app) {
    std::vector<std::string> names;
    // With a filter, CLI11 gives the declared subcommands; without one it gives those already
    // parsed, which would be none at this point. That is why a filter that accepts everything is
    // passed.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(command->get_name());
    return names;
}

// The first word that is not an option names the command; only the program's
// own flags (--reference, --help) can come before it.
std::optional<std::string> UnknownCommand(const std::vector<std::string>& args, const CLI::App& app) {
    const std::vector<std::string> names = CommandNames(app);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--") return std::nullopt;
        // Skipping just the dashed word is enough while the program's own options are flags. An
        // option with a value declared on the program itself would have its value taken for the
        // command here. An empty argument is not skipped and counts as an unknown command.
        if (!args[i].empty() && args[i][0] == '-') continue;
        if (std::find(names.begin(), names.end(), args[i]) != names.end()) return std::nullopt;
        return args[i];
    }
    return std::nullopt;
}

// The component takes the terminal's address, not a name to look up: a name
// would only come back from it as a failed connection, after the sale began.
std::string CheckAddress(std::string& text) {
    // Only spaces around the address are forgiven, and only for the check: `text` is left as it
    // is, although a CLI11 validator could change it, because the value is passed on as typed.
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    const std::string core = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    int parts = 0;
    // An empty or blank value fails here at once, and the loop does not run.
    bool fine = !core.empty();
    for (std::size_t at = 0; fine && at <= core.size(); ++parts) {
        const std::size_t dot = std::min(core.find('.', at), core.size());
        const std::string part = core.substr(at, dot - at);
        // The order matters: std::stoi throws on a part that is empty or has no digits and
        // overflows on a very long one, so it runs only after length and digits are known to be
        // right. "256" fails on the range, while leading zeros as in "010" are accepted.
        fine = !part.empty() && part.size() <= 3 && part.find_first_not_of("0123456789") == std::string::npos &&
               std::stoi(part) <= 255;
        at = dot + 1;
    }
    if (fine && parts == 4) return {};
    // The text is echoed through Shown and not raw, since it is whatever was typed.
    return "'" + Shown(text) +
           "' is not an IPv4 address; the component takes the terminal's address (such as "
           "127.0.0.1), not a host name";
}

// The options keep references into `c`, so it must live until parsing is over; Main keeps these
// objects as locals for that reason. What is required is left to RequireConnection.
void AddConnection(CLI::App& command, Connection& c) {
    auto* ip = command.add_option("--ip", c.ip, "Terminal's IPv4 address, passed on as typed")
                   ->type_name("ADDR")
                   ->check(CLI::Validator(CheckAddress, ""));
    auto* port =
        command.add_option("--port", c.port, "Terminal port, converted as the window converts it")->type_name("TEXT");
    // CLI11 applies excludes both ways, so --serial with --ip or with --port is a parse error
    // whichever comes first. Later code can therefore rely on having either a serial port or
    // network settings, not both.
    command.add_option("--serial", c.serial, "Use this serial port instead of the network")
        ->type_name("NAME")
        ->excludes(ip)
        ->excludes(port);
}

// `wait` is captured by reference and written while parsing, so it must outlive the parse. Without
// the option its limit keeps the default it was built with; whether the option was typed is
// recorded later, in `given`.
void AddWaitLimit(CLI::App& command, WaitLimit& wait) {
    command
        .add_option_function<int>(
            "--timeout", [&wait](int seconds) { wait.limit = std::chrono::seconds(seconds); },
            "Seconds to wait for the result before asking the component to abort (default 180)")
        ->type_name("SECONDS")
        // Said before the range, which would call "1e2" or "1.5" out of it.
        ->check(CLI::Validator(
            [](std::string& text) {
                // A leading minus is stepped over, so "-5" counts as a whole number and gets the
                // clearer range message. "1e2" stops at index 1 and is refused here, as is "+5" at
                // index 0.
                const std::size_t digits = text.find_first_not_of("0123456789", text.rfind('-', 0) == 0 ? 1 : 0);
                // The second half catches "-" and the empty text, which have no wrong character
                // but no digit either.
                const bool whole = digits == std::string::npos && text.find_first_of("0123456789") != std::string::npos;
                // An empty string is how a CLI11 validator says that the value is accepted.
                return whole ? std::string() : "must be a whole number of seconds";
            },
            ""))
        ->check(CLI::Range(1, 24 * 60 * 60));
}

// --ip and --port are needed unless --serial is given; CLI11 has no
// "required unless", so this is checked after parsing.
void RequireConnection(const CLI::App& command, const Connection& c) {
    // Must be called inside the try block around the parse: it throws a CLI11 parse error, which
    // is then printed like the parser's own. When both options are missing, --ip is the one named,
    // as the first in the list.
    if (c.serial) return;
    for (const char* name : {"--ip", "--port"})
        if (command.count(name) == 0) throw CLI::RequiredError(std::string(name) + " (or --serial)");
}

// `run` and `shell` take the same settings as `call`, pushed once.
struct ScriptCommand {
    // Null until AddScriptOptions sets it, so CheckScriptOptions may only be called after that.
    CLI::App* command = nullptr;
    ScriptOptions options;
    // Where the parser writes. It is copied into options.connection only when a connection option
    // was typed, so that "no settings" stays distinct from "empty settings".
    Connection connection;
    // Only `run` binds an argument to this; for `shell` it keeps its default and is not read.
    std::string file = "-";
};

// Registers references to the fields of `s`, so `s` must neither move nor go away before parsing
// is done.
void AddScriptOptions(CLI::App& command, ScriptCommand& s) {
    s.command = &command;
    AddConnection(command, s.connection);
    command
        .add_option("--amount", s.options.amount,
                    "Amount pushed with the settings (default 10000 when a "
                    "connection is given)")
        ->type_name("TEXT");
    command.add_flag("--json", s.options.json, "Print each step's result as one JSON object on a line of its own");
    AddWaitLimit(command, s.options.wait);
}

// Finishes what the parser cannot decide, and has to run after it, inside the same try block.
void CheckScriptOptions(ScriptCommand& s) {
    // An App converts to true once it was named on the command line. Without this test the command
    // that was not chosen would be checked as well.
    if (!*s.command) return;
    // One connection option is enough to ask for a whole connection: --port alone is refused for
    // want of --ip, while none of the three means that no settings are given.
    if (s.command->count("--ip") + s.command->count("--port") + s.command->count("--serial") > 0) {
        RequireConnection(*s.command, s.connection);
        s.options.connection = s.connection;
    }
    // Keeps a typed `--timeout 180` apart from the default of the same length.
    s.options.wait.given = s.command->count("--timeout") > 0;
}

// `test`: acceptance plans, each case on an instance of its own.
struct TestCommand {
    CLI::App* command = nullptr;
    PlanOptions options;
    // As in ScriptCommand, the parser's target; copied into the options only when a connection
    // option was typed.
    Connection connection;
    std::vector<std::string> files;
};

// A raw string, so its line breaks and spacing appear in the help as they stand here. It does not
// go through Statuses and carries its own exit status text.
constexpr const char* kTestFooter = R"(A plan is a `run` script cut into cases, each on a fresh component instance
with this command line's settings pushed:
  case NAME                  starts a case
  expect WHAT [OP] VALUE     checks the step before it: WHAT is status, event
                             (name or DISPID) or a result field by its name
                             (any case; Logs.Count, Logs[1].Amount); OP is =
                             (the default), !=, < <= > >= (numbers) or ~ (a
                             regular expression)
  STEP --abort-after SECONDS an Async... step asks for an abort that long after
                             it started, then waits for its answer
  STEP --set NAME=VALUE      sets a property for that step only
A step whose status is not 0 fails its case unless the next line expects its
status; the first failing line ends its case.
Exit status: 0 every case passed, 1 one failed, 64 a plan with errors (each
as FILE:LINE, nothing run) or a report that cannot be written, 130 a second
Ctrl+C while waiting. See docs/cli.md, and docs/plans/acceptance.txt.)";

// Same lifetime rule as AddScriptOptions: `t` must stay in place until parsing and checking are
// done.
void AddTestCommand(CLI::App& app, TestCommand& t) {
    t.command = app.add_subcommand(
        "test", "Run acceptance plans: cases of `run` lines with expectations, each on a fresh instance");
    t.command->footer(kTestFooter);
    t.command->add_option("plans", t.files, "The plan files, run in order")->type_name("PLAN")->required();
    AddConnection(*t.command, t.connection);
    t.command
        ->add_option("--amount", t.options.amount,
                     "Amount pushed with the settings for every case (default 10000 when a connection is given)")
        ->type_name("TEXT");
    t.command->add_option("--junit", t.options.junit, "Also write a JUnit XML report to FILE")->type_name("FILE");
    t.command->add_flag("--json", t.options.json, "Print one JSON object per case instead of the text lines");
    AddWaitLimit(*t.command, t.options.wait);
}

// The counterpart of CheckScriptOptions for plans, with the same all-or-nothing rule for the
// connection.
void CheckTestOptions(TestCommand& t) {
    if (!*t.command) return;
    if (t.command->count("--ip") + t.command->count("--port") + t.command->count("--serial") > 0) {
        RequireConnection(*t.command, t.connection);
        t.options.connection = t.connection;
    }
    t.options.wait.given = t.command->count("--timeout") > 0;
}

// Whether an option of the program or of any of its commands takes a value,
// so that a bad value is named by its option.
bool TakesValue(const CLI::App& app, std::string_view name) {
    // Includes commands that were not chosen, because this is asked before parsing, when the
    // chosen command is not known yet.
    std::vector<const CLI::App*> apps = app.get_subcommands([](const CLI::App*) { return true; });
    apps.push_back(&app);
    for (const CLI::App* a : apps) {
        const CLI::Option* option = a->get_option_no_throw(std::string(name));
        // A flag expects no value, so its maximum is 0. The first option found under the name
        // decides, commands before the program itself, which works as long as a name is a flag in
        // every command or takes a value in every command: --json is always a flag, --amount never
        // is.
        if (option && option->nonpositional()) return option->get_expected_max() > 0;
    }
    return false;
}

}  // namespace

// Runs one command line from the words to the exit status. The order is deliberate: declare the
// options, refuse broken text and unknown commands, parse and cross-check, run the commands that
// need no component, read scripts and plans, and only then provide the component and run the rest.
// Each stage returns by itself on failure, so nothing later has happened by then. The option
// structs are locals because the parser holds references to them.
int Main(const std::vector<std::string>& args, Output io, Interrupts& interrupts, const ComponentChoice& component) {
    CLI::App app{
        "Drives a card payment terminal through the payment component, as the test console's "
        "window does, and prints the outcome.",
        "pcpos-cli"};
    app.footer(ProgramFooter());
    // Exactly one command. The fallthrough setting below has to come before the first
    // add_subcommand, since a subcommand copies it from its parent when it is created.
    app.require_subcommand(1);
    // Global options may also follow the command.
    app.fallthrough();

    bool reference = false;
    app.add_flag("--reference", reference,
                 "Use the built-in reference component (it speaks to pcpos-simulator) instead of the one the "
                 "machine has registered; on Linux it is always used");

    SaleOptions sale;
    auto* saleCommand = app.add_subcommand("sale", "Start a sale and wait for its result");
    AddConnection(*saleCommand, sale.connection);
    saleCommand->add_option("--amount", sale.amount, "Amount, passed on as typed")->type_name("TEXT")->required();
    saleCommand->add_flag("--json", sale.json, "Print the result as one JSON object");
    AddWaitLimit(*saleCommand, sale.wait);
    saleCommand->footer(Statuses(
        {kStatusApproved, kStatusNoAnswer, kStatusNotStarted, kStatusTimedOut, kStatusUsage, kStatusInterrupted},
        kPromise));

    LogsOptions logs;
    auto* logsCommand = app.add_subcommand("logs", "Ask the terminal for its last transactions");
    AddConnection(*logsCommand, logs.connection);
    // Kept as text, so a count that is no number passes the parser and shows up as status 3, not
    // as a usage error.
    logsCommand->add_option("--count", logs.count, "How many transactions, converted as the window converts it")
        ->type_name("TEXT")
        ->required();
    logsCommand->add_option("--amount", logs.amount, "Amount pushed with the settings, as the window does")
        ->type_name("TEXT")
        ->capture_default_str();
    logsCommand->add_flag("--json", logs.json, "Print the entries and the status as one JSON object");
    AddWaitLimit(*logsCommand, logs.wait);
    logsCommand->footer(
        Statuses({kStatusListed, kStatusNoAnswer, kStatusNotStarted, kStatusTimedOut, kStatusUsage, kStatusInterrupted},
                 kPromise));

    CallOptions call;
    // This and `sets` are only collected while parsing; they are checked and moved into `call`
    // afterwards, once it is known which member is called.
    Connection callConnection;
    std::vector<std::string> sets;
    auto* callCommand = app.add_subcommand(
        "call", "Call any member of the component (see `members`) and print what it gives, result objects in full");
    callCommand->add_option("member", call.member, "The member's name, as in the interface")->required();
    // Takes the words left over after the member's name, in the order typed.
    callCommand->add_option("args", call.args,
                            "Its arguments in order; numbers are converted as the window converts "
                            "them (put -- before an argument that starts with -)");
    AddConnection(*callCommand, callConnection);
    callCommand
        ->add_option("--amount", call.amount,
                     "Amount pushed with the settings (default 10000 when a "
                     "connection is given)")
        ->type_name("TEXT");
    // A list option would otherwise also swallow the words after its value: in `call --set A=1
    // Name 5` it would take "Name" and "5". With one value each, --set is repeated for more
    // properties.
    callCommand->add_option("--set", sets, "Write a property before the call, the way the window writes it")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    callCommand->add_flag("--json", call.json, "Print the result as one JSON object");
    AddWaitLimit(*callCommand, call.wait);
    callCommand->footer(Statuses({kStatusCall, kStatusNoAnswer, kStatusNotStarted, kStatusTimedOut, kStatusUsageCall,
                                  "  130 a second Ctrl+C while an Async... operation waits; one during a Sync...\n"
                                  "      operation\n"},
                                 kPromise));

    bool membersJson = false;
    auto* membersCommand =
        app.add_subcommand("members", "List the operations and properties `call` offers, with their parameters");
    membersCommand->add_flag("--json", membersJson, "Print the list as JSON");
    membersCommand->footer(Statuses({"  0   listed\n", kStatusUsage}));

    ScriptCommand run;
    auto* runCommand = app.add_subcommand(
        "run", "Run a script of calls on one component instance: one `call` command line a line, or `wait`");
    // Not required, so without it the file stays "-" and standard input is read.
    runCommand->add_option("file", run.file, "The script; - (the default) reads standard input")->type_name("FILE");
    AddScriptOptions(*runCommand, run);
    runCommand->add_flag("--keep-going", run.options.keepGoing,
                         "Run every step even after one fails; the exit status is then the highest of all");
    runCommand->footer(RunFooter());

    ScriptCommand shell;
    auto* shellCommand =
        app.add_subcommand("shell", "Type the lines of a script at a prompt, on one component instance");
    AddScriptOptions(*shellCommand, shell);
    shellCommand->footer(ShellFooter());

    TestCommand test;
    AddTestCommand(app, test);

    auto* versionCommand = app.add_subcommand("version", "Print the payment component's version");
    auto* portsCommand = app.add_subcommand("ports", "List the serial ports the component offers, one per line");
    for (CLI::App* command : {versionCommand, portsCommand})
        command->footer(Statuses({"  0   printed\n", kStatusNotStarted, kStatusUsage}));

    RegisterOptions reg;
    auto* registerCommand = app.add_subcommand(
        "register", "Register the component DLL (Windows) and say in words what it did or why it refused");
    registerCommand->add_flag("--user", reg.user, "For the current user only (no administrator needed)");
    registerCommand->add_flag("--force", reg.force,
                              "Register over another component's registration (unregister gives it back)");
    registerCommand->add_option("dll", reg.dll, "The DLL (default: pcpos-component.dll beside this program)");
    // A second object, so that the two commands' --user flags and DLL paths cannot overwrite each
    // other.
    RegisterOptions unreg;
    auto* unregisterCommand =
        app.add_subcommand("unregister",
                           "Remove the component DLL's registration (Windows), only where it is this "
                           "DLL's");
    unregisterCommand->add_flag("--user", unreg.user, "From the current user's classes");
    unregisterCommand->add_flag("--only-ours", unreg.onlyOurs,
                                "Only a registration that pcpos-cli register made for this DLL, in the machine's and "
                                "the current user's classes (with --user: the user's only); anything else is left "
                                "with the reason printed, and the status is 0");
    unregisterCommand->add_option("dll", unreg.dll, "The DLL (default: pcpos-component.dll beside this program)");
    for (CLI::App* command : {registerCommand, unregisterCommand}) command->footer(Statuses({kStatusRegister}));

    // Checked before CLI11 reads anything, so that no message of its repeats
    // the bytes and nothing invalid is read as other text.
    if (const auto bad =
            unicode::FirstInvalidArgument(args, [&](std::string_view name) { return TakesValue(app, name); })) {
        // Names the argument and the byte offset but does not print the argument itself, since its
        // bytes are not valid text.
        io.err << "pcpos-cli: " << bad->name << " is not valid UTF-8 (byte " << bad->offset << ").\n";
        return kUsage;
    }

    // CLI11 would only say that a command is required.
    if (const auto unknown = UnknownCommand(args, app)) {
        // Ends in one of two ways: close names are suggested, or, when there are none, the
        // complete list of commands is printed.
        const std::vector<std::string> nearest = NearestNames(*unknown, CommandNames(app));
        io.err << "pcpos-cli: unknown command '" << Shown(*unknown) << "'";
        if (!nearest.empty()) {
            io.err << DidYouMean(nearest) << '\n';
        } else {
            io.err << "; the commands are";
            const std::vector<std::string> names = CommandNames(app);
            for (std::size_t i = 0; i < names.size(); ++i) io.err << (i == 0 ? " " : ", ") << names[i];
            io.err << " (pcpos-cli --help says what each does).\n";
        }
        return kUsage;
    }

    // Holds pointers into the strings of `args`, which the caller keeps alive for the whole call.
    // The first entry is the program's name, as CLI11 expects it.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        // The checks that CLI11 cannot express follow inside the try block, so their errors take
        // the same way out as the parser's own.
        if (*saleCommand) RequireConnection(*saleCommand, sale.connection);
        if (*logsCommand) RequireConnection(*logsCommand, logs.connection);
        if (*callCommand) {
            // Settings are optional here: a member that needs none is called without.
            if (callCommand->count("--ip") + callCommand->count("--port") + callCommand->count("--serial") > 0) {
                // Null for an unknown name; such a call then needs a complete connection like any
                // other.
                const Member* member = FindMember(call.member);
                // A member that collects answers can do with --ip alone. With --port also given,
                // the ordinary rule applies and finds both present.
                if (member && member->collects && callCommand->count("--ip") > 0 && callCommand->count("--port") == 0) {
                    callConnection.ipOnly = true;
                } else {
                    RequireConnection(*callCommand, callConnection);
                }
                // Left unset when no connection option was typed.
                call.connection = callConnection;
            }
            for (const std::string& set : sets) {
                // Splits at the first '=', so "A=b=c" sets A to "b=c" and "A=" sets it to an empty
                // value. "A" has no '=' and "=5" has no name; both are refused.
                const auto equals = set.find('=');
                if (equals == std::string::npos || equals == 0)
                    throw CLI::ValidationError("--set", "'" + set + "' is not NAME=VALUE");
                call.sets.emplace_back(set.substr(0, equals), set.substr(equals + 1));
            }
            call.wait.given = callCommand->count("--timeout") > 0;
        }
        CheckScriptOptions(run);
        CheckScriptOptions(shell);
        CheckTestOptions(test);
    } catch (const CLI::ParseError& e) {
        // The parser's messages repeat what was typed; a control character in
        // it is written out as in every other echoed word, line by line.
        std::ostringstream message;
        // --help also arrives here as an exception: its text goes straight to io.out and the
        // status is 0. Real errors go into `message` so that they can be cleaned up first.
        const int status = app.exit(e, io.out, message);
        // Split before Shown is applied, because the message's own line breaks would otherwise be
        // written out like any control character.
        std::istringstream lines(message.str());
        for (std::string line; std::getline(lines, line);) io.err << Shown(line) << '\n';
        // CLI11 has its own number for each kind of error; they all become the one usage status,
        // and only help keeps 0.
        return status == 0 ? 0 : kUsage;
    }

    // Needs no component at all.
    if (*membersCommand) return RunMembers(io, membersJson);
    if (*registerCommand) return RunRegister(reg, io, PlatformRegistry());
    if (*unregisterCommand) return RunUnregister(unreg, io, PlatformRegistry());

    // The script is read before the component is provided; the name arrives
    // as UTF-8 on every platform.
    std::istringstream script;
    // The whole text is taken in first, so a script that cannot be read ends with the usage status
    // before any component is involved.
    if (*runCommand) {
        std::optional<std::string> text = ReadScript(run.file, io.err);
        if (!text) return kUsage;
        script.str(std::move(*text));
    }
    // Set whichever command was chosen, but only RunScript receives it.
    run.options.name = run.file == "-" ? "stdin" : run.file;
    // Plans are read and checked whole before anything is activated.
    std::optional<CheckedPlans> plans;
    if (*test.command) {
        std::vector<PlanText> texts;
        // One unreadable plan ends the run, even when those before it were fine; no case has
        // started by then.
        for (const std::string& file : test.files) {
            auto text = ReadPlan(file, io.err);
            if (!text) return kUsage;
            texts.push_back(std::move(*text));
        }
        plans = CheckPlans(texts, test.options, io.err);
        if (!plans) return kUsage;
    }

    // Only now: a bad command line registers and activates nothing.
    if (component.provide) component.provide(reference);
    // No instance is created here. RunPlans gets a function that makes one, so that each case can
    // have its own, and the shared instance below is never made for `test`.
    if (plans)
        return RunPlans(
            *plans, test.options,
            [] { return std::unique_ptr<TPcPosActivexControl>(TPcPosActivexControl::Create(nullptr)); }, io,
            interrupts);
    // Destroying the adapter lets go of the component, which stops whatever
    // it still runs.
    std::unique_ptr<TPcPosActivexControl> pcPos(TPcPosActivexControl::Create(nullptr));
    // One instance serves the chosen command for its whole run, which is how the lines of a script
    // or a shell session share what earlier lines set.
    if (*saleCommand) return RunSale(*pcPos, sale, io, interrupts);
    if (*logsCommand) return RunLogs(*pcPos, logs, io, interrupts);
    if (*callCommand) return RunCall(*pcPos, call, io, interrupts);
    if (*runCommand) return RunScript(*pcPos, script, run.options, io, interrupts);
    if (*shellCommand) {
        auto reader = StandardInputReader();
        return RunShell(*pcPos, *reader, shell.options, io, interrupts);
    }
    if (*versionCommand) {
        // Stays empty when the platform offers no description. Otherwise it is only a way to ask,
        // called if RunVersion wants it; its references to locals hold because RunVersion is
        // called right here.
        std::function<std::string()> answeredBy;
        if (component.describe) answeredBy = [&] { return component.describe(reference); };
        return RunVersion(*pcPos, io, answeredBy);
    }
    if (*portsCommand) return RunPorts(*pcPos, io);
    return kUsage;  // require_subcommand(1) leaves nothing else
}

}  // namespace pcpos::cli
