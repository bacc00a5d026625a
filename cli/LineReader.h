#pragma once
// Where `shell` gets its lines. Reading blocks, so the shell calls Read() on
// a thread of its own; the main thread keeps the apartment running.
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pcpos::cli {

class LineReader {
public:
    virtual ~LineReader() = default;
    // The next line (UTF-8, without its end), or nothing at the end of input.
    virtual std::optional<std::string> Read() = 0;
};

// Lines as they come from a stream (a pipe, a file, a test's text): no
// prompt, no editing. A carriage return before the line's end is dropped.
std::unique_ptr<LineReader> StreamLineReader(std::istream& in);

// The program's standard input. On a terminal the platform's line editing
// with the prompt "pcpos> " and a history (on Linux libedit, which also
// completes `words`; on Windows the console's own editing, read as UTF-16);
// otherwise StreamLineReader(std::cin). One definition per platform, chosen
// in cli/CMakeLists.txt.
std::unique_ptr<LineReader> StandardInputReader(const std::vector<std::string>& words);

}  // namespace pcpos::cli
