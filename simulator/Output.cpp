#include "simulator/Output.h"

namespace pcpos::simulator {

WriteResult WriteWithin(std::FILE* stream, std::string_view text, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    return WriteStream(stream, text, [until] { return std::chrono::steady_clock::now() >= until; });
}

}  // namespace pcpos::simulator
