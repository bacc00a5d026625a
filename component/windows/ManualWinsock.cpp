// Part of pcpos-component.dll only. Asio starts the sockets library from a
// static initialiser in every file that includes it, and stops it from the
// matching destructor: in a DLL both run inside DllMain, under the loader
// lock, where WSAStartup and WSACleanup must not be called. This object
// tells Asio that we start it ourselves (StartNetworking, on the first
// operation that needs the network); it has to be constructed before any of
// Asio's own, hence the earliest priority the compiler leaves to programs.
#include <asio/detail/socket_types.hpp>
#include <asio/detail/winsock_init.hpp>

namespace {

__attribute__((init_priority(101))) asio::detail::winsock_init<>::manual g_manualWinsock;

}  // namespace
