#pragma once

#include <cmath>
#include <cstdint>

namespace audio::voices {

// The frequency ratio of a MIDI pitch bend (0 ... 16383, 8192 the centre) over a range of
// `semitones` either way: the wheel's top (16383) reaches the whole range, as its bottom does.
// Any thread; no allocation.
inline double pitchBendRatio(int32_t value, int32_t semitones) noexcept {
    const int32_t fromCentre = value - 8192;
    const double share = static_cast<double>(fromCentre) / (fromCentre > 0 ? 8191.0 : 8192.0);
    return std::exp2(semitones * share / 12.0);
}

}  // namespace audio::voices
