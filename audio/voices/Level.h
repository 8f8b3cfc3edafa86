#pragma once

#include <cstdint>

#include "facts/InstrumentFacts.h"

// How loud a voice is. Voices are mixed in the units of the short-note ring, before the output
// stage's fixed gain of 1/64 and its limiter: a voice at full velocity peaks at
// volume * kVoiceShare, so ten of them at the default volume 20 peak at most at
// 10 * 20 * 0.3 = 60, that is 60/64 of full scale, and the limiter stays idle.
namespace audio::voices {

inline constexpr double kVoiceShare = 0.3;
inline constexpr double kDefaultVolume = facts::kVolume.defaultValue;

// Velocity 1 ... 127 to level 0 ... 1 by the square law (v / 127)^2: 127 gives 1, 64 about
// -12 dB, 32 about -24 dB, 1 about -84 dB; the rule most keyboards' velocity feels right with.
// Velocities outside 1 ... 127 are taken as the nearest of them. Any thread.
constexpr double velocityLevel(int32_t velocity) noexcept {
    if (velocity < 1) {
        velocity = 1;
    } else if (velocity > 127) {
        velocity = 127;
    }
    const double share = velocity / 127.0;
    return share * share;
}

}  // namespace audio::voices
