#include "audio/voices/KeySnapshot.h"

namespace audio::voices {

static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

KeySnapshot::KeySnapshot() noexcept {
    for (auto& frequency : frequencies_) {
        frequency.store(0.0, std::memory_order_relaxed);
    }
}

// No standalone fences (ThreadSanitizer cannot follow them): the values are stored with release
// after the odd sequence, and loaded with acquire before the second look at it, which is enough
// for a reader that loads any new value to see the sequence moved.
void KeySnapshot::publish(const KeyFrequencies& frequencies) noexcept {
    const uint64_t start = sequence_.load(std::memory_order_relaxed);
    sequence_.store(start + 1, std::memory_order_relaxed);
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        frequencies_[i].store(frequencies[i], std::memory_order_release);
    }
    sequence_.store(start + 2, std::memory_order_release);
}

bool KeySnapshot::readIfNewer(KeyFrequencies& out, uint64_t& seen) const noexcept {
    const uint64_t before = sequence_.load(std::memory_order_acquire);
    if (before == seen || (before & 1U) != 0) {
        return false;
    }
    KeyFrequencies copy;
    for (std::size_t i = 0; i < copy.size(); ++i) {
        copy[i] = frequencies_[i].load(std::memory_order_acquire);
    }
    if (sequence_.load(std::memory_order_relaxed) != before) {
        return false;  // a publish overlapped the copy: the next slice reads it whole
    }
    out = copy;
    seen = before;
    return true;
}

}  // namespace audio::voices
