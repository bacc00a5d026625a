// What a program's main needs so that text reaches it and leaves it intact:
// the command line as UTF-8, and UTF-8 output shown as text on a console.
// On Linux both are what the program already has; on Windows the command
// line is read as UTF-16 (the narrow argv holds only the ANSI code page's
// characters) and a console is written with its wide call.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pcpos::unicode {

/// The program's arguments, argv[0] included, in UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

/// While it lives, std::cout and std::cerr write UTF-16 to a console they
/// are attached to; to a pipe or a file they write the UTF-8 bytes as
/// before. Make one at the start of main, before anything is written.
class ConsoleOutput {
 public:
  ConsoleOutput();
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  struct Installed;

 private:
  std::unique_ptr<Installed> installed_;
};

}  // namespace pcpos::unicode
