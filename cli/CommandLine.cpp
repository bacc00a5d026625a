// The command line: CLI11 turns it into one of the commands of Commands.h.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <sstream>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "unicode/Program.h"
#include "LineReader.h"
#include "Members.h"
#include "Register.h"
#include "Shown.h"

namespace pcpos::cli {

namespace {

constexpr const char* kFooter = R"(Exit status:
  0   approved (sale: status 0 and response code 00; logs: status 0; call: a
      transaction or log result likewise, a boolean true, anything else read)
  1   the terminal answered but did not approve (logs: a positive status;
      call: a boolean false)
  2   no usable answer (a negative status, or a result that could not be read)
  3   nothing started (the component could not be activated, a number did not
      convert, or the component refused a setting or the request)
  4   no result within --timeout seconds, nor within 10 s after the abort
      asked for then (a result that still comes gives its own status)
  64  the command line is wrong (call: also an unknown member, a wrong number
      of arguments, a --set of no writable property)
  130 a second Ctrl+C while waiting (the first one asks the terminal to abort)
run: the status of the first line that fails, or 0; with --keep-going the
highest status of all lines (a second Ctrl+C still ends the script: 130).
A script with errors runs nothing: 64, each error as FILE:LINE; so does one
that cannot be read (a directory, a failed read), with the system's reason.
shell: the status of the last line run. PcPosSearchPos: 0 when a terminal
answered within its window (--timeout, default its TIMEOUT plus 1 s, or
10 s when TIMEOUT is no number), 1 when none did; --ip alone is enough there.
register and unregister (Windows only; elsewhere 64):
  0   done, or (unregister --only-ours) left alone, with the reason printed
  3   the DLL could not be loaded, or its registration failed otherwise
  5   refused: another component holds the class, a ProgID or the type library
      (regsvr32 shows 0x80040201 or 0x80040200); nothing was changed
  6   not an administrator (regsvr32 shows 0x80070005): run as administrator,
      or use --user
The component answers every request exactly once, within the timeouts it is
given; --timeout (default 180 s) is for one that does not (see docs/cli.md).)";

void AddConnection(CLI::App& command, Connection& c) {
    auto* ip = command.add_option("--ip", c.ip, "Terminal address, passed on as typed")->type_name("ADDR");
    auto* port =
        command.add_option("--port", c.port, "Terminal port, converted as the window converts it")->type_name("TEXT");
    command.add_option("--serial", c.serial, "Use this serial port instead of the network")
        ->type_name("NAME")
        ->excludes(ip)
        ->excludes(port);
}

void AddWaitLimit(CLI::App& command, WaitLimit& wait) {
    command
        .add_option_function<int>(
            "--timeout", [&wait](int seconds) { wait.limit = std::chrono::seconds(seconds); },
            "Seconds to wait for the result before asking the component to abort (default 180)")
        ->type_name("SECONDS")
        // Said before the range, which would call "1e2" or "1.5" out of it.
        ->check(CLI::Validator(
            [](std::string& text) {
                const std::size_t digits = text.find_first_not_of("0123456789", text.rfind('-', 0) == 0 ? 1 : 0);
                const bool whole = digits == std::string::npos && text.find_first_of("0123456789") != std::string::npos;
                return whole ? std::string() : "must be a whole number of seconds";
            },
            "SECONDS"))
        ->check(CLI::Range(1, 24 * 60 * 60));
}

// --ip and --port are needed unless --serial is given; CLI11 has no
// "required unless", so this is checked after parsing.
void RequireConnection(const CLI::App& command, const Connection& c) {
    if (c.serial) return;
    for (const char* name : {"--ip", "--port"})
        if (command.count(name) == 0) throw CLI::RequiredError(std::string(name) + " (or --serial)");
}

// `run` and `shell` take the same settings as `call`, pushed once.
struct ScriptCommand {
    CLI::App* command = nullptr;
    ScriptOptions options;
    Connection connection;
    std::string file = "-";
};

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

void CheckScriptOptions(ScriptCommand& s) {
    if (!*s.command) return;
    if (s.command->count("--ip") + s.command->count("--port") + s.command->count("--serial") > 0) {
        RequireConnection(*s.command, s.connection);
        s.options.connection = s.connection;
    }
    s.options.wait.given = s.command->count("--timeout") > 0;
}

// The shell completes these.
std::vector<std::string> ShellWords() {
    std::vector<std::string> words;
    for (const Member& m : Members()) words.emplace_back(m.name);
    for (const char* w : {"wait", "exit", "--set", "--timeout"}) words.emplace_back(w);
    return words;
}

// Whether an option of the program or of any of its commands takes a value,
// so that a bad value is named by its option.
bool TakesValue(const CLI::App& app, std::string_view name) {
    std::vector<const CLI::App*> apps = app.get_subcommands([](const CLI::App*) { return true; });
    apps.push_back(&app);
    for (const CLI::App* a : apps) {
        const CLI::Option* option = a->get_option_no_throw(std::string(name));
        if (option && option->nonpositional()) return option->get_expected_max() > 0;
    }
    return false;
}

}  // namespace

int Main(const std::vector<std::string>& args, Output io, Interrupts& interrupts, const ComponentChoice& component) {
    CLI::App app{
        "Drives a card payment terminal through the payment component, as the test console's "
        "window does, and prints the outcome.",
        "pcpos-cli"};
    app.footer(kFooter);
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

    LogsOptions logs;
    auto* logsCommand = app.add_subcommand("logs", "Ask the terminal for its last transactions");
    AddConnection(*logsCommand, logs.connection);
    logsCommand->add_option("--count", logs.count, "How many transactions, converted as the window converts it")
        ->type_name("TEXT")
        ->required();
    logsCommand->add_option("--amount", logs.amount, "Amount pushed with the settings, as the window does")
        ->type_name("TEXT")
        ->capture_default_str();
    logsCommand->add_flag("--json", logs.json, "Print the entries and the status as one JSON object");
    AddWaitLimit(*logsCommand, logs.wait);

    CallOptions call;
    Connection callConnection;
    std::vector<std::string> sets;
    auto* callCommand = app.add_subcommand(
        "call", "Call any member of the component (see `members`) and print what it gives, result objects in full");
    callCommand->add_option("member", call.member, "The member's name, as in the interface")->required();
    callCommand->add_option("args", call.args,
                            "Its arguments in order; numbers are converted as the window converts "
                            "them (put -- before an argument that starts with -)");
    AddConnection(*callCommand, callConnection);
    callCommand
        ->add_option("--amount", call.amount,
                     "Amount pushed with the settings (default 10000 when a "
                     "connection is given)")
        ->type_name("TEXT");
    callCommand->add_option("--set", sets, "Write a property before the call, the way the window writes it")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
    callCommand->add_flag("--json", call.json, "Print the result as one JSON object");
    AddWaitLimit(*callCommand, call.wait);

    bool membersJson = false;
    auto* membersCommand =
        app.add_subcommand("members", "List the operations and properties `call` offers, with their parameters");
    membersCommand->add_flag("--json", membersJson, "Print the list as JSON");

    ScriptCommand run;
    auto* runCommand = app.add_subcommand(
        "run", "Run a script of calls on one component instance: one `call` command line a line, or `wait`");
    runCommand->add_option("file", run.file, "The script; - (the default) reads standard input")->type_name("FILE");
    AddScriptOptions(*runCommand, run);
    runCommand->add_flag("--keep-going", run.options.keepGoing,
                         "Run every step even after one fails; the exit status is then the highest of all");

    ScriptCommand shell;
    auto* shellCommand =
        app.add_subcommand("shell", "Type the lines of a script at a prompt, on one component instance");
    AddScriptOptions(*shellCommand, shell);

    auto* versionCommand = app.add_subcommand("version", "Print the payment component's version");
    auto* portsCommand = app.add_subcommand("ports", "List the serial ports the component offers, one per line");

    RegisterOptions reg;
    auto* registerCommand = app.add_subcommand(
        "register", "Register the component DLL (Windows) and say in words what it did or why it refused");
    registerCommand->add_flag("--user", reg.user, "For the current user only (no administrator needed)");
    registerCommand->add_flag("--force", reg.force,
                              "Register over another component's registration (unregister gives it back)");
    registerCommand->add_option("dll", reg.dll, "The DLL (default: pcpos-component.dll beside this program)");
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

    // Checked before CLI11 reads anything, so that no message of its repeats
    // the bytes and nothing invalid is read as other text.
    if (const auto bad =
            unicode::FirstInvalidArgument(args, [&](std::string_view name) { return TakesValue(app, name); })) {
        io.err << "pcpos-cli: " << bad->name << " is not valid UTF-8 (byte " << bad->offset << ").\n";
        return kUsage;
    }

    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        if (*saleCommand) RequireConnection(*saleCommand, sale.connection);
        if (*logsCommand) RequireConnection(*logsCommand, logs.connection);
        if (*callCommand) {
            // Settings are optional here: a member that needs none is called without.
            if (callCommand->count("--ip") + callCommand->count("--port") + callCommand->count("--serial") > 0) {
                const Member* member = FindMember(call.member);
                if (member && member->collects && callCommand->count("--ip") > 0 && callCommand->count("--port") == 0) {
                    callConnection.ipOnly = true;
                } else {
                    RequireConnection(*callCommand, callConnection);
                }
                call.connection = callConnection;
            }
            for (const std::string& set : sets) {
                const auto equals = set.find('=');
                if (equals == std::string::npos || equals == 0)
                    throw CLI::ValidationError("--set", "'" + set + "' is not NAME=VALUE");
                call.sets.emplace_back(set.substr(0, equals), set.substr(equals + 1));
            }
            call.wait.given = callCommand->count("--timeout") > 0;
        }
        CheckScriptOptions(run);
        CheckScriptOptions(shell);
    } catch (const CLI::ParseError& e) {
        // The parser's messages repeat what was typed; a control character in
        // it is written out as in every other echoed word, line by line.
        std::ostringstream message;
        const int status = app.exit(e, io.out, message);
        std::istringstream lines(message.str());
        for (std::string line; std::getline(lines, line);) io.err << Shown(line) << '\n';
        return status == 0 ? 0 : kUsage;
    }

    // Needs no component at all.
    if (*membersCommand) return RunMembers(io, membersJson);
    if (*registerCommand) return RunRegister(reg, io, PlatformRegistry());
    if (*unregisterCommand) return RunUnregister(unreg, io, PlatformRegistry());

    // The script is read before the component is provided; the name arrives
    // as UTF-8 on every platform.
    std::istringstream script;
    if (*runCommand) {
        std::optional<std::string> text = ReadScript(run.file, io.err);
        if (!text) return kUsage;
        script.str(std::move(*text));
    }
    run.options.name = run.file == "-" ? "stdin" : run.file;

    // Only now: a bad command line registers and activates nothing.
    if (component.provide) component.provide(reference);
    // Destroying the adapter lets go of the component, which stops whatever
    // it still runs.
    std::unique_ptr<TPcPosActivexControl> pcPos(TPcPosActivexControl::Create(nullptr));
    if (*saleCommand) return RunSale(*pcPos, sale, io, interrupts);
    if (*logsCommand) return RunLogs(*pcPos, logs, io, interrupts);
    if (*callCommand) return RunCall(*pcPos, call, io, interrupts);
    if (*runCommand) return RunScript(*pcPos, script, run.options, io, interrupts);
    if (*shellCommand) {
        auto reader = StandardInputReader(ShellWords());
        return RunShell(*pcPos, *reader, shell.options, io, interrupts);
    }
    if (*versionCommand) {
        std::function<std::string()> answeredBy;
        if (component.describe) answeredBy = [&] { return component.describe(reference); };
        return RunVersion(*pcPos, io, answeredBy);
    }
    if (*portsCommand) return RunPorts(*pcPos, io);
    return kUsage;  // require_subcommand(1) leaves nothing else
}

}  // namespace pcpos::cli
