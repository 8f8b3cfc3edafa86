#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "model/NearestKeyMap.h"

namespace audio::voices {

// The nearest-key map, published whole by one writer and read by the audio thread without a
// lock: a sequence lock over the map's 128 bytes in sixteen atomic words, as KeySnapshot does
// for the key frequencies.
class NearestKeySnapshot {
  public:
    // Main thread (the single writer).
    void publish(const NearestKeyMap& map) noexcept;

    // Copies the map into out when a publish newer than `seen` has completed, and sets seen to
    // it; false (out untouched) when nothing new or a publish is under way. Audio thread.
    bool readIfNewer(NearestKeyMap& out, uint64_t& seen) const noexcept;

  private:
    static constexpr std::size_t kWords = sizeof(NearestKeyMap::Table) / sizeof(uint64_t);

    std::atomic<uint64_t> sequence_{0};  // odd while a publish is writing
    std::array<std::atomic<uint64_t>, kWords> words_{};
};

}  // namespace audio::voices
