/*
 * Drives one TCP connection to a server on the loopback address, blocking the calling test.
 * Receive and WaitClosed turn their timeout into a steady-clock deadline and spend it in ReadSome
 * calls, which append what arrived to received_ and feed the same bytes to the frame decoder. A
 * read error, end of stream included, sets closed_, and that ends both loops.
 */
#include "TestClient.h"

#include <gtest/gtest.h>

#include "support/SocketWait.h"

namespace pcpos::simulator::test {

TestClient::TestClient(std::uint16_t port) : socket_(io_) {
    socket_.connect({asio::ip::address_v4::loopback(), port});
    socket_.set_option(asio::ip::tcp::no_delay(true));
}

bool TestClient::ReadableWithin(std::chrono::milliseconds timeout) {
    return pcpos::test::ReadableWithin(socket_, timeout);
}

void TestClient::Send(const protocol::Message& message) { SendRaw(protocol::Encode(message)); }

void TestClient::SendRaw(const std::vector<std::uint8_t>& bytes) { asio::write(socket_, asio::buffer(bytes)); }

void TestClient::SendRaw(std::string_view bytes) { asio::write(socket_, asio::buffer(bytes.data(), bytes.size())); }

bool TestClient::ReadSome(std::chrono::milliseconds timeout) {
    if (!ReadableWithin(timeout)) return false;
    std::uint8_t chunk[8192];
    asio::error_code ec;
    const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
    // An error still returns true, because the wait did not time out; the callers learn of it
    // through closed_. With false, WaitClosed would report a timeout for a connection that had
    // ended.
    if (ec) {
        closed_ = true;
        return true;
    }
    received_.insert(received_.end(), chunk, chunk + n);
    decoder_.Feed(chunk, n);
    return true;
}

std::optional<protocol::Message> TestClient::Receive(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Decoded messages go out before closed_ is looked at, so frames that arrived ahead of the
        // server's close are still delivered.
        if (auto m = decoder_.Next()) return m;
        if (closed_) return std::nullopt;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(left)) return std::nullopt;
    }
}

protocol::Message TestClient::Request(const protocol::Message& message) {
    Send(message);
    auto answer = Receive();
    if (!answer) {
        ADD_FAILURE() << "no answer to " << protocol::Describe(message);
        return protocol::ErrorResponse{0, "test", "no answer"};
    }
    return *answer;
}

bool TestClient::WaitClosed(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!closed_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(left)) return false;
    }
    return true;
}

void TestClient::Close() {
    asio::error_code ignored;
    socket_.close(ignored);
}

}  // namespace pcpos::simulator::test
