#pragma once

#include <array>
#include <cstdint>

#include "facts/InstrumentFacts.h"

// Held notes as they sound in the harmonic-chords map: each note's frequency and, when the
// notes are partials of one fundamental, their harmonic numbers and the fundamental.
struct Chord {
    enum class Kind : uint8_t {
        None,           // no note held, or no reference to tune from
        SingleNote,     // one note, at its equal-tempered pitch: partial 1 of itself
        Harmonic,       // partials of one fundamental
        EqualTempered,  // no numbers fit (or more than facts::kMaxChordNotes notes): the caller
                        // says so
    };

    Kind kind = Kind::None;
    int32_t noteCount = 0;
    // Per note, rising and distinct, the first noteCount entries of each.
    std::array<int32_t, facts::kMidiNoteCount> notes{};
    std::array<double, facts::kMidiNoteCount> frequencies{};  // hertz
    std::array<int32_t, facts::kMidiNoteCount> harmonics{};   // 0 when equal-tempered
    double fundamentalHz = 0.0;                               // 0 when equal-tempered

    // The frequency the note sounds in this chord; 0 for a note that is not in it. Any thread.
    double frequencyOf(int32_t note) const noexcept {
        for (int32_t i = 0; i < noteCount; ++i) {
            if (notes[static_cast<std::size_t>(i)] == note) {
                return frequencies[static_cast<std::size_t>(i)];
            }
        }
        return 0.0;
    }
};

// Where the fundamental goes once the harmonic numbers are chosen.
enum class ChordPlacement : uint8_t {
    MeanDeviationZero,  // the notes' deviations from equal temperament average zero: no drift
    BassEqualTempered,  // the lowest note at its equal-tempered pitch
};

enum class PrimeLimit : uint8_t { Five = 5, Seven = 7 };

struct ChordSettings {
    PrimeLimit primeLimit = static_cast<PrimeLimit>(facts::kDefaultPrimeLimit);
    ChordPlacement placement = ChordPlacement::MeanDeviationZero;
    double referenceHz = facts::kDefaultReferenceHz;  // A4
};
