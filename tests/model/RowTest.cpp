/*
 * Checks that a row owns two separate ratios and a first partial, that a copy shares none of them,
 * and that the partial is stored without any test or log line.
 */
#include "model/Row.h"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

namespace {

// Compares all seven fields, so a stale ratio matches only if its exponents and its old fraction
// were both copied.
void expectSameRatio(const Ratio& a, const Ratio& b) {
    EXPECT_EQ(a.x2(), b.x2());
    EXPECT_EQ(a.x3(), b.x3());
    EXPECT_EQ(a.x5(), b.x5());
    EXPECT_EQ(a.x7(), b.x7());
    EXPECT_EQ(a.numer(), b.numer());
    EXPECT_EQ(a.denom(), b.denom());
    EXPECT_EQ(a.quotient(), b.quotient());
}

TEST(Row, MintHasTwoDistinctUnitRatiosAndFirstPartialOne) {
    auto row = Row::mint();
    EXPECT_EQ(row->firstPartial(), 1);
    EXPECT_NE(&row->simp(), &row->comp());
    for (const Ratio* ratio : {&row->simp(), &row->comp()}) {
        EXPECT_EQ(ratio->numer(), 1);
        EXPECT_EQ(ratio->denom(), 1);
        EXPECT_EQ(ratio->quotient(), 1.0);
    }
}

TEST(Row, CopyHoldsNewEqualRatiosAndIsIndependent) {
    auto source = Row::mint();
    source->simp().setx3(1);
    source->simp().compute();
    source->comp().setx5(-2);  // stale on purpose: copied as it stands
    source->setFirstPartial(11);

    auto copy = source->copy();
    EXPECT_NE(&copy->simp(), &source->simp());
    EXPECT_NE(&copy->comp(), &source->comp());
    expectSameRatio(copy->simp(), source->simp());
    expectSameRatio(copy->comp(), source->comp());
    EXPECT_EQ(copy->firstPartial(), 11);

    // Changes the copy in each part; the source must still read 3 / 1, no power of 7 and partial
    // 11.
    copy->simp().setx2(4);
    copy->simp().compute();
    copy->comp().setx7(1);
    copy->setFirstPartial(3);
    EXPECT_EQ(source->simp().x2(), 0);
    EXPECT_EQ(source->simp().numer(), 3);
    EXPECT_EQ(source->comp().x7(), 0);
    EXPECT_EQ(source->firstPartial(), 11);
}

// The row itself sets no lower bound; 0 and negative values are refused one level up, in
// State::setFirstPartialInRow.
TEST(Row, SetFirstPartialStoresAnyValueSilently) {
    LogCapture capture;
    auto row = Row::mint();
    for (int32_t value : {0, -5, 2147483647}) {
        row->setFirstPartial(value);
        EXPECT_EQ(row->firstPartial(), value);
    }
    EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
