// pcpos-simulator: the terminal simulator as a program. Everything but the
// command line and the signal handling lives in the pcpos_simulator library.
#include "protocol/Protocol.h"
#include "simulator/Output.h"
#include "simulator/Simulator.h"
#include "unicode/Program.h"

#include <CLI/CLI.hpp>
#include <asio.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kOutcomeTable = R"(Outcome by amount (the text exactly as sent):
  empty or not 1-12 digits, or zero   decline, response code 13 "Invalid amount"
  1001..1099                          decline with response code 01..99 (1051 -> 51)
  2000                                answer after --late-ms, approved (abortable)
  3000                                never answer: hold until abort or disconnect
  4000                                drop the connection, no answer
  5000                                send bytes that are not a valid frame, close
  6000                                send a header announcing 1 MiB (over the limit), close
  anything else                       --default-outcome
On a serial line (--serial) nothing is closed: "drop" makes the line go silent
for that sale (its abort is not answered either) and "close" discards the rest
of the input.
Protocol and journal: docs/protocol.md, docs/simulator.md.)";

// Trace lines reach a pipe or file promptly, one write per line (each line is
// one fwrite). Windows' C runtime takes line buffering for full buffering, so
// there the stream is unbuffered, which still writes each fwrite in one piece.
void WriteLinesPromptly(std::FILE* stream) {
#ifdef _WIN32
    std::setvbuf(stream, nullptr, _IONBF, 0);
#else
    std::setvbuf(stream, nullptr, _IOLBF, 0);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pcpos::simulator;
    // Before anything opens a descriptor: with stdout closed, the trace file or
    // a client's socket would take its number and get the readable trace.
    pcpos::unicode::OpenStandardStreams();
    // Arguments as UTF-8 (a trace file's name may be in any script); CLI11's
    // messages and ours shown as text on a console.
    const pcpos::unicode::ConsoleOutput console_output;
    const std::vector<std::string> args = pcpos::unicode::ProgramArguments(argc, argv);
    std::vector<const char*> arg_pointers;
    for (const auto& a : args) arg_pointers.push_back(a.c_str());
    Options options;
    std::string default_outcome = "approve";

    CLI::App app{
        "Card payment terminal simulator: a TCP server (or a serial line) speaking the pcpos protocol v1 "
        "with outcomes chosen by amount.",
        "pcpos-simulator"};
    app.footer(kOutcomeTable);
    app.add_option("--listen", options.listen, "Address to listen on")->capture_default_str();
    app.add_option("--port", options.port, "TCP port; 0 picks a free one and prints it")
        ->check(CLI::Validator(
            [](std::string& port) {
                // An empty or signed value would read as 0 and listen on a port
                // nobody asked for.
                const bool digits =
                    !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
                return digits ? std::string() : "must be a port number, 0 to 65535 (0 picks a free one)";
            },
            "PORT"))
        ->capture_default_str();
    app.add_option("--default-outcome", default_outcome, "Outcome for amounts not in the table")
        ->check(CLI::IsMember({"approve", "decline", "late", "silent", "drop", "garbage"}))
        ->capture_default_str();
    app.add_option("--decline-code", options.decline_code,
                   "Response code of the decline outcome (two letters or digits, not 00)")
        ->check(CLI::Validator(
            [](std::string& code) {
                return IsValidDeclineCode(code) ? std::string() : "must be two letters or digits and not 00";
            },
            "CODE"))
        ->capture_default_str();
    app.add_option("--late-ms", options.late_ms, "Delay of the late outcome, in milliseconds")
        ->check(CLI::Range(0u, 3600000u))
        ->capture_default_str();
    app.add_option("--abort-delay-ms", options.abort_delay_ms,
                   "Answer the abort of a held sale this many milliseconds late")
        ->check(CLI::Range(0u, 3600000u))
        ->capture_default_str();
    app.add_option("--serial", options.serial,
                   "Serve this serial line instead of TCP: a device (/dev/ttyUSB0, COM3), or 'pty' for a new "
                   "pseudo-terminal pair whose device is printed (Linux)")
        ->type_name("DEVICE");
    app.add_option("--trace-json", options.trace_json,
                   "Write every frame in and out to FILE, one JSON object per line (overwritten)")
        ->type_name("FILE");
    app.add_flag("--quiet", options.quiet, "No readable trace on stdout");
    app.add_option("--journal-size", options.journal_size, "Transactions kept for last_transactions")
        ->check(CLI::Range(std::size_t{0}, std::size_t{1000000}))
        ->capture_default_str();
    app.add_option("--idle-timeout-ms", options.idle_timeout_ms,
                   "Close a connection when no complete request arrives within this")
        ->check(CLI::Range(100u, 3600000u))
        ->capture_default_str();
    app.add_option("--threads", options.io_threads, "I/O threads (0: one per core, at most 4)")
        ->check(CLI::Range(0u, 64u))
        ->capture_default_str();
    const CLI::Validator identity_text(
        [](std::string& text) {
            return pcpos::protocol::IsIdentityText(text)
                       ? std::string()
                       : "must be 1 to " + std::to_string(pcpos::protocol::kMaxIdentityText) +
                             " printable ASCII characters without spaces";
        },
        "TEXT");
    app.add_option("--serial-number", options.serial_number, "Serial number told to a search for terminals")
        ->check(identity_text)
        ->capture_default_str();
    app.add_option("--model", options.model, "Model name told to a search for terminals")
        ->check(identity_text)
        ->capture_default_str();
    // Checked before CLI11 reads anything: a value that is not UTF-8 is
    // refused by its option's name, never read as other text nor repeated.
    const auto takes_value = [&app](std::string_view name) {
        const CLI::Option* option = app.get_option_no_throw(std::string(name));
        return option != nullptr && option->nonpositional() && option->get_expected_max() > 0;
    };
    if (const auto bad = pcpos::unicode::FirstInvalidArgument(args, takes_value)) {
        std::cerr << "pcpos-simulator: " << bad->name << " is not valid UTF-8 (byte " << bad->offset << ")\n";
        return static_cast<int>(CLI::ExitCodes::ValidationError);
    }
    CLI11_PARSE(app, static_cast<int>(arg_pointers.size()), arg_pointers.data());
    options.default_outcome = *OutcomeFromString(default_outcome);

    // --quiet leaves only the start and stop lines.
    WriteLinesPromptly(stdout);
    // Whoever reads our output may go away (`| head -1`): the trace then stops
    // and the terminal keeps serving.
    IgnoreBrokenPipe();

    // Signals are caught from here on, before anyone can learn the port.
    asio::io_context signals_context(1);
    asio::signal_set signals(signals_context, SIGINT, SIGTERM);
    int stop_signal = 0;
    signals.async_wait([&](const asio::error_code& ec, int signal) {
        if (!ec) stop_signal = signal;
    });

    Simulator simulator(options);
    std::uint16_t port = 0;
    try {
        port = simulator.Start();
    } catch (const std::exception& e) {
        std::cerr << "pcpos-simulator: " << e.what() << std::endl;
        return 1;
    }
    const bool v6 = options.listen.find(':') != std::string::npos;
    if (!options.serial.empty()) {
        std::printf("pcpos-simulator serving the serial line %s (default outcome %s, late %u ms)\n",
                    simulator.Device().c_str(), default_outcome.c_str(), static_cast<unsigned>(options.late_ms));
    } else {
        std::printf("pcpos-simulator listening on %s%s%s:%u (default outcome %s, late %u ms)\n", v6 ? "[" : "",
                    options.listen.c_str(), v6 ? "]" : "", static_cast<unsigned>(port), default_outcome.c_str(),
                    static_cast<unsigned>(options.late_ms));
    }
    std::fflush(stdout);

    signals_context.run();
    simulator.Stop();
    // Not a printf: a full pipe nobody reads would keep the program from ending.
    WriteWithin(stdout,
                std::string("pcpos-simulator stopped (") + (stop_signal == SIGINT ? "SIGINT" : "SIGTERM") + ")\n",
                std::chrono::milliseconds(200));
    return 0;
}
