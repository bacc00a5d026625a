/*
 * Turns each traced frame, raw send, bad input or connection event into a readable line, a JSON
 * line or both, and routes them to their outputs. The public calls build the text of the wanted
 * forms and pass it to Write, which adds the time and peer. From there a line goes to the sink or
 * straight to a regular file on the caller's thread, or into the queue of a LineWriter for stdout
 * and other JSON outputs. The constructor fixes these routes, and Write relies on its choice. One
 * mutex serializes sink calls and direct file writes.
 */
#include "simulator/Trace.h"

#include "simulator/Calendar.h"
#include "simulator/LineWriter.h"
#include "simulator/Output.h"
#include "unicode/Path.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace pcpos::simulator {

namespace {

// The result includes its surrounding quotes, so callers splice it in bare: a"b becomes "a\"b".
// Invalid UTF-8 is replaced instead of making dump throw, so odd bytes in a peer name or error
// text cannot break tracing.
std::string JsonText(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

/// "00 ff 7b": spaced, so no byte sequence reads as a long number (a card).
std::string Hex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // Two digits and a space per byte, one more than needed as the first has no space: 3 bytes
    // reserve 9 and use 8.
    out.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        if (i > 0) out += ' ';
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0xF];
    }
    return out;
}

constexpr std::string_view kTooSlow = " trace lines dropped: output too slow";

// Stopping waits this long in all for queued lines; the writers themselves
// are then given up within their own short limits.
constexpr std::chrono::milliseconds kFlushPatience{300};
constexpr LineWriter::Limits kWriterLimits{1 << 20, std::chrono::milliseconds(100), std::chrono::milliseconds(200)};

/// One line of our own on stderr, which may be as stalled as stdout.
void Say(const std::string& text) {
    WriteWithin(stderr, "pcpos-simulator: " + text + "\n", std::chrono::milliseconds(200));
}

}  // namespace

Trace::Trace(bool readable, Sink sink, const std::string& json_path) : readable_(readable), sink_(std::move(sink)) {
    if (!json_path.empty()) {
        json_ = unicode::OpenFile(json_path, "w");
        if (json_ == nullptr) {
            throw std::runtime_error("cannot open trace file '" + json_path + "': " + std::strerror(errno));
        }
        json_file_.reset(json_, [](std::FILE* f) { std::fclose(f); });
        const auto fail = [json_path](const WriteResult& failure) {
            Say("cannot write the JSON trace to '" + json_path + "' (" + failure.error +
                "); the JSON trace stops, the terminal keeps serving");
        };
        // Kept for Write's direct path; the writer below, when there is one, gets a copy of the
        // same handler.
        json_fail_ = fail;
        // A file on disk takes each line at once, and then a line is in it
        // before its frame is answered. Anything else (a pipe, a terminal) may
        // stall, so it gets a writer thread of its own.
        std::error_code ec;
        // With the error code overload a failed check does not throw but yields false, so a path
        // that cannot be examined gets the writer thread.
        if (!std::filesystem::is_regular_file(unicode::PathFromUtf8(json_path), ec)) {
            // Capturing the shared_ptr by value keeps the FILE open until the writer lets go of
            // it, even if this Trace is already destroyed.
            json_out_ = std::make_unique<LineWriter>(
                [file = json_file_](std::string_view text, const std::function<bool()>& give_up) {
                    return WriteStream(file.get(), text, give_up);
                },
                [](std::uint64_t dropped) {
                    // Shaped like the lines of Event, so a reader of the JSON needs no special
                    // case: 3 lost lines give the note "3 trace lines dropped: output too slow".
                    return R"({"time":")" + TraceTimestamp(std::chrono::system_clock::now()) +
                           R"(","peer":"trace","dir":"event","note":)" +
                           JsonText(std::to_string(dropped) + std::string(kTooSlow)) + "}\n";
                },
                fail, kWriterLimits);
        }
    }
    // Write pushes to readable_out_ unchecked whenever there is no sink, so this condition and the
    // branch there must stay in step.
    if (readable_ && !sink_) {
        readable_out_ = std::make_unique<LineWriter>(
            [](std::string_view text, const std::function<bool()>& give_up) {
                return WriteStream(stdout, text, give_up);
            },
            [](std::uint64_t dropped) {
                return TraceClock(std::chrono::system_clock::now()) + " trace -- " + std::to_string(dropped) +
                       std::string(kTooSlow) + "\n";
            },
            [](const WriteResult& failure) {
                Say(failure.closed ? std::string("standard output closed; the trace stops, the terminal keeps serving")
                                   : "cannot write the trace to standard output (" + failure.error +
                                         "); the trace stops, the terminal keeps serving");
            },
            kWriterLimits);
    }
}

Trace::~Trace() {
    // The counts are read first because the resets below destroy the writers that hold them.
    const std::uint64_t readable_lost = readable_out_ ? readable_out_->Dropped() : 0;
    const std::uint64_t json_lost = json_out_ ? json_out_->Dropped() : 0;
    readable_out_.reset();
    json_out_.reset();
    if (readable_lost > 0) {
        Say(std::to_string(readable_lost) + " readable trace lines dropped in all: output too slow");
    }
    if (json_lost > 0) Say(std::to_string(json_lost) + " JSON trace lines dropped in all: output too slow");
}

void Trace::FrameIn(std::string_view peer, const protocol::Message& message) {
    if (!Enabled()) return;
    Write(peer, "<-", readable_ ? protocol::Describe(message) : std::string(),
          json_ ? R"("dir":"in","frame":)" + protocol::ToJsonLine(message) : std::string());
}

void Trace::FrameOut(std::string_view peer, const protocol::Message& message) {
    if (!Enabled()) return;
    Write(peer, "->", readable_ ? protocol::Describe(message) : std::string(),
          json_ ? R"("dir":"out","frame":)" + protocol::ToJsonLine(message) : std::string());
}

void Trace::RawOut(std::string_view peer, std::string_view what, const std::uint8_t* data, std::size_t size) {
    if (!Enabled()) return;
    // The readable line gives only the byte count; the bytes themselves appear as hex in the JSON
    // line alone.
    Write(peer, "->", std::string(what) + " (" + std::to_string(size) + " bytes, not a frame)",
          json_ ? R"("dir":"out","raw":")" + Hex(data, size) + R"(","note":)" + JsonText(what) : std::string());
}

void Trace::BadIn(std::string_view peer, const protocol::ProtocolError& error) {
    if (!Enabled()) return;
    // The brace added here closes only the inner error object; Write closes the outer one.
    Write(peer, "<-", "malformed input: " + std::string(error.what()),
          json_ ? R"("dir":"in","error":{"code":)" + JsonText(error.Code()) + R"(,"message":)" +
                      JsonText(error.what()) + "}"
                : std::string());
}

void Trace::Event(std::string_view peer, std::string_view text) {
    if (!Enabled()) return;
    Write(peer, "--", std::string(text), json_ ? R"("dir":"event","note":)" + JsonText(text) : std::string());
}

// json_fields is the inside of an object, without outer braces or a leading comma:
// "dir":"event","note":"closed" ends up after the time and peer. A form that is switched off is
// ignored, so callers may pass an empty string for it.
void Trace::Write(std::string_view peer, std::string_view arrow, const std::string& readable,
                  const std::string& json_fields) {
    // Read once, so both forms of a line carry the same moment.
    const auto now = std::chrono::system_clock::now();
    std::string line;
    if (readable_) {
        line = TraceClock(now);
        line += ' ';
        line += peer;
        line += ' ';
        line += arrow;
        line += ' ';
        line += readable;
        line += '\n';
    }
    std::string json_line;
    if (json_ != nullptr) {
        json_line = R"({"time":")" + TraceTimestamp(now) + R"(","peer":)" + JsonText(peer) + "," + json_fields + "}\n";
    }
    if (readable_) {
        if (sink_) {
            std::lock_guard lock(mutex_);
            // The sink gets the line without its newline. It runs with the mutex held, so it must
            // not trace through this same object: the mutex is not recursive.
            sink_(std::string_view(line).substr(0, line.size() - 1));
        } else {
            readable_out_->Push(std::move(line));
        }
    }
    if (json_out_) {
        json_out_->Push(std::move(json_line));
    } else if (json_ != nullptr) {
        std::lock_guard lock(mutex_);
        // After the first failure later lines are discarded, so the handler reports it once.
        // Returning is fine here because the readable line has already gone out.
        if (json_failed_) return;
        const WriteResult result = WriteStream(json_, json_line, nullptr);
        if (result.status != WriteResult::Status::written) {
            json_failed_ = true;
            json_fail_(result);
        }
    }
}

void Trace::Flush() {
    // One deadline covers both writers: if the first takes 200 ms, the second gets about 100. The
    // steady clock keeps changes to the system time from stretching or cutting the wait.
    const auto until = std::chrono::steady_clock::now() + kFlushPatience;
    for (LineWriter* out : {readable_out_.get(), json_out_.get()}) {
        // A form that is off, goes to the sink or is written directly to a file has no queue to
        // wait for.
        if (out == nullptr) continue;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // The time left turns negative once the deadline has passed, so it is raised to zero.
        out->Drain(std::max(left, std::chrono::milliseconds(0)));
    }
}

}  // namespace pcpos::simulator
