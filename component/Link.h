#pragma once
// The byte stream an exchange talks over: a TCP connection to the terminal's
// address, or the serial line the terminal hangs on. The exchange decides
// what is written and read and when to give up; a link only carries bytes.
// Every completion runs on the io_context the link was made on.
#include <asio/buffer.hpp>
#include <asio/error_code.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace pcpos::component {

// The line speed set on every serial port (8 data bits, no parity, one stop
// bit); docs/component.md gives it to whoever wires a terminal.
inline constexpr unsigned kSerialBaudRate = 115200;

struct SerialPortName {
    std::string name;  // as the host wrote ComPortName
    friend bool operator==(const SerialPortName&, const SerialPortName&) = default;
};

// Where the terminal is.
using Destination = std::variant<asio::ip::tcp::endpoint, SerialPortName>;

class Link {
public:
    // An empty text: open; otherwise why not, as the system says it.
    using Opened = std::function<void(const std::string& error)>;
    using Transferred = std::function<void(const asio::error_code&, std::size_t)>;

    virtual ~Link() = default;
    // "127.0.0.1:8888", "serial port /dev/ttyUSB0": what descriptions name.
    virtual std::string Where() const = 0;
    // One attempt; closes what an earlier attempt left first.
    virtual void Open(Opened done) = 0;
    // The whole buffer, or an error.
    virtual void Write(asio::const_buffer bytes, Transferred done) = 0;
    virtual void ReadSome(asio::mutable_buffer into, Transferred done) = 0;
    // Cancels what is pending; the completions still run (with an error).
    virtual void Close() = 0;
};

std::unique_ptr<Link> MakeLink(asio::io_context& io, const Destination& where);

// The name the system opens for ComPortName: on Windows COMn becomes
// \\.\COMn (the only form that reaches COM10 and above); elsewhere the name
// is a device path and stays as it is.
std::string SerialDevicePath(const std::string& name);

}  // namespace pcpos::component
