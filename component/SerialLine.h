#pragma once
// What opening a serial line takes beyond Asio's port, per system
// (portable/SerialLine.cpp with termios, windows/SerialLine.cpp with the
// communications API). Each returns an empty text, or why it failed.
#include <asio/serial_port.hpp>
#include <string>

namespace pcpos::component {

// Raw bytes, 8 data bits, no parity, one stop bit, no flow control, `baud`.
std::string SetLine(asio::serial_port& port, unsigned baud);

// Drops what was received and not yet read, and what waits to be sent.
std::string DiscardPending(asio::serial_port& port);

}  // namespace pcpos::component
