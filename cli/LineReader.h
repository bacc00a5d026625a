#pragma once
// Where `shell` gets its lines. Reading blocks, so the shell calls Read() on
// a thread of its own; the main thread keeps the apartment running.
#include <functional>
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
    // Output that another thread makes while Read() may be waiting at the
    // prompt: `print` writes it (and returns only once it has), and a reader
    // that draws a prompt draws it again below, with what was typed so far
    // and the cursor where it was. Without a prompt it just prints.
    virtual void Above(const std::function<void()>& print) { print(); }
    // Ctrl+C while Read() may wait, from another thread. True when the
    // reader took it (the typed text is dropped and a fresh prompt drawn, as
    // a shell does); false when nothing is being typed.
    virtual bool Interrupt() { return false; }
};

// Lines as they come from a stream (a pipe, a file, a test's text): no
// prompt, no editing. A carriage return before the line's end is dropped.
std::unique_ptr<LineReader> StreamLineReader(std::istream& in);

// The program's standard input. On a terminal the platform's line editing
// with the prompt "pcpos> " and a history (on Linux libedit, which also
// completes with ShellCompletions; on Windows the console's own editing,
// read as UTF-16); otherwise StreamLineReader(std::cin). One definition per
// platform, chosen in cli/CMakeLists.txt, as for the next one.
std::unique_ptr<LineReader> StandardInputReader();

// Whether standard error is a terminal (a console on Windows) that a person
// watches, rather than a pipe or a file.
bool StandardErrorIsTerminal();

// What Tab offers for `word` at the shell's prompt, given the text of the
// line before it: at the start a member's name (or wait, exit); after --set
// a writable property's name with its "="; after wait an event's name;
// after a member only its own options (--set, and --timeout where it waits).
std::vector<std::string> ShellCompletions(const std::string& before, const std::string& word);

}  // namespace pcpos::cli
