#pragma once
// pcpos-cli's commands: the window's requests without the window. Each takes
// the adapter and the output streams, so tests run them against a scripted
// component. Results are printed the way the window shows them.
//
// The caller's thread must own an apartment (ole::CoInitialize): the
// component raises its events there, and the commands pump it while they
// wait. The component promises exactly one result event per started request,
// bounded by the timeout texts pushed with the settings (connect budget, then
// response timeout plus abort grace); a component that breaks the promise
// (a third party's may) is given up on after the wait's own limit.
#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Interrupts.h"
#include "PcPosActivex_TLB.h"

namespace pcpos::cli {

// The exit statuses.
enum ExitStatus : int {
    kApproved = 0,       // sale: status 0 and response code "00"; logs: status 0
    kDeclined = 1,       // the terminal answered, but not with an approval (logs: positive status)
    kNoAnswer = 2,       // negative status, or a result that could not be read
    kNotStarted = 3,     // activation, conversion or component error before anything started
    kTimedOut = 4,       // no result within the wait's limit, nor within the grace after the abort
    kUsage = 64,         // the command line could not be parsed
    kInterrupted = 130,  // a second Ctrl+C while waiting
};

struct Output {
    std::ostream& out;
    std::ostream& err;
    // `err` is a terminal a person watches: a long wait shows there, on one
    // line drawn over and over, what it waits for (never on a pipe or a file).
    bool terminal = false;
};

// Texts exactly as typed (UTF-8); the port goes through the window's integer
// conversion. With a serial port name the LAN settings are not pushed.
struct Connection {
    std::string ip;
    std::string port;
    std::optional<std::string> serial;
    // `call PcPosSearchPos` with --ip alone: the search takes its port as
    // its own argument, so only Ip is pushed.
    bool ipOnly = false;
};

// How long a started request is waited for. At `limit` the component is
// asked to abort; its result is still taken within `grace`, after that the
// command gives up with kTimedOut. The default limit is the reference
// component's own bounds with the settings pushed here (5 s to connect, 120 s
// for the answer, 5 s to abort) and a margin; the grace outlasts the
// reference component's own 5 s wait for the terminal to confirm an abort.
struct WaitLimit {
    std::chrono::seconds limit{180};
    std::chrono::milliseconds grace{10000};
    // --timeout was given: a discovery collects answers for `limit` instead
    // of its own default window.
    bool given = false;
    // test's --abort-after: the component is asked to abort this long after
    // the request started, and its answer is then waited for as usual.
    std::optional<std::chrono::milliseconds> abortAfter = std::nullopt;
};

struct SaleOptions {
    Connection connection;
    std::string amount;
    bool json = false;
    WaitLimit wait{};
};

// The window pushes its amount box with every request; its text when nobody
// typed one.
inline constexpr const char* kDefaultAmount = "10000";

struct LogsOptions {
    Connection connection;
    std::string amount = kDefaultAmount;
    std::string count;
    bool json = false;
    WaitLimit wait{};
};

struct Value;
// Told what a step gave once it is read and printed: the event that brought
// it (0 for a call's own return) and the value, if any (`test` checks them).
using Seen = std::function<void(ole::DISPID event, const Value* value)>;

// Any member of the component's default interface (see Members.h), with its
// arguments as typed. The window's settings step runs first when a
// connection is given (--amount then defaults as for logs); --set writes
// further properties afterwards, in the order given.
struct CallOptions {
    std::string member;
    std::vector<std::string> args;
    std::optional<Connection> connection;
    std::optional<std::string> amount;
    std::vector<std::pair<std::string, std::string>> sets;
    bool json = false;
    WaitLimit wait{};
    Seen seen;
};

// The fields of a sale's result, read in the order the window reads them.
struct SaleReport {
    rtl::String TransactionNo, OrderId, TerminalId, MerchantId, CardNo, Rrn, ProcessingCode, TransactionDate,
        TransactionTime, ResponseCode, ResponseMsg;
    std::int32_t PcPosStatusCode = 0;
    rtl::String PcPosStatus, OptionalField;
};

// One entry of a log result, as pcpos-cli prints it.
struct LogReportEntry {
    rtl::String Amount, CardNo, TransactionNo, Rrn, TransactionDate, TransactionTime, ResponseCode;
};

struct LogReport {
    std::vector<LogReportEntry> entries;
    std::int32_t StatusCode = 0;
    rtl::String StatusText;
};

// Reading a result: a failing field read raises the component's description.
SaleReport ReadSaleReport(_PcPosTransactionResult* result);
LogReport ReadLogReport(_PcPosLogResult* result);

// Formatting: plain text (one labelled line per "Response" box; the log
// blocks as the memo gets them) and JSON (one object, UTF-8).
std::string FormatSale(const SaleReport& report);
std::string FormatSaleJson(const SaleReport& report);
std::string FormatLogs(const LogReport& report);
std::string FormatLogsJson(const LogReport& report);

int SaleExitStatus(const SaleReport& report);
int LogsExitStatus(const LogReport& report);

// The window's settings step, in its order.
void ApplyRequestSettings(TPcPosActivexControl& pcPos, const Connection& connection, const std::string& amount);

// The commands. Errors before the request starts print the error box's text
// on `err` and give kNotStarted. A first Ctrl+C while waiting asks the
// component to abort (on the apartment's thread) and keeps waiting; a second
// one gives up at once with kInterrupted. At the wait's limit the component
// is asked to abort as well; a result within the grace is printed and gives
// its own status, none gives kTimedOut.
int RunSale(TPcPosActivexControl& pcPos, const SaleOptions& options, Output io, Interrupts& interrupts);
int RunLogs(TPcPosActivexControl& pcPos, const LogsOptions& options, Output io, Interrupts& interrupts);
// `answeredBy`, when given, says what answers activation; it is asked before
// the component is activated and printed after the version as
// "Answered by: ...".
int RunVersion(TPcPosActivexControl& pcPos, Output io, const std::function<std::string()>& answeredBy = {});
int RunPorts(TPcPosActivexControl& pcPos, Output io);
// Calls one member and prints what it gives: a result object in full, from
// its type information where the component gives it. An unknown member, a
// wrong number of arguments or an unknown or read-only --set gives kUsage
// before the component is touched. Exit statuses by what the member gives:
// a transaction result as a sale, a log result as logs, a boolean 0 for
// true and 1 for false, anything else 0 once read.
int RunCall(TPcPosActivexControl& pcPos, const CallOptions& options, Output io, Interrupts& interrupts);
// Lists the members with their parameters and what each gives.
int RunMembers(Output io, bool json);

// `run` and `shell`: many calls on one component instance. The settings
// (connection, amount) are pushed once before the first step; `json` and
// `wait` are each step's defaults.
struct ScriptOptions {
    std::optional<Connection> connection;
    std::optional<std::string> amount;
    bool json = false;
    WaitLimit wait{};
    bool keepGoing = false;  // run: go on after a failing step
    std::string name = "-";  // run: the script's name in its error messages
};

// Runs a script: one step a line, each what follows `pcpos-cli call` on a
// command line, or `wait [EVENT] [--timeout SECONDS]`; blank lines and lines
// starting with # are skipped. The whole script is read and checked first:
// any error is reported as NAME:LINE: and gives kUsage with nothing called.
// The first failing step's status ends it; with keepGoing every step runs
// and the highest status is the result (a second Ctrl+C still ends it).
int RunScript(TPcPosActivexControl& pcPos, std::istream& script, const ScriptOptions& options, Output io,
              Interrupts& interrupts);

// The whole of a script file, or of standard input for "-". A file that
// cannot be opened or read, whatever the reason, is said on `err` with the
// system's reason, and gives nothing: never an empty script that passes.
std::optional<std::string> ReadScript(const std::string& file, std::ostream& err);

class LineReader;
// The same lines read one at a time from `reader` (on a thread of its own,
// while this one keeps the apartment running, so events are shown as they
// arrive); an error in a line is said and the next one read. Ends at the end
// of input or at `exit`, with the status of the last step run.
int RunShell(TPcPosActivexControl& pcPos, LineReader& reader, const ScriptOptions& options, Output io,
             Interrupts& interrupts);

// What the program does about the component before the adapter activates
// it: the program passes its platform's part (Component.h), tests their own.
// Each is called with whether --reference was given; an empty one is skipped.
struct ComponentChoice {
    std::function<void(bool reference)> provide;
    std::function<std::string(bool reference)> describe;
};

// The whole program: parses the command line (args[0] is the program name),
// provides the component, creates the adapter, runs the command. --help
// gives 0, a bad command line kUsage.
int Main(const std::vector<std::string>& args, Output io, Interrupts& interrupts,
         const ComponentChoice& component = {});

}  // namespace pcpos::cli
