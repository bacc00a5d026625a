#include "component/SerialPorts.h"

namespace pcpos::component {

// Linux creates ttyS* nodes whether or not hardware is behind them; the list
// does not probe, as opening a port to find out would disturb whoever holds it.
std::vector<std::string> SystemSerialPorts() { return ListSerialPorts("/dev"); }

}  // namespace pcpos::component
