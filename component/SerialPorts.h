#pragma once
// The machine's serial ports for GetSerialPort.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Text.h"

namespace pcpos::component {

// The ports the system knows, as a host names them when it opens one: the
// serial device nodes of /dev on Linux, the names in the system's serial
// device map (COM1, ...) on Windows. Each platform's file says which.
std::vector<std::string> SystemSerialPorts();

// Paths of the serial devices in `dir` (ttyS*, ttyUSB*, ttyACM*), ordered by
// family and then by number, so ttyS2 comes before ttyS10.
std::vector<std::string> ListSerialPorts(const std::filesystem::path& dir);

// The order people expect of port names: runs of digits compare by their
// value (COM2 before COM10, however long the run), letters without regard
// to case; names equal by that rule keep a fixed order among themselves.
bool NaturalLess(std::string_view a, std::string_view b);

// Comma text: a name with blanks, commas or quotes is double-quoted with
// inner quotes doubled, so the host reads it back as one entry.
rtl::String SerialPortText(const std::vector<std::string>& ports);

}  // namespace pcpos::component
