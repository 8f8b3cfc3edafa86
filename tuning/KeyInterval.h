#pragma once

#include <array>
#include <cstdint>

#include "model/State.h"

// Exact pitches of keys, from the exponents and partials rather than from the doubles.
namespace tuning {

// A key's frequency over the base frequency: 2^e2 * 3^e3 * 5^e5 * 7^e7 * rest, with the
// partial's own factors 2, 3, 5 and 7 moved into the exponents, so that two keys sound the
// same pitch exactly when their factors are equal.
struct KeyFactors {
    std::array<int64_t, 4> exponents{};
    int64_t rest = 1;

    bool operator==(const KeyFactors&) const = default;
    long double log2() const;
};

// The ratio a key's frequency has to the base frequency, as keyFreqInRow reads it: the
// composite ratio in cascade mode, else the simple one, times the key's partial.
KeyFactors keyFactors(const State& state, int32_t row, int32_t tag);

// Numerators and denominators of Scala ratios go up to 2^31 - 1.
inline constexpr int64_t kLargestRatioSide = 2147483647;

// The interval from a lower key to a higher one: in lowest terms when both sides fit in
// kLargestRatioSide, and always in cents.
struct Interval {
    bool exact = false;
    int64_t numer = 1;
    int64_t denom = 1;
    long double cents = 0.0L;
};

Interval intervalBetween(const KeyFactors& low, const KeyFactors& high);

}  // namespace tuning
