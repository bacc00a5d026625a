// Under Wine a second listener is refused whatever the first one chose, as
// the host's stack decides; on Windows SO_REUSEADDR would let it share the
// port. So what Wine can show is the choice itself, on a socket set up as
// the simulator sets up its own.
#include <asio.hpp>

#include <gtest/gtest.h>

#include "simulator/ListenSocket.h"

namespace pcpos::simulator::test {
namespace {

TEST(ListenSocketOnWindows, ClaimsItsPortExclusivelyAndNotForSharing) {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io);
    acceptor.open(asio::ip::tcp::v4());
    ClaimAddress(acceptor);
    acceptor.bind({asio::ip::make_address("127.0.0.1"), 0});

    asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE> exclusive;
    acceptor.get_option(exclusive);
    EXPECT_TRUE(exclusive.value());
    asio::ip::tcp::acceptor::reuse_address shared;
    acceptor.get_option(shared);
    EXPECT_FALSE(shared.value());
}

}  // namespace
}  // namespace pcpos::simulator::test
