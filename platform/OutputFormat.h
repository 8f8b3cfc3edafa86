#pragma once

#include <algorithm>
#include <cstdint>

#include "facts/InstrumentFacts.h"

// What every back end plays: two channels of 32-bit floats at one rate, in slices whose length
// the user may choose within fixed bounds (JACK's period is the server's own).
namespace platform {

inline constexpr uint32_t kSampleRate = facts::kRingSampleRate;
inline constexpr uint32_t kMinSliceFrames = facts::kSliceFrames.lowest;
inline constexpr uint32_t kMaxSliceFrames = facts::kSliceFrames.highest;
inline constexpr uint32_t kDefaultSliceFrames = facts::kSliceFrames.defaultValue;

// Lengths outside the bounds are brought to the nearest one. Any thread.
constexpr uint32_t sliceFramesWithinBounds(uint32_t frames) {
    return std::clamp(frames, kMinSliceFrames, kMaxSliceFrames);
}

}  // namespace platform
