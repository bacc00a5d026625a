#include "simulator/LineDevice.h"

#include <cctype>
#include <stdexcept>

namespace pcpos::simulator {

namespace {

// COM10 and above open only as \\.\COMn; written that way every port opens alike.
std::string DevicePath(const std::string& name) {
    if (name.size() < 4) return name;
    for (std::size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return name;
    for (std::size_t i = 3; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    return "\\\\.\\" + name;
}

}  // namespace

LineDevice::~LineDevice() { Close(); }

void LineDevice::Close() {}

void LineDevice::Open(asio::serial_port& port, const std::string& name) {
    if (name == "pty")
        throw std::runtime_error("--serial pty makes a Linux pseudo-terminal; on Windows name a port (COM3)");
    asio::error_code ec;
    port.open(DevicePath(name), ec);
    if (!ec) port.set_option(asio::serial_port::baud_rate(kLineBaudRate), ec);
    if (!ec) port.set_option(asio::serial_port::character_size(8), ec);
    if (!ec) port.set_option(asio::serial_port::parity(asio::serial_port::parity::none), ec);
    if (!ec) port.set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::one), ec);
    if (!ec) port.set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none), ec);
    if (ec) throw std::runtime_error("cannot open the serial line " + name + ": " + ec.message());
    client_ = name;
}

}  // namespace pcpos::simulator
