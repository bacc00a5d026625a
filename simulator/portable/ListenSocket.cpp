#include "simulator/ListenSocket.h"

namespace pcpos::simulator {

// SO_REUSEADDR lets a restarted simulator bind while the last run's
// connections sit in TIME_WAIT; a second listener on a live port is still
// refused here.
void ClaimAddress(asio::ip::tcp::acceptor& acceptor) {
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
}

}  // namespace pcpos::simulator
