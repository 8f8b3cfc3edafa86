#pragma once

#include <cmath>
#include <cstdint>

#include "facts/InstrumentFacts.h"

// The short note that a key renders into the ring: its attack, sustain and release in ring
// samples, and its length in milliseconds, which timers of the window and the MIDI output
// follow.
namespace audio {

using facts::kShortNoteAttack;
using facts::kShortNoteMilliseconds;
using facts::kShortNoteRelease;
using facts::kShortNoteSustain;

inline constexpr int32_t kShortNoteLength =
    kShortNoteAttack + kShortNoteSustain + kShortNoteRelease;

// One short note's samples at the ring's rate, one after another: the sine at its frequency
// from phase 0 under the linear attack, the sustain at the volume and the linear release. The
// ring's notes and those the output's callback plays from MIDI are both made by it, so that
// they are the same samples. Any thread; nothing here allocates or blocks.
class ShortNoteWave {
  public:
    static constexpr double kPhaseConstant = 6.28318530717974;

    ShortNoteWave() noexcept = default;
    ShortNoteWave(double freq, double volume) noexcept
        : inc_((freq / static_cast<double>(facts::kRingSampleRate)) * kPhaseConstant),
          v_(volume),
          at_(0) {}

    bool done() const noexcept { return at_ >= kShortNoteLength; }
    // Samples made so far.
    int32_t at() const noexcept { return at_; }

    // The next sample, in double precision; only while not done. The ramps take their
    // products in the order ((counter / divisor) * volume) * sin(phase).
    double next() noexcept {
        double e = v_;
        if (at_ < kShortNoteAttack) {
            e = (at_ / static_cast<double>(kShortNoteAttack)) * v_;
        } else if (at_ >= kShortNoteAttack + kShortNoteSustain) {
            const int32_t n = kShortNoteLength - at_;  // kShortNoteRelease down to 1
            e = (n / static_cast<double>(kShortNoteRelease)) * v_;
        }
        const double s = e * std::sin(phase_);
        ++at_;
        phase_ = phase_ + inc_;
        if (phase_ > kPhaseConstant) {
            phase_ -= kPhaseConstant;
        }
        return s;
    }

  private:
    double inc_ = 0.0;
    double v_ = 0.0;
    double phase_ = 0.0;
    int32_t at_ = kShortNoteLength;  // a wave made without a note is done
};

}  // namespace audio
