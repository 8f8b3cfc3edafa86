/*
 * Converts between frequencies and tuning words by way of a fractional note number, counted in
 * whole steps of 1/16384 semitone. tuningWordFor clamps that step count to the words available,
 * while mtsCanSay rounds the same way and tells whether the count was within range.
 */
#include "midiout/TuningWord.h"

#include <cmath>

namespace midiout {
namespace {

// The highest word: 7F 7F 7F is reserved for "no change".
constexpr int kHighestStep = 127 * kFractionSteps + kFractionSteps - 2;

}  // namespace

double semitonesOf(double hz) {
    return kA4Note + 12.0 * std::log2(hz / kA4Hz);
}

double frequencyOfSemitones(double semitones) {
    return kA4Hz * std::exp2((semitones - kA4Note) / 12.0);
}

TuningWord tuningWordFor(double hz) {
    // Written as a negation so that NaN, for which every ordered comparison is false, returns here
    // too.
    if (!(hz > 0.0)) {
        return {};
    }
    const double steps = std::round(semitonesOf(hz) * kFractionSteps);
    // Compared as doubles first: an infinite frequency must not reach the integer conversion.
    const int step = steps <= 0.0            ? 0
                     : steps >= kHighestStep ? kHighestStep
                                             : static_cast<int>(steps);
    // Step 1138688 is note 69.5: divided by 16384 it gives semitone 69, and the remainder 8192
    // splits into 64 and 0.
    const int fraction = step % kFractionSteps;
    return {static_cast<uint8_t>(step / kFractionSteps), static_cast<uint8_t>(fraction >> 7),
            static_cast<uint8_t>(fraction & 0x7F)};
}

bool mtsCanSay(double hz) noexcept {
    if (!(hz > 0.0)) {
        return false;
    }
    const double steps = std::round(semitonesOf(hz) * kFractionSteps);
    return steps >= 0.0 && steps <= kHighestStep;
}

std::string keysLeftOutLine(int keys, const std::string& what) {
    return std::to_string(keys) + (keys == 1 ? " key is" : " keys are") + " left out of " + what +
           ": MIDI Tuning can say only 8.1758 Hz to 13289.66 Hz";
}

double frequencyOf(TuningWord word) {
    return frequencyOfSemitones(word.semitone +
                                static_cast<double>(word.fraction()) / kFractionSteps);
}

}  // namespace midiout
