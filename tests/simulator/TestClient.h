// A small blocking client for the simulator tests: connects to loopback,
// sends frames or raw bytes, and reads with a timeout.
#pragma once

#include "protocol/Protocol.h"

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pcpos::simulator::test {

using namespace std::chrono_literals;

class TestClient {
public:
    explicit TestClient(std::uint16_t port);

    void Send(const protocol::Message& message);
    void SendRaw(const std::vector<std::uint8_t>& bytes);
    void SendRaw(std::string_view bytes);

    /// The next message, or nullopt when the timeout passes or the server
    /// closes first (see Closed()). A malformed frame throws ProtocolError.
    std::optional<protocol::Message> Receive(std::chrono::milliseconds timeout = 5s);
    /// send + receive, failing the test when nothing comes.
    protocol::Message Request(const protocol::Message& message);
    /// Reads until the server closes (true) or the timeout passes (false).
    bool WaitClosed(std::chrono::milliseconds timeout = 5s);

    bool Closed() const { return closed_; }
    /// Every byte received so far, frames or not.
    const std::vector<std::uint8_t>& Received() const { return received_; }
    void Close();

private:
    /// One read of what is there within the timeout; false on timeout.
    bool ReadSome(std::chrono::milliseconds timeout);
    /// True once there is something to read (data, or the server's close).
    bool ReadableWithin(std::chrono::milliseconds timeout);

    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    protocol::FrameDecoder decoder_;
    std::vector<std::uint8_t> received_;
    bool closed_ = false;
};

}  // namespace pcpos::simulator::test
