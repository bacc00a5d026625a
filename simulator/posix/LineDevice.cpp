#include "simulator/LineDevice.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace pcpos::simulator {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void MakeRaw(int fd, const std::string& what) {
    termios line{};
    if (tcgetattr(fd, &line) != 0) Fail("cannot read the settings of " + what);
    cfmakeraw(&line);
    line.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&line, B115200);
    cfsetospeed(&line, B115200);
    if (tcsetattr(fd, TCSANOW, &line) != 0) Fail("cannot set " + what + " to raw mode");
}

}  // namespace

LineDevice::~LineDevice() { Close(); }

void LineDevice::Close() {
    if (held_ >= 0) ::close(held_);
    held_ = -1;
}

void LineDevice::Open(asio::serial_port& port, const std::string& name) {
    if (name != "pty") {
        OpenDevice(port, name, name);
        client_ = name;
        return;
    }
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) Fail("cannot make a pseudo-terminal");
    const char* slave = nullptr;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || (slave = ptsname(master)) == nullptr) {
        const int saved = errno;
        ::close(master);
        errno = saved;
        Fail("cannot make a pseudo-terminal");
    }
    client_ = slave;
    // Held open by us for as long as the line lives: when the last client
    // closes its side, the line stays up (no hang-up for the next client),
    // and what we send meanwhile waits on it as on a cable.
    held_ = ::open(client_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (held_ < 0) {
        const int saved = errno;
        ::close(master);
        errno = saved;
        Fail("cannot open " + client_);
    }
    try {
        // Raw from the start: a client that opens it without setting it up
        // must not get its own bytes echoed or its CR turned into LF.
        MakeRaw(held_, client_);
        asio::error_code ec;
        port.assign(master, ec);
        if (ec) {
            errno = ec.value();
            Fail("cannot serve " + client_);
        }
    } catch (...) {
        if (!port.is_open()) ::close(master);
        Close();
        throw;
    }
}

}  // namespace pcpos::simulator
