// The terminal's transaction journal: a fixed-size ring of the newest entries.
// Shared by every connection; one short lock per sale, and listings walk it
// in short steps so that no request holds the lock for long.
#pragma once

#include "protocol/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace pcpos::simulator {

class Journal {
public:
    /// Keeps at most `capacity` entries (0: keeps none). Memory grows with use,
    /// not with the capacity.
    explicit Journal(std::size_t capacity);

    void Add(protocol::LogEntry entry);
    /// Up to `max` entries, newest first.
    std::vector<protocol::LogEntry> Newest(std::size_t max) const;
    std::size_t size() const;

    /// Where a newest-first walk stands: entries are numbered in the order they
    /// were added, and `next` is one past the number of the entry to visit next.
    struct Cursor {
        std::uint64_t next = 0;
    };
    /// A walk that starts at the newest entry now kept.
    Cursor NewestFirst() const;
    /// Visits up to `step` entries from `cursor` on, newest first, under the
    /// lock, until `visit(entry)` returns false. Returns whether entries are
    /// left to visit. Entries added after the walk began are not visited;
    /// entries overwritten before the walk reached them end it.
    template <typename Visit>
    bool Walk(Cursor& cursor, std::size_t step, Visit&& visit) const {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < step && cursor.next > Oldest(); ++i) {
            if (!visit(ring_[(cursor.next - 1) % capacity_])) {
                cursor.next = 0;
                return false;
            }
            --cursor.next;
        }
        return cursor.next > Oldest();
    }

private:
    /// Number of the oldest entry kept; call with the lock held.
    std::uint64_t Oldest() const { return added_ - ring_.size(); }

    mutable std::mutex mutex_;
    std::size_t capacity_;
    // Entry number n lives in slot n % capacity_: the ring fills slots in order,
    // then overwrites the oldest.
    std::vector<protocol::LogEntry> ring_;
    std::uint64_t added_ = 0;  // entries ever added
};

}  // namespace pcpos::simulator
