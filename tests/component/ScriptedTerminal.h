#pragma once
// A loopback terminal whose behaviour each test scripts byte by byte, for
// faults the simulator does not produce on its own: frames split across
// reads, several frames in one write, error frames, answers to the wrong
// request, a terminal that ignores an abort or answers despite one.
// Connections are served one at a time, each by the script, on a thread of
// its own; the destructor stops and joins it.
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "protocol/Protocol.h"

namespace pcpos::component::test {

using namespace std::chrono_literals;

class Peer {
public:
    explicit Peer(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

    // The next frame from the component; nullopt when it closes or nothing
    // comes within the timeout.
    std::optional<protocol::Message> Read(std::chrono::milliseconds timeout = 3s);
    void Write(const std::vector<std::uint8_t>& bytes);
    void Send(const protocol::Message& message) { Write(protocol::Encode(message)); }
    // Until the component closes its side (true) or the timeout passes.
    bool WaitClosed(std::chrono::milliseconds timeout = 3s);
    void Close();

private:
    bool Fill(std::chrono::milliseconds timeout);

    asio::ip::tcp::socket socket_;
    protocol::FrameDecoder decoder_;
    bool closed_ = false;
};

class ScriptedTerminal {
public:
    using Script = std::function<void(Peer&)>;

    explicit ScriptedTerminal(Script script);
    // Listening at `where` (a loopback address; port 0 picks one).
    ScriptedTerminal(Script script, const asio::ip::tcp::endpoint& where);
    ~ScriptedTerminal();
    ScriptedTerminal(const ScriptedTerminal&) = delete;
    ScriptedTerminal& operator=(const ScriptedTerminal&) = delete;

    std::uint16_t Port() const { return port_; }
    int Connections() const { return connections_.load(); }

private:
    void Serve();

    Script script_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    asio::ip::address address_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

// A listener whose accept queue is full, so a new connection attempt gets no
// answer at all and stays pending until its timeout. On Windows, where the
// system's own stack answers every attempt, construction throws
// NoUnansweredAttempt (under Wine it works as on Linux).
struct NoUnansweredAttempt : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class UnansweredListener {
public:
    UnansweredListener();
    std::uint16_t Port() const { return port_; }

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::vector<asio::ip::tcp::socket> fillers_;
    std::uint16_t port_ = 0;
};

}  // namespace pcpos::component::test
