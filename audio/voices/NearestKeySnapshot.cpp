/*
 * Passes a table between threads as whole words, guarded by a sequence number that grows by two
 * with each publish. The reader gives up instead of waiting when a write gets in its way.
 */
#include "audio/voices/NearestKeySnapshot.h"

#include <cstring>

namespace audio::voices {

// kWords is a rounded-down division, so a table with bytes left over would make the memcpy calls
// run past the words.
static_assert(sizeof(NearestKeyMap::Table) % sizeof(uint64_t) == 0);

void NearestKeySnapshot::publish(const NearestKeyMap& map) noexcept {
    std::array<uint64_t, kWords> words{};
    std::memcpy(words.data(), map.table().data(), sizeof(NearestKeyMap::Table));
    const uint64_t start = sequence_.load(std::memory_order_relaxed);
    sequence_.store(start + 1, std::memory_order_relaxed);
    for (std::size_t i = 0; i < kWords; ++i) {
        words_[i].store(words[i], std::memory_order_release);
    }
    sequence_.store(start + 2, std::memory_order_release);
}

bool NearestKeySnapshot::readIfNewer(NearestKeyMap& out, uint64_t& seen) const noexcept {
    const uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before == seen || (before & 1U) != 0) {
        return false;
    }
    std::array<uint64_t, kWords> words{};
    for (std::size_t i = 0; i < kWords; ++i) {
        words[i] = words_[i].load(std::memory_order_acquire);
    }
    // If before was 4 and a publish has begun since, this finds 5 or more and drops the mixed
    // copy.
    if (sequence_.load(std::memory_order_relaxed) != before) {
        return false;  // a publish overlapped the copy: the next message reads it whole
    }
    NearestKeyMap::Table table{};
    std::memcpy(table.data(), words.data(), sizeof(table));
    out = NearestKeyMap(table);
    seen = before;
    return true;
}

}  // namespace audio::voices
