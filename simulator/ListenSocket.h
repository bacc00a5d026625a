#pragma once
// How the simulator's listening socket claims its address. The systems
// differ: what lets a restarted simulator bind at once on one lets a second
// simulator share a live port on the other.
#include <asio/ip/tcp.hpp>

namespace pcpos::simulator {

// Called between open() and bind(). Throws std::system_error.
void ClaimAddress(asio::ip::tcp::acceptor& acceptor);

}  // namespace pcpos::simulator
