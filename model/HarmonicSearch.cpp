/*
 * Finds the cheapest harmonic numbers for a chord by trying bass numbers in rising order. For each
 * bass, reachFrom records the table range open to each later note and the least deviation still to
 * come; descend walks those ranges note by note, and consider compares each complete path with the
 * best so far. That best cost prunes both the loop over basses and the descent.
 */
#include "model/HarmonicSearch.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The tolerance with room for rounding, so that a number exactly at the tolerance is kept.
constexpr double kReach = facts::kChordToleranceCents + facts::kTieTolerance;

}  // namespace

HarmonicSearch::HarmonicSearch(const HarmonicNumbers& numbers,
                               std::span<const int32_t> semitones) noexcept
    : numbers_(numbers),
      noteCount_(
          static_cast<int32_t>(std::min<std::size_t>(semitones.size(), facts::kMaxChordNotes))) {
    std::copy_n(semitones.begin(), noteCount_, semitones_.begin());
}

bool HarmonicSearch::run(std::span<int32_t> harmonics) noexcept {
    if (noteCount_ == 0 || harmonics.size() < static_cast<std::size_t>(noteCount_)) {
        return false;
    }
    found_ = false;
    const double spanCents = 100.0 * semitones_[static_cast<std::size_t>(noteCount_ - 1)];
    for (int32_t bass = 0; bass < numbers_.count(); ++bass) {
        // The top note's number is at least this high, and grows with the bass's.
        const double leastLargestCents =
            numbers_.cents(bass) + spanCents - facts::kChordToleranceCents;
        // Deviations can only add cost, so the top note's least octaves alone bound it from below.
        // The bound rises with the bass, so the loop can end here instead of skipping one bass.
        if (found_ && leastLargestCents / 1200.0 > bestCost_ + facts::kTieTolerance) {
            break;
        }
        if (!reachFrom(bass)) {
            continue;
        }
        path_[0] = bass;
        // The bass has no deviation from itself, so the sum starts at 0 and the common factor at
        // its own number.
        descend(1, numbers_.value(bass), 0.0);
    }
    if (!found_) {
        return false;
    }
    for (int32_t note = 0; note < noteCount_; ++note) {
        harmonics[static_cast<std::size_t>(note)] =
            numbers_.value(best_[static_cast<std::size_t>(note)]);
    }
    return true;
}

double HarmonicSearch::deviation(int32_t note, int32_t index) const noexcept {
    const double target = bassCents_ + 100.0 * semitones_[static_cast<std::size_t>(note)];
    return std::abs(numbers_.cents(index) - target);
}

// Notes are at least a semitone apart and each reaches only 35 cents either way, so the ranges
// are disjoint and rising: any choice from them is a rising series.
bool HarmonicSearch::reachFrom(int32_t bassIndex) noexcept {
    bassCents_ = numbers_.cents(bassIndex);
    leastDeviationFrom_[static_cast<std::size_t>(noteCount_)] = 0.0;
    // Runs from the top note down, since each entry of leastDeviationFrom_ adds to the one above
    // it; the extra slot past the top holds 0.
    for (int32_t note = noteCount_ - 1; note >= 1; --note) {
        const auto slot = static_cast<std::size_t>(note);
        const double target = bassCents_ + 100.0 * semitones_[slot];
        reachBegin_[slot] = numbers_.firstAtOrAbove(target - kReach);
        reachEnd_[slot] = numbers_.firstAtOrAbove(target + kReach);
        // Starts beyond kReach, so that an empty range fails the test below and rules out this
        // bass.
        double least = kReach + 1.0;
        for (int32_t index = reachBegin_[slot]; index < reachEnd_[slot]; ++index) {
            least = std::min(least, deviation(note, index));
        }
        if (least > kReach) {
            return false;
        }
        leastDeviationFrom_[slot] = leastDeviationFrom_[slot + 1] + least;
    }
    return true;
}

void HarmonicSearch::descend(int32_t note, int32_t commonFactor, double deviationSum) noexcept {
    if (note == noteCount_) {
        // 8:10:12 has the common factor 2 and is dropped here; the same intervals turn up as 4:5:6
        // from bass 4.
        if (commonFactor == 1) {
            consider(deviationSum);
        }
        return;
    }
    const auto slot = static_cast<std::size_t>(note);
    const int32_t top = noteCount_ - 1;
    for (int32_t index = reachBegin_[slot]; index < reachEnd_[slot]; ++index) {
        const double noteDeviation = deviation(note, index);
        if (noteDeviation > kReach) {
            continue;
        }
        const double sum = deviationSum + noteDeviation;
        // Until the top note is chosen, the lowest number in its reach stands in for it, so the
        // bound cannot exceed the cost of any completion.
        const int32_t largest = (note == top) ? index : reachBegin_[static_cast<std::size_t>(top)];
        const double leastCost =
            numbers_.cents(largest) / 1200.0 +
            (sum + leastDeviationFrom_[slot + 1]) / facts::kChordCentsPerCostUnit;
        if (found_ && leastCost > bestCost_ + facts::kTieTolerance) {
            // Moves on instead of ending the loop, because the deviation shrinks towards the
            // target before it grows, so a later number may still be cheaper.
            continue;
        }
        path_[slot] = index;
        descend(note + 1, std::gcd(commonFactor, numbers_.value(index)), sum);
    }
}

void HarmonicSearch::consider(double deviationSum) noexcept {
    const int32_t top = path_[static_cast<std::size_t>(noteCount_ - 1)];
    // For 4:5:6 over semitones 0, 4, 7 the deviations are about 13.7 and 2.0 cents: the cost is
    // log2(6), about 2.585, plus about 15.6 / kChordCentsPerCostUnit.
    const double cost = numbers_.cents(top) / 1200.0 + deviationSum / facts::kChordCentsPerCostUnit;
    const int32_t largest = numbers_.value(top);
    int32_t sum = 0;
    for (int32_t note = 0; note < noteCount_; ++note) {
        sum += numbers_.value(path_[static_cast<std::size_t>(note)]);
    }
    // Costs within kTieTolerance count as equal, so rounding in the logarithms does not decide
    // between tied chords; the whole numbers do.
    const bool better = !found_ || cost < bestCost_ - facts::kTieTolerance ||
                        (cost <= bestCost_ + facts::kTieTolerance &&
                         (largest < bestLargest_ || (largest == bestLargest_ && sum < bestSum_)));
    if (better) {
        found_ = true;
        bestCost_ = cost;
        bestLargest_ = largest;
        bestSum_ = sum;
        best_ = path_;
    }
}
