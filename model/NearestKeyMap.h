#pragma once

#include <array>
#include <cstdint>

#include "facts/InstrumentFacts.h"

// The 40 keys' frequencies in hertz, by key index (row - 1) * 10 + tag. A key whose frequency
// will not sound (above the cutoff, not finite) or has no pitch (zero or negative) is no key to
// play.
using MapKeyFrequencies = std::array<double, facts::kKeyCount>;

// Which key each MIDI note plays: the key whose pitch is nearest the note's equal-tempered
// pitch, when at most the tolerance away; ties go to the lower row, then the lower key. The
// table is rebuilt on the main thread whenever the keyboard, the reference or the tolerance
// changes, so that a note only reads it. The map is a plain 128-byte value: a rebuilt copy is
// handed to the audio thread whole, never rebuilt under a reader.
class NearestKeyMap {
  public:
    static constexpr int8_t kNoKey = -1;
    // Each note's key index, or kNoKey.
    using Table = std::array<int8_t, facts::kMidiNoteCount>;

    // Every note plays nothing until the first rebuild.
    NearestKeyMap() noexcept;
    // A table as table() gave it, handed over whole. Any thread.
    explicit NearestKeyMap(const Table& table) noexcept : keyOfNote_(table) {}
    const Table& table() const noexcept { return keyOfNote_; }

    // A reference that is not a positive finite frequency, or a tolerance that is not a number
    // of cents at least zero, leaves every note playing nothing. Main thread.
    void rebuild(const MapKeyFrequencies& keys, double referenceHz, double toleranceCents) noexcept;

    // The key index the note plays, or kNoKey (also for a note outside 0 ... 127). Audio thread.
    int32_t keyOf(int32_t note) const noexcept {
        if (note < 0 || note >= facts::kMidiNoteCount) {
            return kNoKey;
        }
        return keyOfNote_[static_cast<std::size_t>(note)];
    }

  private:
    Table keyOfNote_;
};
