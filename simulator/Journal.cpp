#include "simulator/Journal.h"

#include <algorithm>
#include <utility>

namespace pcpos::simulator {

Journal::Journal(std::size_t capacity) : capacity_(capacity) {}

void Journal::Add(protocol::LogEntry entry) {
    if (capacity_ == 0) return;
    std::lock_guard lock(mutex_);
    if (ring_.size() < capacity_) {
        ring_.push_back(std::move(entry));
    } else {
        ring_[added_ % capacity_] = std::move(entry);
    }
    ++added_;
}

std::vector<protocol::LogEntry> Journal::Newest(std::size_t max) const {
    std::vector<protocol::LogEntry> out;
    Cursor cursor = NewestFirst();
    Walk(cursor, std::min(max, ring_.max_size()), [&](const protocol::LogEntry& entry) {
        out.push_back(entry);
        return true;
    });
    return out;
}

std::size_t Journal::size() const {
    std::lock_guard lock(mutex_);
    return ring_.size();
}

Journal::Cursor Journal::NewestFirst() const {
    std::lock_guard lock(mutex_);
    return Cursor{added_};
}

}  // namespace pcpos::simulator
