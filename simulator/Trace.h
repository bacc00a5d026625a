// The simulator's traces: one readable line per frame on stdout (or a sink),
// and optionally one JSON object per line in a file. Both are off in the hot
// path when not wanted: callers ask Enabled() before building anything.
// Lines for stdout and the file are written by a thread of their own, so an
// output that is slow, stalled, full or closed never holds up the caller:
// lines it cannot take in time are dropped and counted, and one that fails
// stops its trace (said once on stderr) while serving goes on.
#pragma once

#include "protocol/Protocol.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace pcpos::simulator {

class LineWriter;
struct WriteResult;

class Trace {
public:
    using Sink = std::function<void(std::string_view line)>;

    /// readable: write readable lines (to `sink` when set, else stdout).
    /// json_path: file for JSON lines, "" for none; throws std::runtime_error
    /// when it cannot be opened. The sink is called on the caller's thread.
    Trace(bool readable, Sink sink, const std::string& json_path);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    bool Enabled() const noexcept { return readable_ || json_ != nullptr; }

    void FrameIn(std::string_view peer, const protocol::Message& message);
    void FrameOut(std::string_view peer, const protocol::Message& message);
    /// Bytes sent that are not a frame of ours (the garbage and oversized outcomes).
    void RawOut(std::string_view peer, std::string_view what, const std::uint8_t* data, std::size_t size);
    /// Input that could not be decoded.
    void BadIn(std::string_view peer, const protocol::ProtocolError& error);
    /// Connection events: connected, closed, timeouts, stops.
    void Event(std::string_view peer, std::string_view text);

    /// Waits a moment (never long) for queued lines to be written.
    void Flush();

private:
    void Write(std::string_view peer, std::string_view arrow, const std::string& readable,
               const std::string& json_fields);

    bool readable_;
    Sink sink_;
    std::FILE* json_ = nullptr;
    std::shared_ptr<std::FILE> json_file_;  // shared with json_out_'s writer, which may outlive us
    std::function<void(const WriteResult&)> json_fail_;
    bool json_failed_ = false;
    std::mutex mutex_;  // the sink's calls and direct file writes, one at a time
    std::unique_ptr<LineWriter> readable_out_;
    std::unique_ptr<LineWriter> json_out_;
};

}  // namespace pcpos::simulator
