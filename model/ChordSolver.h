#pragma once

#include <cstdint>
#include <span>

#include "model/Chord.h"
#include "model/HarmonicNumbers.h"

// Sounds held notes as partials of one fundamental: chooses the harmonic numbers (see
// HarmonicSearch) and places the fundamental. A single note sounds at its equal-tempered pitch,
// and so does every note of a chord that no numbers fit.
class ChordSolver {
  public:
    // Builds the tables of 5-limit and 7-limit numbers. Main thread.
    ChordSolver() noexcept;

    // heldNotes in any order, repeats allowed; numbers outside 0 ... 127 are left out. No lock,
    // no allocation. Audio thread.
    Chord solve(std::span<const int32_t> heldNotes, const ChordSettings& settings) const noexcept;

  private:
    const HarmonicNumbers& numbersFor(PrimeLimit limit) const noexcept;

    HarmonicNumbers fiveLimit_;
    HarmonicNumbers sevenLimit_;
};
