// The serial-line transport: the Terminal served to the one peer on a line
// (a device, or a pseudo-terminal pair). Simulator.cpp's Connection is the
// TCP transport; this one carries out the same Session's actions where there
// is no connection to close:
//   - "close after sending" sends, then discards the rest of the input, so
//     the next request is read from a clean start;
//   - "close now" (the drop outcome) discards what is queued and the line
//     goes silent: nothing more is answered for that exchange (an abort of
//     the dropped sale is ignored) until the next request;
//   - the idle timeout discards an incomplete request.
// One Session lives as long as the line.
#pragma once

#include <asio/io_context.hpp>

#include <chrono>
#include <memory>
#include <string>

namespace pcpos::simulator {

class Terminal;
class Trace;

class SerialServer {
public:
    virtual ~SerialServer() = default;
    /// Opens the line (`name`: a device, or "pty") on `io`; throws
    /// std::runtime_error. `keep` is held as long as any handler runs, and
    /// must own `terminal` and `trace`.
    static std::shared_ptr<SerialServer> Open(asio::io_context& io, const std::string& name, Terminal& terminal,
                                              Trace& trace, std::chrono::milliseconds idle_timeout,
                                              std::shared_ptr<const void> keep);
    /// The device a client opens.
    virtual const std::string& ClientDevice() const = 0;
    /// Starts serving; call on the context's thread or before it runs.
    virtual void Start() = 0;
};

}  // namespace pcpos::simulator
