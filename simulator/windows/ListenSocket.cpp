#include "simulator/ListenSocket.h"

#include <winsock2.h>

namespace pcpos::simulator {

// Winsock's SO_REUSEADDR lets another socket bind the very port we listen
// on, and connections then go to either listener. SO_EXCLUSIVEADDRUSE makes
// the second bind fail instead, which is what a second simulator on the same
// port must see.
void ClaimAddress(asio::ip::tcp::acceptor& acceptor) {
    using exclusive_address_use = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    acceptor.set_option(exclusive_address_use(true));
}

}  // namespace pcpos::simulator
