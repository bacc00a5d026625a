// Linux: the command line and the terminal already speak UTF-8.
#include "unicode/Path.h"
#include "unicode/Program.h"

namespace pcpos::unicode {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

struct ConsoleOutput::Installed {};
ConsoleOutput::ConsoleOutput() = default;
ConsoleOutput::~ConsoleOutput() = default;

std::FILE* OpenFile(std::string_view name, const char* mode) {
  return std::fopen(PathFromUtf8(name).c_str(), mode);
}

}  // namespace pcpos::unicode
