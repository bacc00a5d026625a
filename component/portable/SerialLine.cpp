#include <termios.h>

#include <cerrno>
#include <cstring>

#include "component/Link.h"
#include "component/SerialLine.h"

namespace pcpos::component {

namespace {

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

speed_t SpeedOf(unsigned baud) {
    switch (baud) {
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        default:
            return B115200;
    }
}

}  // namespace

// On Linux the port is named by its device path (/dev/ttyUSB0, a pty's
// /dev/pts/N); nothing to translate.
std::string SerialDevicePath(const std::string& name) { return name; }

std::string SetLine(asio::serial_port& port, unsigned baud) {
    const int fd = port.native_handle();
    termios line{};
    if (tcgetattr(fd, &line) != 0) return Reason("cannot read the line settings");
    // No echo, no line editing, no translation of CR or LF, no signals from
    // the bytes: a frame's length field may hold any byte.
    cfmakeraw(&line);
    line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    if (cfsetispeed(&line, SpeedOf(baud)) != 0 || cfsetospeed(&line, SpeedOf(baud)) != 0)
        return Reason("cannot set the line speed");
    if (tcsetattr(fd, TCSANOW, &line) != 0) return Reason("cannot set the line");
    return {};
}

std::string DiscardPending(asio::serial_port& port) {
    if (tcflush(port.native_handle(), TCIOFLUSH) != 0) return Reason("cannot discard what is on the line");
    return {};
}

}  // namespace pcpos::component
