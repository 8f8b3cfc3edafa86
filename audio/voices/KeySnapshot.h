#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/voices/NoteEvent.h"

namespace audio::voices {

using KeyFrequencies = std::array<double, kKeyCount>;

// The 40 key frequencies, published by one writer and read by the audio thread without a lock:
// a sequence lock whose every field is an atomic, so a reader that overlaps a publish sees the
// sequence change and keeps what it had, never half a snapshot.
class KeySnapshot {
  public:
    KeySnapshot() noexcept;

    // Main thread (the single writer).
    void publish(const KeyFrequencies& frequencies) noexcept;

    // Copies the frequencies into out when a publish newer than `seen` has completed, and sets
    // seen to it; false (out untouched) when nothing new or a publish is under way. Audio thread.
    bool readIfNewer(KeyFrequencies& out, uint64_t& seen) const noexcept;

  private:
    std::atomic<uint64_t> sequence_{0};  // odd while a publish is writing
    std::array<std::atomic<double>, kKeyCount> frequencies_;
};

}  // namespace audio::voices
