/*
 * Builds a rising table of the numbers that factor completely within a prime limit, and finds
 * positions in it by a binary search that relies on the rising order.
 */
#include "model/HarmonicNumbers.h"

#include <cmath>

namespace {

bool hasNoPrimeAbove(int32_t number, int32_t primeLimit) {
    // Composite factors find nothing left to divide, their primes being gone already: under limit
    // 5, 60 shrinks to 1, while 14 stops at 7 and fails.
    for (int32_t factor = 2; factor <= primeLimit && number > 1; ++factor) {
        while (number % factor == 0) {
            number /= factor;
        }
    }
    return number == 1;
}

}  // namespace

HarmonicNumbers::HarmonicNumbers(int32_t primeLimit) noexcept {
    for (int32_t number = 1; number <= facts::kLargestHarmonic; ++number) {
        if (hasNoPrimeAbove(number, primeLimit)) {
            values_[static_cast<std::size_t>(count_)] = number;
            cents_[static_cast<std::size_t>(count_)] = 1200.0 * std::log2(number);
            ++count_;
        }
    }
}

int32_t HarmonicNumbers::firstAtOrAbove(double cents) const noexcept {
    int32_t low = 0;
    int32_t high = count_;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (cents_[static_cast<std::size_t>(middle)] < cents) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}
