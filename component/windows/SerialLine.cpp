#include <windows.h>

#include <asio/error.hpp>
#include <cctype>

#include "component/Link.h"
#include "component/SerialLine.h"

namespace pcpos::component {

namespace {

std::string Reason(const char* what) {
    const asio::error_code ec(static_cast<int>(GetLastError()), asio::system_category());
    return std::string(what) + ": " + ec.message();
}

bool IsComName(const std::string& name) {
    if (name.size() < 4) return false;
    if (std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(name[2])) != 'M')
        return false;
    for (std::size_t i = 3; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

}  // namespace

// COM1 to COM9 open by their plain names too, COM10 and above only as
// \\.\COMn; written that way every port opens alike. A name already in that
// form, or any other device name, goes to the system as it is.
std::string SerialDevicePath(const std::string& name) {
    if (IsComName(name)) return "\\\\.\\" + name;
    return name;
}

std::string SetLine(asio::serial_port& port, unsigned baud) {
    const HANDLE handle = port.native_handle();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle, &dcb)) return Reason("cannot read the line settings");
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb)) return Reason("cannot set the line");
    // A read waits for its first byte without a limit of its own (the
    // exchange's timers bound it) and returns after a pause of 1 ms, so a
    // frame is handed over as it arrives rather than when a buffer fills.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 1;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    if (!SetCommTimeouts(handle, &timeouts)) return Reason("cannot set the line's time limits");
    return {};
}

std::string DiscardPending(asio::serial_port& port) {
    if (!PurgeComm(port.native_handle(), PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT))
        return Reason("cannot discard what is on the line");
    return {};
}

}  // namespace pcpos::component
