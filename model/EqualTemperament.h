#pragma once

#include <cmath>
#include <cstdint>

#include "facts/InstrumentFacts.h"

// The frequency of a MIDI note in 12-tone equal temperament with A4 (note 69) at referenceHz.
// Any thread.
inline double equalTemperedFreq(int32_t note, double referenceHz) noexcept {
    return referenceHz * std::exp2(static_cast<double>(note - facts::kReferenceNote) / 12.0);
}

// Cents of a frequency above A4 at referenceHz: 100 per equal-tempered semitone. Any thread.
inline double centsFromReference(double freq, double referenceHz) noexcept {
    return 1200.0 * std::log2(freq / referenceHz);
}
