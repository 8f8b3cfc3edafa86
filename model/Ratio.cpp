#include "model/Ratio.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "platform/Log.h"

namespace {

constexpr int64_t kSideLimit = std::numeric_limits<int32_t>::max();

// Multiplies side by prime |exponent| times, stopping as soon as it passes kSideLimit.
// Returns whether the side still fits; each step at least doubles it, so ~31 steps at most.
bool raiseSide(int64_t& side, int64_t prime, int32_t exponent) {
    const int64_t count = exponent < 0 ? -int64_t{exponent} : int64_t{exponent};
    for (int64_t i = 0; i < count; ++i) {
        side *= prime;
        if (side > kSideLimit) {
            return false;
        }
    }
    return true;
}

// Converting a finite long double past the double range is undefined; it means +inf here.
double toDouble(long double value) {
    if (value > static_cast<long double>(std::numeric_limits<double>::max())) {
        return std::numeric_limits<double>::infinity();
    }
    return static_cast<double>(value);
}

// 2^x2 * 3^x3 * 5^x5 * 7^x7 to double precision, for fractions too wide for 32 bits. With every
// exponent within +-4096 no partial product leaves the long double range unless the value also
// leaves the double range; beyond that only the sum of logarithms stays in range, at the cost of
// precision (the window's exponents never get there: facts::kExponentLimit per row, four times
// that in a composite).
double trueValue(int32_t x2, int32_t x3, int32_t x5, int32_t x7) {
    constexpr int32_t kDirectLimit = 4096;
    const auto modest = [](int32_t x) { return x >= -kDirectLimit && x <= kDirectLimit; };
    if (modest(x2) && modest(x3) && modest(x5) && modest(x7)) {
        return toDouble(std::pow(2.0L, static_cast<long double>(x2)) *
                        std::pow(3.0L, static_cast<long double>(x3)) *
                        std::pow(5.0L, static_cast<long double>(x5)) *
                        std::pow(7.0L, static_cast<long double>(x7)));
    }
    const long double log2Value = static_cast<long double>(x2) +
                                  static_cast<long double>(x3) * std::log2(3.0L) +
                                  static_cast<long double>(x5) * std::log2(5.0L) +
                                  static_cast<long double>(x7) * std::log2(7.0L);
    // Past +-1100 the double is +inf or 0 anyway; this also keeps exp2 within its range.
    if (log2Value > 1100.0L) {
        return std::numeric_limits<double>::infinity();
    }
    if (log2Value < -1100.0L) {
        return 0.0;
    }
    return toDouble(std::exp2(log2Value));
}

int32_t saturatedSum(int32_t a, int32_t b) {
    const int64_t sum = int64_t{a} + int64_t{b};
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::unique_ptr<Ratio> Ratio::mint() {
    std::unique_ptr<Ratio> ratio(new (std::nothrow) Ratio());
    if (!ratio) {
        platform::logLine("In Ratio + mint, allocation failed.");
    }
    return ratio;
}

std::unique_ptr<Ratio> Ratio::copy() const {
    std::unique_ptr<Ratio> ratio(new (std::nothrow) Ratio());
    if (!ratio) {
        platform::logLine("In Ratio - copy, allocation failed.");
        return nullptr;
    }
    copyTo(*ratio);
    return ratio;
}

void Ratio::copyTo(Ratio& target) const {
    target.x2_ = x2_;
    target.x3_ = x3_;
    target.x5_ = x5_;
    target.x7_ = x7_;
    target.numer_ = numer_;
    target.denom_ = denom_;
    target.quotient_ = quotient_;
}

// A side (numerator or denominator) whose exact product passes 2147483647 is stored as 0,
// which no prime-power fraction has, so "0 / 1" plainly says the fraction no longer fits;
// quotient_ then still holds the true value to double precision (+inf past the double range,
// 0 below it). Each side stops multiplying once it passes the limit, so compute() takes
// bounded time whatever the exponents; within 32 bits the fraction and quotient are exact.
void Ratio::compute() {
    int64_t numer = 1;
    int64_t denom = 1;
    bool numerFits = true;
    bool denomFits = true;
    const int32_t exponents[] = {x2_, x3_, x5_, x7_};
    const int64_t primes[] = {2, 3, 5, 7};
    for (int i = 0; i < 4; ++i) {
        const int32_t e = exponents[i];
        if (e > 0 && numerFits) {
            numerFits = raiseSide(numer, primes[i], e);
        } else if (e < 0 && denomFits) {
            denomFits = raiseSide(denom, primes[i], e);
        }
    }
    numer_ = numerFits ? static_cast<int32_t>(numer) : 0;
    denom_ = denomFits ? static_cast<int32_t>(denom) : 0;
    if (numerFits && denomFits) {
        quotient_ = static_cast<double>(numer_) / static_cast<double>(denom_);
    } else {
        quotient_ = trueValue(x2_, x3_, x5_, x7_);
    }
}

// Exponent sums are formed in 64 bits and saturated to the int32 range: no overflow, no wrap.
void Ratio::multiply(const Ratio& a, const Ratio& b, Ratio& result) {
    result.x2_ = saturatedSum(a.x2_, b.x2_);
    result.x3_ = saturatedSum(a.x3_, b.x3_);
    result.x5_ = saturatedSum(a.x5_, b.x5_);
    result.x7_ = saturatedSum(a.x7_, b.x7_);
    result.compute();
}
