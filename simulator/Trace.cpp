/*
 * Writes trace lines for frames, raw bytes, bad input and connection events, as readable text, as
 * JSON, or both. The public methods return early when tracing is off, build the text for the
 * outputs in use and pass it to write(), which adds time and peer. Connections on several threads
 * share one Trace, so output happens under mutex_.
 */
#include "simulator/Trace.h"

#include "simulator/Calendar.h"
#include "unicode/Path.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace pcpos::simulator {

namespace {

// Returns the text as a quoted and escaped JSON string. Invalid UTF-8 is replaced instead of
// making dump() throw, so odd bytes in a message cannot break tracing.
std::string json_text(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace);
}

/// "00 ff 7b": spaced, so no byte sequence reads as a long number (a card).
std::string hex(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 3);
  for (std::size_t i = 0; i < size; ++i) {
    if (i > 0) out += ' ';
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 0xF];
  }
  return out;
}

}  // namespace

Trace::Trace(bool readable, Sink sink, const std::string& json_path)
    : readable_(readable), sink_(std::move(sink)) {
  if (!json_path.empty()) {
    // Mode "w" empties an existing file, so a new Trace starts its JSON output afresh.
    json_ = unicode::OpenFile(json_path, "w");
    if (json_ == nullptr) {
      throw std::runtime_error("cannot open trace file '" + json_path + "': " + std::strerror(errno));
    }
  }
}

Trace::~Trace() {
  if (json_ != nullptr) std::fclose(json_);
}

void Trace::frame_in(std::string_view peer, const protocol::Message& message) {
  if (!enabled()) return;
  // The text for an output that is off stays empty, which saves formatting the message for
  // nothing.
  write(peer, "<-", readable_ ? protocol::describe(message) : std::string(),
        json_ ? R"("dir":"in","frame":)" + protocol::to_json_line(message) : std::string());
}

void Trace::frame_out(std::string_view peer, const protocol::Message& message) {
  if (!enabled()) return;
  write(peer, "->", readable_ ? protocol::describe(message) : std::string(),
        json_ ? R"("dir":"out","frame":)" + protocol::to_json_line(message) : std::string());
}

void Trace::raw_out(std::string_view peer, std::string_view what, const std::uint8_t* data,
                    std::size_t size) {
  if (!enabled()) return;
  // The JSON part is a run of members without outer braces, such as "dir":"out","raw":"00 ff";
  // write() puts the braces around it.
  write(peer, "->", std::string(what) + " (" + std::to_string(size) + " bytes, not a frame)",
        json_ ? R"("dir":"out","raw":")" + hex(data, size) + R"(","note":)" + json_text(what)
              : std::string());
}

void Trace::bad_in(std::string_view peer, const protocol::ProtocolError& error) {
  if (!enabled()) return;
  write(peer, "<-", "malformed input: " + std::string(error.what()),
        json_ ? R"("dir":"in","error":{"code":)" + json_text(error.code()) +
                    R"(,"message":)" + json_text(error.what()) + "}"
              : std::string());
}

void Trace::event(std::string_view peer, std::string_view text) {
  if (!enabled()) return;
  write(peer, "--", std::string(text),
        json_ ? R"("dir":"event","note":)" + json_text(text) : std::string());
}

void Trace::write(std::string_view peer, std::string_view arrow, const std::string& readable,
                  const std::string& json_fields) {
  // One clock reading serves both lines, so the readable and the JSON form carry the same moment.
  const auto now = std::chrono::system_clock::now();
  std::string line;
  if (readable_) {
    line = trace_clock(now);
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
    json_line = R"({"time":")" + trace_timestamp(now) + R"(","peer":)" + json_text(peer) + "," +
                json_fields + "}\n";
  }
  // Formatting is done before the lock to keep it short. Holding it across both outputs stops
  // lines of different threads from mixing and keeps the same order in both.
  std::lock_guard lock(mutex_);
  if (readable_) {
    if (sink_) {
      // The sink gets the line without its newline. It runs with mutex_ held, so it must not call
      // back into this Trace.
      sink_(std::string_view(line).substr(0, line.size() - 1));
    } else {
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
  }
  if (json_ != nullptr) {
    std::fwrite(json_line.data(), 1, json_line.size(), json_);
    // Flushed per line, so the file is up to date after each event; stdout waits for its own
    // buffering or for flush().
    std::fflush(json_);
  }
}

void Trace::flush() {
  std::lock_guard lock(mutex_);
  // With a sink set nothing was written to stdout here, so there is nothing to flush.
  if (readable_ && !sink_) std::fflush(stdout);
  if (json_ != nullptr) std::fflush(json_);
}

}  // namespace pcpos::simulator
