#include "tuning/KeyInterval.h"

#include <cmath>
#include <cstddef>
#include <numeric>

namespace tuning {

namespace {

constexpr std::array<int64_t, 4> kPrimes = {2, 3, 5, 7};

// Multiplies side by prime count times, stopping as soon as it passes the limit, so the
// product never leaves 64 bits (a side at most the limit times 7 fits).
bool raiseSide(int64_t& side, int64_t prime, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        side *= prime;
        if (side > kLargestRatioSide) {
            return false;
        }
    }
    return true;
}

}  // namespace

long double KeyFactors::log2() const {
    long double value = std::log2(static_cast<long double>(rest));
    for (std::size_t i = 0; i < kPrimes.size(); ++i) {
        value += static_cast<long double>(exponents[i]) *
                 std::log2(static_cast<long double>(kPrimes[i]));
    }
    return value;
}

KeyFactors keyFactors(const State& state, int32_t row, int32_t tag) {
    const Row* rows[] = {&state.row1(), &state.row2(), &state.row3(), &state.row4()};
    const Row& part = *rows[row - 1];
    const Ratio& ratio = state.cascade() ? part.comp() : part.simp();
    KeyFactors factors;
    factors.exponents = {ratio.x2(), ratio.x3(), ratio.x5(), ratio.x7()};
    factors.rest = int64_t{part.firstPartial()} + int64_t{tag};
    for (std::size_t i = 0; i < kPrimes.size(); ++i) {
        while (factors.rest % kPrimes[i] == 0) {
            factors.rest /= kPrimes[i];
            ++factors.exponents[i];
        }
    }
    return factors;
}

// The rests are free of 2, 3, 5 and 7, so after dividing out their common factor the fraction
// rest_high * 2^a... / rest_low * 2^b... is in lowest terms.
Interval intervalBetween(const KeyFactors& low, const KeyFactors& high) {
    Interval interval;
    interval.cents = 1200.0L * (high.log2() - low.log2());
    const int64_t common = std::gcd(high.rest, low.rest);
    int64_t numer = high.rest / common;
    int64_t denom = low.rest / common;
    bool fits = numer <= kLargestRatioSide && denom <= kLargestRatioSide;
    for (std::size_t i = 0; i < kPrimes.size() && fits; ++i) {
        const int64_t difference = high.exponents[i] - low.exponents[i];
        fits = difference > 0 ? raiseSide(numer, kPrimes[i], difference)
                              : raiseSide(denom, kPrimes[i], -difference);
    }
    if (fits) {
        interval.exact = true;
        interval.numer = numer;
        interval.denom = denom;
    }
    return interval;
}

}  // namespace tuning
