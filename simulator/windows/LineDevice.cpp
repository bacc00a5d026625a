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
    OpenDevice(port, DevicePath(name), name);
    client_ = name;
}

}  // namespace pcpos::simulator
