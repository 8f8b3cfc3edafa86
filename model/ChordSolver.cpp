/*
 * Turns held notes into sounding frequencies. The notes are sorted and given equal-tempered
 * frequencies first, as a fallback. With two or more, up to the chord limit, a harmonic search
 * then looks for whole numbers that fit their intervals; if it succeeds, the fundamental is placed
 * and the fallback frequencies are overwritten. An early return therefore leaves a chord that is
 * consistent for the kind set so far.
 */
#include "model/ChordSolver.h"

#include <cmath>

#include "model/EqualTemperament.h"
#include "model/HarmonicSearch.h"

namespace {

// The held notes, rising, each once.
void collectNotes(std::span<const int32_t> heldNotes, Chord& chord) noexcept {
    // One flag per note sorts and drops repeats without allocating. The chord must come in with
    // noteCount 0, since notes are appended.
    std::array<bool, facts::kMidiNoteCount> held{};
    for (const int32_t note : heldNotes) {
        if (note >= 0 && note < facts::kMidiNoteCount) {
            held[static_cast<std::size_t>(note)] = true;
        }
    }
    for (int32_t note = 0; note < facts::kMidiNoteCount; ++note) {
        if (held[static_cast<std::size_t>(note)]) {
            chord.notes[static_cast<std::size_t>(chord.noteCount++)] = note;
        }
    }
}

void tuneEqualTempered(Chord& chord, double referenceHz) noexcept {
    for (int32_t i = 0; i < chord.noteCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        chord.frequencies[slot] = equalTemperedFreq(chord.notes[slot], referenceHz);
    }
}

// The fundamental in octaves above the reference: the bass's harmonic under the bass's
// equal-tempered pitch, or the average of every note's, which makes the deviations average zero.
double fundamentalOctaves(const Chord& chord, ChordPlacement placement) noexcept {
    const auto octavesUnder = [&chord](int32_t i) {
        const auto slot = static_cast<std::size_t>(i);
        return static_cast<double>(chord.notes[slot] - facts::kReferenceNote) / 12.0 -
               std::log2(static_cast<double>(chord.harmonics[slot]));
    };
    if (placement == ChordPlacement::BassEqualTempered) {
        return octavesUnder(0);
    }
    // Notes 60, 64 and 67 as 4:5:6 give -2.75, about -2.739 and about -2.752 octaves; their
    // average, about -2.747, places the fundamental.
    double sum = 0.0;
    for (int32_t i = 0; i < chord.noteCount; ++i) {
        sum += octavesUnder(i);
    }
    return sum / chord.noteCount;
}

}  // namespace

ChordSolver::ChordSolver() noexcept : fiveLimit_(5), sevenLimit_(7) {}

const HarmonicNumbers& ChordSolver::numbersFor(PrimeLimit limit) const noexcept {
    return limit == PrimeLimit::Five ? fiveLimit_ : sevenLimit_;
}

Chord ChordSolver::solve(std::span<const int32_t> heldNotes,
                         const ChordSettings& settings) const noexcept {
    Chord chord;
    // An unusable reference gives the default chord, kind None with no notes, even while notes are
    // held.
    if (!std::isfinite(settings.referenceHz) || settings.referenceHz <= 0.0) {
        return chord;
    }
    collectNotes(heldNotes, chord);
    if (chord.noteCount == 0) {
        return chord;
    }
    tuneEqualTempered(chord, settings.referenceHz);
    if (chord.noteCount == 1) {
        chord.kind = Chord::Kind::SingleNote;
        chord.harmonics[0] = 1;
        chord.fundamentalHz = chord.frequencies[0];
        return chord;
    }
    // Set before the search, so that both returns below already carry the right kind, with
    // harmonics and fundamental still 0.
    chord.kind = Chord::Kind::EqualTempered;
    if (chord.noteCount > facts::kMaxChordNotes) {
        return chord;
    }
    std::array<int32_t, facts::kMaxChordNotes> semitones{};
    const auto count = static_cast<std::size_t>(chord.noteCount);
    for (std::size_t i = 0; i < count; ++i) {
        // The search sees only intervals: 60, 64, 67 become 0, 4, 7, so a transposed chord gets
        // the same numbers.
        semitones[i] = chord.notes[i] - chord.notes[0];
    }
    HarmonicSearch search(numbersFor(settings.primeLimit), std::span(semitones.data(), count));
    if (!search.run(std::span(chord.harmonics.data(), count))) {
        return chord;
    }
    chord.kind = Chord::Kind::Harmonic;
    // Must follow the search, because the placement reads the harmonics it has just written.
    chord.fundamentalHz =
        settings.referenceHz * std::exp2(fundamentalOctaves(chord, settings.placement));
    for (std::size_t i = 0; i < count; ++i) {
        chord.frequencies[i] = chord.fundamentalHz * chord.harmonics[i];
    }
    return chord;
}
