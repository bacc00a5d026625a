/*
 * Keeps the latest entries under one mutex: add appends until the ring is full, then overwrites
 * the oldest slot, and newest copies entries out, walking backwards.
 */
#include "simulator/Journal.h"

#include <algorithm>
#include <utility>

namespace pcpos::simulator {

Journal::Journal(std::size_t capacity) : capacity_(capacity) {}

void Journal::add(protocol::LogEntry entry) {
  if (capacity_ == 0) return;
  std::lock_guard lock(mutex_);
  if (ring_.size() < capacity_) {
    ring_.push_back(std::move(entry));
  } else {
    ring_[next_] = std::move(entry);
    next_ = (next_ + 1) % capacity_;
  }
}

std::vector<protocol::LogEntry> Journal::newest(std::size_t max) const {
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min(max, ring_.size());
  std::vector<protocol::LogEntry> out;
  out.reserve(n);
  // While filling, the newest is at the back; once full, just before next_.
  std::size_t newest = ring_.size() < capacity_ ? ring_.size() : next_;
  for (std::size_t i = 0; i < n; ++i) {
    // Steps back one slot, wrapping at 0: with capacity 3 after four adds, next_ is 1 and slots 0,
    // 2, 1 are read.
    newest = (newest == 0 ? ring_.size() : newest) - 1;
    out.push_back(ring_[newest]);
  }
  return out;
}

std::size_t Journal::size() const {
  std::lock_guard lock(mutex_);
  return ring_.size();
}

}  // namespace pcpos::simulator
