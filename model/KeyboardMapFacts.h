#pragma once

#include <cstdint>

// The numbers the keyboard maps are built on, each named once: how a MIDI note finds a key, and
// how held notes become one chord of harmonic partials.

// Four rows of ten keys; a key's index is (row - 1) * 10 + tag, row 1 ... 4, tag 0 ... 9.
inline constexpr int32_t kMapRowCount = 4;
inline constexpr int32_t kMapKeysPerRow = 10;
inline constexpr int32_t kMapKeyCount = kMapRowCount * kMapKeysPerRow;

// MIDI note numbers are 0 ... 127.
inline constexpr int32_t kMidiNoteCount = 128;

// Equal temperament is tuned from A4, MIDI note 69, at 440 Hz unless the player says otherwise.
inline constexpr int32_t kReferenceNote = 69;
inline constexpr double kDefaultReferenceHz = 440.0;

// A note plays the nearest key only when the key is at most this far from the note.
inline constexpr double kDefaultNearestKeyToleranceCents = 50.0;

// A chord's harmonic numbers are at most kLargestHarmonic, have no prime above the prime limit,
// and lie within kChordToleranceCents of the notes' equal-tempered intervals.
inline constexpr int32_t kLargestHarmonic = 128;
inline constexpr int32_t kDefaultPrimeLimit = 7;
inline constexpr double kChordToleranceCents = 35.0;

// A chord costs log2(largest harmonic) plus its summed deviations over this many cents: 20 cents
// out of tune weigh as much as a doubling of the largest harmonic.
inline constexpr double kChordCentsPerCostUnit = 20.0;

// The most distinct notes solved as one chord; more than this sound in equal temperament. Two
// hands and the pedal rarely hold more, and it bounds the search's depth.
inline constexpr int32_t kMaxChordNotes = 16;

// Differences of cents or of cost below this are ties: they are rounding, not music.
inline constexpr double kTieTolerance = 1e-9;
