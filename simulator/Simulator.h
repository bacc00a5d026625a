// The terminal simulator: a headless TCP server speaking protocol v1
// (docs/protocol.md) with scripted outcomes (docs/simulator.md).
//
// In-process use (tests, benchmarks):
//
//   pcpos::simulator::Options options;
//   options.port = 0;          // ephemeral
//   options.quiet = true;      // no readable trace: keep it off when measuring
//   pcpos::simulator::Simulator sim(options);
//   std::uint16_t port = sim.Start();   // listening and serving on return
//   ... connect to 127.0.0.1:port ...
//   sim.Stop();                         // also done by the destructor
//   auto entries = sim.Journal();       // newest first, card numbers masked
#pragma once

#include "protocol/Protocol.h"
#include "simulator/Rules.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pcpos::simulator {

/// Mirrors the command line of pcpos-simulator.
struct Options {
    std::string listen = "127.0.0.1";
    std::uint16_t port = 8888;  ///< 0: pick a free port
    Outcome default_outcome = Outcome::approve;
    std::string decline_code = "51";  ///< for the decline outcome
    std::uint32_t late_ms = 3000;     ///< delay of the late outcome
    std::string trace_json;           ///< file for JSON trace lines, "" for none
    bool quiet = false;               ///< no readable trace
    std::size_t journal_size = 1000;
    std::uint32_t idle_timeout_ms = 30000;  ///< a request must arrive within this
    unsigned io_threads = 0;                ///< 0: one per core, at most 4
    /// The answer to a search's "identify" (protocol::IsIdentityText each).
    std::string serial_number = "SIM-000001";
    std::string model = "pcpos-simulator";
    /// Where readable trace lines go instead of stdout (tests); one call per line.
    std::function<void(std::string_view line)> trace_sink;
    /// Serve this serial line instead of listening on TCP: a device
    /// ("/dev/ttyUSB0", "COM3"), or "pty" for a new pseudo-terminal pair (Linux).
    std::string serial;
    std::uint32_t abort_delay_ms = 0;  ///< a held sale's answer to an abort comes this late
};

using JournalEntry = protocol::LogEntry;

class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    /// Binds, starts the I/O threads and returns the port listened on (0 on
    /// a serial line, which is opened instead). Throws std::runtime_error
    /// when the address or the line cannot be used or the trace file cannot
    /// be opened. A second call returns the same port.
    std::uint16_t Start();
    /// Closes the listener and every connection and joins the threads. Idempotent.
    void Stop();

    std::uint16_t Port() const;
    /// With Options::serial: the device a client opens (a pty's other side);
    /// else empty.
    std::string Device() const;
    const Options& GetOptions() const;
    /// The journal, newest first.
    std::vector<JournalEntry> Journal() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pcpos::simulator
