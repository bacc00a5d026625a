// The terminal's transaction journal: a fixed-size ring of the newest entries.
// Shared by every connection; one short lock per sale.
#pragma once

#include "protocol/Protocol.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace pcpos::simulator {

class Journal {
 public:
  /// Keeps at most `capacity` entries (0: keeps none). Memory grows with use,
  /// not with the capacity.
  explicit Journal(std::size_t capacity);

  void add(protocol::LogEntry entry);
  /// Up to `max` entries, newest first.
  std::vector<protocol::LogEntry> newest(std::size_t max) const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::vector<protocol::LogEntry> ring_;
  std::size_t next_ = 0;  // slot the next entry goes to once the ring is full
};

}  // namespace pcpos::simulator
