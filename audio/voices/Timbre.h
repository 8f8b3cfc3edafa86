#pragma once

#include <array>
#include <cstdint>

#include "facts/InstrumentFacts.h"

namespace audio::voices {

using facts::kTimbreCount;
using facts::Timbre;
inline constexpr int32_t kMaxHarmonics = 16;

// A timbre's harmonic amplitudes (1/n for the harmonic ones), scaled so that the waveform with
// every harmonic present peaks at 1: a voice's peak is its level, whatever the timbre.
struct TimbreTable {
    int32_t count = 1;
    std::array<double, kMaxHarmonics> amplitude{};  // amplitude[n - 1] for harmonic n
};

// Any thread; the tables are built once, before main.
const TimbreTable& timbreTable(Timbre timbre) noexcept;

// Weight of a harmonic at `ratio` = its frequency / the sample rate: 1 up to kFadeStart, falling
// linearly to 0 at half the sample rate and 0 from there on, so no harmonic at or above half the
// rate is ever summed and one that crosses it in a glide fades rather than stepping. Any thread.
inline constexpr double kFadeStart = 0.42;
constexpr double bandLimitWeight(double ratio) noexcept {
    if (ratio < 0.0) {
        ratio = -ratio;
    }
    if (ratio <= kFadeStart) {
        return 1.0;
    }
    if (!(ratio < 0.5)) {
        return 0.0;
    }
    return (0.5 - ratio) / (0.5 - kFadeStart);
}

}  // namespace audio::voices
