#pragma once
// Writing the simulator's own output (the traces, its few lines on stdout and
// stderr) without letting a closed or stalled reader end or freeze it. The
// systems differ in how a write can be waited on and given up.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace pcpos::simulator {

struct WriteResult {
    enum class Status {
        written,    ///< all of it
        failed,     ///< the output is closed or failing; `error` says why
        abandoned,  ///< give_up() said so while the output was not taking more
    };
    Status status = Status::written;
    std::string error;
    bool closed = false;  ///< failed because nobody reads the output any more
};

/// Writes all of `text` to `stream`, straight to its descriptor (callers keep
/// nothing of their own buffered in the stream). While the output takes no
/// more it asks give_up() now and then and returns abandoned when it says so;
/// where the system cannot wait on a write it blocks as a plain write would.
WriteResult WriteStream(std::FILE* stream, std::string_view text, const std::function<bool()>& give_up);

/// WriteStream() that gives up after `patience`: for the program's own
/// lines, which must not hold up its start or its exit.
WriteResult WriteWithin(std::FILE* stream, std::string_view text, std::chrono::milliseconds patience);

/// Run first on a thread that writes output: a reader that went away then
/// shows as an error from the write, not as a signal to the process.
void PrepareWriterThread();

/// For the program: a closed output is an error to handle, not an end.
void IgnoreBrokenPipe();

}  // namespace pcpos::simulator
