#include "simulator/Output.h"

namespace pcpos::simulator {

WriteResult write_within(std::FILE* stream, std::string_view text, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    return write_stream(stream, text, [until] { return std::chrono::steady_clock::now() >= until; });
}

}  // namespace pcpos::simulator
