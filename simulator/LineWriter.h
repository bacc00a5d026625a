// Lines handed to an output that may be slow, stalled or gone, without the
// caller ever waiting on it: a bounded queue drained by one writer thread.
// When the queue is full a line is dropped and counted; once the writer
// catches up it writes one note saying how many were lost. When the output
// fails the writer says so once and everything after is discarded. Stopping
// never waits on a stalled output for long: the writer is given up.
#pragma once

#include "simulator/Output.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace pcpos::simulator {

class LineWriter {
public:
    /// Writes one batch of whole lines in full; asks give_up() while the
    /// output takes nothing (when it can wait at all) and returns abandoned
    /// when it says so.
    using Write = std::function<WriteResult(std::string_view text, const std::function<bool()>& give_up)>;
    /// The note written in place of `dropped` lost lines, with its newline.
    using DropNote = std::function<std::string(std::uint64_t dropped)>;
    /// Told once, from the writer thread, when the output has failed.
    using OnFailure = std::function<void(const WriteResult& failure)>;

    struct Limits {
        std::size_t queued_bytes = 1 << 20;      ///< lines held beyond this are dropped
        std::chrono::milliseconds drain{400};    ///< what stopping waits for the queue
        std::chrono::milliseconds give_up{300};  ///< then for a write to give up
    };

    LineWriter(Write write, DropNote drop_note, OnFailure on_failure, Limits limits);
    LineWriter(Write write, DropNote drop_note, OnFailure on_failure)
        : LineWriter(std::move(write), std::move(drop_note), std::move(on_failure), Limits{}) {}
    /// Waits for the queue within the limits, then gives the writer up.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    /// Queues one line (with its newline); never waits on the output.
    void Push(std::string line);
    /// Waits at most `timeout` for what is queued to be written; true when it was.
    bool Drain(std::chrono::milliseconds timeout);
    /// Lines dropped so far because the output was too slow.
    std::uint64_t Dropped() const;
    bool Failed() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    Limits limits_;
    std::thread thread_;
};

}  // namespace pcpos::simulator
