#pragma once
// Waiting for a socket to become readable (or writable), with a time limit:
// what the tests' scripted peers and clients need that Asio's blocking calls
// do not offer. The same wait on both socket APIs; Winsock only renames it.
#include <asio.hpp>
#include <chrono>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace pcpos::test {

inline bool ReadableWithin(asio::ip::tcp::socket& socket, std::chrono::milliseconds timeout) {
#ifdef _WIN32
    WSAPOLLFD p{socket.native_handle(), POLLRDNORM, 0};
    return ::WSAPoll(&p, 1, static_cast<INT>(timeout.count())) > 0;
#else
    pollfd p{socket.native_handle(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
#endif
}

inline bool WritableWithin(asio::ip::tcp::socket& socket, std::chrono::milliseconds timeout) {
#ifdef _WIN32
    WSAPOLLFD p{socket.native_handle(), POLLWRNORM, 0};
    return ::WSAPoll(&p, 1, static_cast<INT>(timeout.count())) > 0;
#else
    pollfd p{socket.native_handle(), POLLOUT, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
#endif
}

}  // namespace pcpos::test
