#pragma once
// The simulator's side of a serial line, per system: a device opened by its
// name and set to raw 8N1, or (Linux) a new pseudo-terminal pair whose other
// side the client opens.
#include <asio/serial_port.hpp>
#include <stdexcept>
#include <string>

namespace pcpos::simulator {

/// The line speed a device is set to, the component's.
inline constexpr unsigned kLineBaudRate = 115200;

/// Opens the device at `path` into `port` and sets it as the component sets
/// its side: kLineBaudRate, 8N1, no flow control. Throws std::runtime_error
/// naming the line as `name` and the system's reason.
inline void OpenDevice(asio::serial_port& port, const std::string& path, const std::string& name) {
    asio::error_code ec;
    port.open(path, ec);
    if (!ec) port.set_option(asio::serial_port::baud_rate(kLineBaudRate), ec);
    if (!ec) port.set_option(asio::serial_port::character_size(8), ec);
    if (!ec) port.set_option(asio::serial_port::parity(asio::serial_port::parity::none), ec);
    if (!ec) port.set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::one), ec);
    if (!ec) port.set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none), ec);
    if (ec) throw std::runtime_error("cannot open the serial line " + name + ": " + ec.message());
}

class LineDevice {
public:
    LineDevice() = default;
    ~LineDevice();
    LineDevice(const LineDevice&) = delete;
    LineDevice& operator=(const LineDevice&) = delete;

    /// Opens `name` into `port`: "pty" makes a pseudo-terminal pair, anything
    /// else is a device (on Windows COMn is also taken for \\.\COMn). Throws
    /// std::runtime_error naming the device and the system's reason.
    void Open(asio::serial_port& port, const std::string& name);

    /// What a client opens: the pair's other side, or the device's name.
    const std::string& ClientDevice() const { return client_; }

    /// Closes what Open keeps besides the port.
    void Close();

private:
    std::string client_;
    int held_ = -1;  // our own descriptor on a pty's client side
};

}  // namespace pcpos::simulator
