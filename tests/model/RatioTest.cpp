/*
 * Pins down the arithmetic of a ratio held as exponents of 2, 3, 5 and 7 beside a 32-bit fraction
 * and a double quotient. Setters touch only the exponents; fraction and quotient keep their old
 * values until compute derives them, and several tests hold a ratio in that stale state on
 * purpose. Copying carries stale fields along unchanged, while multiply reads just the exponents
 * of its inputs and computes the result.
 */
#include "model/Ratio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/support/LogCapture.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Exponents {
    int32_t x2, x3, x5, x7;
};

std::unique_ptr<Ratio> ratioWith(Exponents e) {
    auto ratio = Ratio::mint();
    ratio->setx2(e.x2);
    ratio->setx3(e.x3);
    ratio->setx5(e.x5);
    ratio->setx7(e.x7);
    return ratio;
}

// Compares the quotient with plain equality, so the expected value has to be the very double that
// compute yields, not a near one.
void expectFields(const Ratio& r, Exponents e, int32_t numer, int32_t denom, double quotient) {
    EXPECT_EQ(r.x2(), e.x2);
    EXPECT_EQ(r.x3(), e.x3);
    EXPECT_EQ(r.x5(), e.x5);
    EXPECT_EQ(r.x7(), e.x7);
    EXPECT_EQ(r.numer(), numer);
    EXPECT_EQ(r.denom(), denom);
    EXPECT_EQ(r.quotient(), quotient);
}

TEST(Ratio, MintIsOneOverOne) {
    expectFields(*Ratio::mint(), {0, 0, 0, 0}, 1, 1, 1.0);
}

TEST(Ratio, ComputeIsExactWithin32Bits) {
    struct Case {
        Exponents e;
        int32_t numer, denom;
        double quotient;
    };
    // The powers sit at the edge of int32_t: 3^19 = 1162261467 fits, while 3^20 = 3486784401 does
    // not, and 5^13 and 7^11 are likewise the last to fit. Negative exponents go to the
    // denominator, so {-1, 1, 0, 0} is 3 / 2.
    const Case cases[] = {
        {{-1, 1, 0, 0}, 3, 2, 1.5},
        {{1, 0, -1, 1}, 14, 5, 2.8},
        {{-4, 4, 0, 0}, 81, 16, 5.0625},
        {{0, 19, 0, 0}, 1162261467, 1, 1162261467.0},
        {{-30, 0, 0, 0}, 1, 1073741824, 1.0 / 1073741824.0},
        {{30, 0, 0, 0}, 1073741824, 1, 1073741824.0},
        {{0, 0, 13, 0}, 1220703125, 1, 1220703125.0},
        {{0, 0, 0, 11}, 1977326743, 1, 1977326743.0},
        {{0, 19, 0, -11}, 1162261467, 1977326743, 1162261467.0 / 1977326743.0},
        {{0, 0, -13, 1}, 7, 1220703125, 7.0 / 1220703125.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numer << " / " << c.denom);
        auto ratio = ratioWith(c.e);
        ratio->compute();
        expectFields(*ratio, c.e, c.numer, c.denom, c.quotient);
    }
}

// A side past 2147483647 reads 0; the quotient keeps the true value, +inf past the double range.
TEST(Ratio, ComputePast32BitsMarksTheSideAndKeepsTheTrueQuotient) {
    // A tolerance of 0 asks for the exact double, as for infinities, zeros and powers of two; the
    // other cases allow for rounding.
    struct Case {
        Exponents e;
        int32_t numer, denom;
        double quotient;
        double relativeTolerance;
    };
    // Independent of the model's own path: natural logarithms and exp in long double.
    const auto exactly = [](long double lnValue) { return static_cast<double>(std::exp(lnValue)); };
    const double threeOverFive = exactly(392 * (std::log(3.0L) - std::log(5.0L)));
    // 2^5000 and 3^3000 are near 10^1505 and 10^1431, both past the double range, yet their
    // quotient is only about 6 * 10^73. A compute that formed each side as a double first would
    // divide infinity by infinity.
    const double wideOver = exactly(5000 * std::log(2.0L) - 3000 * std::log(3.0L));
    // The two sides are marked independently: {0, 19, -14, 0} keeps 1162261467 above a denominator
    // of 0, and {40, -5, 0, 0} reads 0 over 243. At kMax and kMin the result still has to be
    // infinity or 0, with no wrapping on the way.
    const Case cases[] = {
        {{31, 0, 0, 0}, 0, 1, 2147483648.0, 0},
        {{0, 20, 0, 0}, 0, 1, 3486784401.0, 0},
        {{0, 0, 14, 0}, 0, 1, 6103515625.0, 0},
        {{0, 0, 0, 12}, 0, 1, 13841287201.0, 0},
        {{-31, 0, 0, 0}, 1, 0, 0x1p-31, 0},
        {{0, 19, -14, 0}, 1162261467, 0, 1162261467.0 / 6103515625.0, 1e-15},
        {{40, -5, 0, 0}, 0, 243, 0x1p40 / 243.0, 1e-15},
        {{-31, 0, 0, 12}, 0, 0, 13841287201.0 / 2147483648.0, 0},
        {{1023, 0, 0, 0}, 0, 1, 0x1p1023, 0},
        {{1024, 0, 0, 0}, 0, 1, kInf, 0},
        {{-1074, 0, 0, 0}, 1, 0, std::numeric_limits<double>::denorm_min(), 0},
        {{0, 0, 0, 392}, 0, 1, kInf, 0},
        {{0, 392, -392, 0}, 0, 0, threeOverFive, 1e-15},
        {{5000, -3000, 0, 0}, 0, 0, wideOver, 1e-14},
        {{kMax, 0, 0, 0}, 0, 1, kInf, 0},
        {{kMin, 0, 0, 0}, 1, 0, 0.0, 0},
        {{kMax, kMax, kMax, kMax}, 0, 1, kInf, 0},
        {{kMin, kMin, kMin, kMin}, 1, 0, 0.0, 0},
        {{kMax, kMin, 0, 0}, 0, 0, 0.0, 0},
        {{kMin, kMax, 0, 0}, 0, 0, kInf, 0},
    };
    LogCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.e.x2 << " " << c.e.x3 << " " << c.e.x5 << " " << c.e.x7);
        auto ratio = ratioWith(c.e);
        ratio->compute();
        EXPECT_EQ(ratio->numer(), c.numer);
        EXPECT_EQ(ratio->denom(), c.denom);
        if (c.relativeTolerance == 0) {
            EXPECT_EQ(ratio->quotient(), c.quotient);
        } else {
            EXPECT_NEAR(ratio->quotient(), c.quotient, c.quotient * c.relativeTolerance);
        }
    }
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Ratio, SettersLeaveTheFractionStaleUntilCompute) {
    auto ratio = Ratio::mint();
    ratio->setx3(2);
    expectFields(*ratio, {0, 2, 0, 0}, 1, 1, 1.0);
    ratio->compute();
    expectFields(*ratio, {0, 2, 0, 0}, 9, 1, 9.0);
}

TEST(Ratio, CopyAndCopyToTakeAllSevenFieldsAsTheyStand) {
    auto source = ratioWith({-1, 1, 0, 0});
    source->compute();
    source->setx5(4);  // stale: the fraction still says 3 / 2
    auto copy = source->copy();
    expectFields(*copy, {-1, 1, 4, 0}, 3, 2, 1.5);
    auto target = ratioWith({9, 9, 9, 9});
    // 210^9 gives the target a numerator of 0, and all seven of its fields differ from the
    // source's, so any field copyTo skipped would show.
    target->compute();
    source->copyTo(*target);
    expectFields(*target, {-1, 1, 4, 0}, 3, 2, 1.5);

    copy->setx2(7);
    copy->compute();
    expectFields(*source, {-1, 1, 4, 0}, 3, 2, 1.5);
}

TEST(Ratio, MultiplySumsExponentsAndComputesOnlyTheResult) {
    auto a = ratioWith({1, 0, 0, 0});
    auto b = ratioWith({-1, 1, 0, 0});
    // Starts from other exponents to show that multiply replaces them: 1 + -1 = 0 for 2 and 0 + 1
    // = 1 for 3, hence 3 / 1.
    auto result = ratioWith({5, 5, 5, 5});
    result->compute();
    Ratio::multiply(*a, *b, *result);
    expectFields(*result, {0, 1, 0, 0}, 3, 1, 3.0);
    expectFields(*a, {1, 0, 0, 0}, 1, 1, 1.0);  // a and b keep their stale fractions
    expectFields(*b, {-1, 1, 0, 0}, 1, 1, 1.0);
}

TEST(Ratio, MultiplySaturatesExponentSums) {
    struct Case {
        int32_t a, b, sum;
    };
    // Sums clamp to the int32_t range instead of wrapping, so kMax + 1 stays kMax. Opposite
    // extremes need no clamp: 2147483647 - 2147483648 = -1.
    const Case cases[] = {
        {kMax, 1, kMax},    {kMax, kMax, kMax}, {kMin, -1, kMin},
        {kMin, kMin, kMin}, {kMax, kMin, -1},   {98 * 4, -98, 294},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
        auto a = ratioWith({c.a, c.a, c.a, c.a});
        auto b = ratioWith({c.b, c.b, c.b, c.b});
        auto result = Ratio::mint();
        Ratio::multiply(*a, *b, *result);
        EXPECT_EQ(result->x2(), c.sum);
        EXPECT_EQ(result->x3(), c.sum);
        EXPECT_EQ(result->x5(), c.sum);
        EXPECT_EQ(result->x7(), c.sum);
    }
}

}  // namespace
