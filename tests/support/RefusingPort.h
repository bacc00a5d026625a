#pragma once
// A loopback port that refuses connections for as long as this object lives:
// bound, never listening. A port merely released after a bind can be taken
// by another program on a busy machine before the test connects to it.
#include <asio.hpp>
#include <cstdint>

namespace pcpos::test {

class RefusingPort {
public:
    RefusingPort() : socket_(io_) {
        socket_.open(asio::ip::tcp::v4());
        socket_.bind({asio::ip::make_address("127.0.0.1"), 0});
    }
    std::uint16_t Port() const { return socket_.local_endpoint().port(); }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
};

}  // namespace pcpos::test
