#pragma once

#include <cstdint>

// The short note that a key renders into the ring: its attack, sustain and release in samples
// at 44100 Hz, and its length in milliseconds, which timers of the window and the MIDI output
// follow.
namespace audio {

inline constexpr int32_t kShortNoteAttack = 441;
inline constexpr int32_t kShortNoteSustain = 4410;
inline constexpr int32_t kShortNoteRelease = 2205;
inline constexpr int kShortNoteMilliseconds =
    (kShortNoteAttack + kShortNoteSustain + kShortNoteRelease) * 1000 / 44100;
static_assert(kShortNoteMilliseconds == 160);

}  // namespace audio
