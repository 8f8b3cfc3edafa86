#pragma once

#include "facts/InstrumentFacts.h"

// Per-channel tuning by pitch bend, for synthesizers without the MIDI Tuning Standard: the
// note goes out on the nearest note number and the channel's bend makes up the rest.
namespace midiout {

inline constexpr int kBendCentre = 8192;
inline constexpr int kBendMax = 16383;
inline constexpr int kDefaultBendRangeSemitones = facts::kBendRange.defaultValue;

struct BentNote {
    int note;  // 0 … 127
    int bend;  // 0 … 16383, 8192 = none
};

// The note number nearest to hz and the bend that puts it on hz when the receiver bends by
// ±rangeSemitones at the ends of the wheel. At the default 48 semitones a step of the bend is
// 0.59 cent, so the result is within 0.3 cent. Notes are clamped to 0 … 127 and bends to the
// wheel's ends; not a positive number gives note 0 unbent. Any thread.
BentNote bentNoteFor(double hz, int rangeSemitones = kDefaultBendRangeSemitones) noexcept;
double frequencyOf(BentNote note, int rangeSemitones = kDefaultBendRangeSemitones) noexcept;
// The bend that puts a sounding `note` on hz, clamped to the wheel. Any thread.
int bendOnto(double hz, int note, int rangeSemitones) noexcept;

}  // namespace midiout
