#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "facts/InstrumentFacts.h"
#include "model/HarmonicNumbers.h"

// Finds the harmonic numbers h1 < h2 < ... of a chord: no common factor, each one of `numbers`,
// each within facts::kChordToleranceCents of its note's equal-tempered interval above the bass, at
// the least cost log2(largest) + (summed deviations) / facts::kChordCentsPerCostUnit; exact ties go
// to the smaller largest number, then to the smaller sum.
//
// A depth-first search over the bass's number, then each later note's few numbers in reach;
// a branch stops as soon as its least possible cost exceeds the best chord found. Everything
// lives in fixed arrays, so a search allocates nothing. Audio thread.
class HarmonicSearch {
  public:
    // semitones: each note above the bass, rising; the first is 0. At most facts::kMaxChordNotes.
    HarmonicSearch(const HarmonicNumbers& numbers, std::span<const int32_t> semitones) noexcept;

    // Writes one number per note into harmonics; false (harmonics untouched) when no numbers fit.
    bool run(std::span<int32_t> harmonics) noexcept;

  private:
    using PerNote = std::array<int32_t, facts::kMaxChordNotes>;

    bool reachFrom(int32_t bassIndex) noexcept;
    double deviation(int32_t note, int32_t index) const noexcept;
    void descend(int32_t note, int32_t commonFactor, double deviationSum) noexcept;
    void consider(double deviationSum) noexcept;

    const HarmonicNumbers& numbers_;
    int32_t noteCount_ = 0;
    PerNote semitones_{};
    // The current bass's pitch, and each note's numbers in reach of it: [begin, end) of numbers_.
    double bassCents_ = 0.0;
    PerNote reachBegin_{};
    PerNote reachEnd_{};
    // The least deviation the notes from this one on can still add, for the cost bound.
    std::array<double, facts::kMaxChordNotes + 1> leastDeviationFrom_{};
    PerNote path_{};  // indices into numbers_, one per note chosen so far

    bool found_ = false;
    double bestCost_ = 0.0;
    int32_t bestLargest_ = 0;
    int32_t bestSum_ = 0;
    PerNote best_{};
};
