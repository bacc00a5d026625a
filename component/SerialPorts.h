#pragma once
// The machine's serial ports for GetSerialPort.
#include <filesystem>
#include <string>
#include <vector>

#include "rtl/Text.h"

namespace pcpos::component {

// Paths of the serial devices in `dir` (ttyS*, ttyUSB*, ttyACM*), ordered by
// family and then by number, so ttyS2 comes before ttyS10.
std::vector<std::string> ListSerialPorts(const std::filesystem::path& dir = "/dev");

// Comma text: a name with blanks, commas or quotes is double-quoted with
// inner quotes doubled, so the host reads it back as one entry.
rtl::String SerialPortText(const std::vector<std::string>& ports);

}  // namespace pcpos::component
