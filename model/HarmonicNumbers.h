#pragma once

#include <array>
#include <cstdint>

#include "facts/InstrumentFacts.h"

// The whole numbers 1 ... 128 with no prime factor above a prime limit, rising, each with its
// pitch in cents above 1 (1200 per doubling). Built once; then only read.
class HarmonicNumbers {
  public:
    // Main thread.
    explicit HarmonicNumbers(int32_t primeLimit) noexcept;

    // Any thread, as all below.
    int32_t count() const noexcept { return count_; }
    int32_t value(int32_t index) const noexcept { return values_[static_cast<std::size_t>(index)]; }
    double cents(int32_t index) const noexcept { return cents_[static_cast<std::size_t>(index)]; }

    // The index of the first number at least `cents` high, count() when there is none.
    int32_t firstAtOrAbove(double cents) const noexcept;

  private:
    std::array<int32_t, facts::kLargestHarmonic> values_{};
    std::array<double, facts::kLargestHarmonic> cents_{};
    int32_t count_ = 0;
};
