// What a program's main needs so that text reaches it and leaves it intact:
// the command line as UTF-8, and UTF-8 output shown as text on a console.
// On Linux both are what the program already has; on Windows the command
// line is read as UTF-16 (the narrow argv holds only the ANSI code page's
// characters) and a console is written with its wide call.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pcpos::unicode {

/// Gives the program a standard input, output and error when it was started
/// without one (`<&-`, `>&-`): each closed one is opened on the null device,
/// for reading (input) or writing (the others), so that input is at its end
/// at once and output goes nowhere. Otherwise the next file, pipe or socket
/// opened takes the number, and the program reads its own pipe as its input
/// or writes its output into a connection. Call first in main, before
/// anything opens a descriptor.
void OpenStandardStreams();

/// The program's arguments, argv[0] included, in UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

/// An argument that is not valid UTF-8, said without repeating its bytes:
/// `name` is the option whose value it is ("--amount" for both "--amount X"
/// and "--amount=X"), or "argument N" (counted from 1 after the program's
/// name) for anything else; `offset` is the first bad byte's, within the
/// value (within the whole argument for "argument N").
struct InvalidArgument {
    std::string name;
    std::size_t offset = 0;
};

/// The first of `args` (argv[0] aside) that is not valid UTF-8.
/// `takes_value` says whether an option, as typed ("--ip"), takes the next
/// argument as its value.
std::optional<InvalidArgument> FirstInvalidArgument(const std::vector<std::string>& args,
                                                    const std::function<bool(std::string_view option)>& takes_value);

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
