#pragma once

#include <array>
#include <string>
#include <vector>

#include "facts/InstrumentFacts.h"
#include "model/State.h"
#include "tuning/KeyInterval.h"

// The keyboard as a scale: its keys sorted by pitch into scale degrees above the lowest key
// that can be tuned to, which is degree 0 (1/1).
namespace tuning {

inline constexpr int kKeyCount = facts::kKeyCount;  // row 1's keys first, then rows 2, 3, 4
inline constexpr int kUnmapped = -1;

// A key goes into the scale when it sounds (model/KeyPitch.h) with a positive frequency: a
// tuning file has no pitch for zero or negative frequencies.
bool keyIsMapped(double freq);

struct TuningTable {
    std::vector<Interval> degrees;            // degrees 1 ... N, strictly ascending
    std::array<int, kKeyCount> keyDegree{};   // 0 ... N, or kUnmapped
    std::array<double, kKeyCount> keyFreq{};  // what the window plays, in hertz
    int referenceKey = kUnmapped;             // the key of degree 0, when any key is mapped
    std::string description;                  // names the base, the rows and cascade
};

// Keys of exactly the same pitch share one degree.
TuningTable tuningTableOf(const State& state);

}  // namespace tuning
