/*
 * Exercises the state that ties together four rows, a base frequency, a cascade flag and a stack
 * of base frequencies. A key's frequency is the base times the sum of first partial and tag, times
 * the quotient of the row's simple ratio, or of its composite ratio when the flag is on.
 * Composites are built downwards, each from the one above and the row's simple exponents, when
 * cascadeFromRow runs; setPrimePowerInRow triggers that, direct access to a ratio does not. Push
 * saves the base frequency and pop brings it back, except for a popped zero.
 */
#include "model/State.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace {

using Lines = std::vector<std::string>;

const char* const kImproperKeyRow = "State keyFreqInRow: encountered an improper row number.";
const char* const kImproperTag = "State primePowerInRow:atTag: encountered improper tag value.";

// Row must be 1 to 4: it indexes the four-entry array with no check.
Row& rowOf(State& state, int32_t row) {
    Row* rows[] = {&state.row1(), &state.row2(), &state.row3(), &state.row4()};
    return *rows[row - 1];
}

// Gives rows 1 to 4 the first partials 1, 11, 21 and 31, so a value read from the wrong row stands
// out.
std::unique_ptr<State> stateWithPartials() {
    auto state = State::mint();
    for (int32_t row = 1; row <= 4; ++row) {
        EXPECT_TRUE(state->setFirstPartialInRow(row, 10 * row - 9));
    }
    return state;
}

// The whole visible state of one ratio, for before/after comparisons.
std::vector<double> fieldsOf(const Ratio& r) {
    return {double(r.x2()),    double(r.x3()),    double(r.x5()), double(r.x7()),
            double(r.numer()), double(r.denom()), r.quotient()};
}

std::vector<std::vector<double>> compositesOf(State& state) {
    std::vector<std::vector<double>> all;
    for (int32_t row = 1; row <= 4; ++row) {
        all.push_back(fieldsOf(rowOf(state, row).comp()));
    }
    return all;
}

TEST(State, MintHasTheDefaults) {
    auto state = State::mint();
    EXPECT_FALSE(state->cascade());
    EXPECT_EQ(state->baseFreq(), 22.0);
    EXPECT_EQ(state->depth(), 0);
    EXPECT_EQ(state->topOfStack(), 0.0);
    for (int32_t row = 1; row <= 4; ++row) {
        EXPECT_EQ(state->firstPartialInRow(row), 1);
        for (int32_t tag : {2, 3, 5, 7}) {
            EXPECT_EQ(state->primePowerInRow(row, tag), 0);
        }
    }
    EXPECT_EQ(state->keyFreqInRow(1, 0), 22.0);
    EXPECT_EQ(state->keyFreqInRow(3, 9), 220.0);
}

TEST(State, KeyFrequencies) {
    auto plain = stateWithPartials();
    auto tuned = stateWithPartials();
    // Row 1 becomes 2 / 1 and row 2 becomes 3 / 1, so the composite of rows 2, 3 and 4 is 6 / 1.
    tuned->setPrimePowerInRow(1, 2, 1);
    tuned->setPrimePowerInRow(2, 3, 1);
    EXPECT_EQ(tuned->simpRatioInRow(2), "3 / 1");
    EXPECT_EQ(tuned->compRatioInRow(2), "6 / 1");
    struct Case {
        State* state;
        bool cascade;
        int32_t row, tag;
        double hertz;
    };
    // Row 2, tag 0 is 22 * 11 = 242 plain, 242 * 3 = 726 by its own ratio and 242 * 6 = 1452 by
    // the composite. Row 3 has a simple ratio of 1 / 1, so only the cascade flag lifts its 462 to
    // 2772. In row 1, tag -1 brings the partial to 0 and with it the frequency.
    const Case cases[] = {
        {plain.get(), false, 2, 0, 242.0}, {plain.get(), false, 4, 9, 880.0},
        {tuned.get(), false, 2, 0, 726.0}, {tuned.get(), true, 2, 0, 1452.0},
        {tuned.get(), false, 3, 0, 462.0}, {tuned.get(), true, 3, 0, 2772.0},
        {tuned.get(), false, 1, -1, 0.0},  {tuned.get(), true, 1, 2, 132.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " tag " << c.tag);
        // The tuned state is shared among cases, so each sets the flag anew; switching it picks
        // the ratio and needs no new cascade.
        c.state->setCascade(c.cascade);
        EXPECT_EQ(c.state->keyFreqInRow(c.row, c.tag), c.hertz);
    }
}

// The partial is summed in 64 bits: the extremes of the two 32-bit inputs neither wrap nor trap.
TEST(State, KeyFrequencyPartialSumDoesNotOverflow) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    auto state = State::mint();
    state->setBaseFreq(1.0);
    state->row1().setFirstPartial(kMax);
    EXPECT_EQ(state->keyFreqInRow(1, kMax), 4294967294.0);
    EXPECT_EQ(state->keyFreqInRow(1, 1), 2147483648.0);
    // Set on the row itself, because setFirstPartialInRow refuses values below 1.
    state->row1().setFirstPartial(kMin);
    EXPECT_EQ(state->keyFreqInRow(1, kMin), -4294967296.0);
    EXPECT_EQ(state->keyFreqInRow(1, -1), -2147483649.0);
}

TEST(State, KeyFrequencyOfWideRatiosFollowsTheTrueQuotient) {
    auto state = State::mint();
    state->setPrimePowerInRow(1, 2, 31);
    // The numerator of 2^31 reads 0, so a frequency worked out from the fraction would be 0; the
    // quotient still holds 2147483648.
    EXPECT_EQ(state->keyFreqInRow(1, 0), 22.0 * 2147483648.0);
    for (int32_t row = 1; row <= 4; ++row) {
        state->setPrimePowerInRow(row, 7, 98);
    }
    state->setCascade(true);
    EXPECT_EQ(state->keyFreqInRow(4, 0), std::numeric_limits<double>::infinity());
}

TEST(State, ImproperKeyRowLogsAndAnswersTheBaseFrequency) {
    auto state = State::mint();
    state->setBaseFreq(123.5);
    for (int32_t row : {0, 5, -1}) {
        LogCapture capture;
        EXPECT_EQ(state->keyFreqInRow(row, 3), 123.5);
        EXPECT_EQ(capture.lines(), Lines{kImproperKeyRow});
    }
}

// After cascading from row 1, comp of row N carries the sums of the simple exponents of rows 1..N.
TEST(State, CascadeInvariant) {
    auto state = State::mint();
    const int32_t exponents[4][4] = {{1, -2, 0, 3}, {-98, 5, 7, 0}, {0, 0, -1, 98}, {4, 4, 4, -4}};
    const int32_t tags[4] = {2, 3, 5, 7};
    // Filled from the bottom up, so each upper row changes after the rows that build on it.
    for (int32_t row = 4; row >= 1; --row) {
        for (int p = 0; p < 4; ++p) {
            state->setPrimePowerInRow(row, tags[p], exponents[row - 1][p]);
        }
    }
    for (int cascade = 0; cascade < 2; ++cascade) {
        // The flag only picks which ratio is read, so both passes must find the same composites.
        state->setCascade(cascade == 1);
        state->cascadeFromRow(1);
        EXPECT_EQ(fieldsOf(state->row1().comp()), fieldsOf(state->row1().simp()));
        int32_t sums[4] = {0, 0, 0, 0};
        for (int32_t row = 1; row <= 4; ++row) {
            const Ratio& comp = rowOf(*state, row).comp();
            for (int p = 0; p < 4; ++p) {
                // The exponents of 2 run 1, then 1 - 98 = -97, then -97 + 0 = -97, then -97 + 4 =
                // -93.
                sums[p] += exponents[row - 1][p];
            }
            EXPECT_EQ(comp.x2(), sums[0]);
            EXPECT_EQ(comp.x3(), sums[1]);
            EXPECT_EQ(comp.x5(), sums[2]);
            EXPECT_EQ(comp.x7(), sums[3]);
            // Computing a copy changes nothing only if the cascade already left fraction and
            // quotient in step with the exponents.
            auto recomputed = comp.copy();
            recomputed->compute();
            EXPECT_EQ(fieldsOf(*recomputed), fieldsOf(comp));
        }
    }
}

TEST(State, DirectExponentChangeStaysStaleUntilCascadedFromItsRow) {
    auto state = stateWithPartials();
    state->row2().simp().setx2(1);  // directly, without cascading
    for (bool cascade : {false, true}) {
        state->setCascade(cascade);
        // 22 * 11 = 242 under either flag: both quotients still date from before the change.
        EXPECT_EQ(state->keyFreqInRow(2, 0), 242.0);
    }

    state->cascadeFromRow(1);  // reaches the composite ratio, not row 2's own fraction
    state->setCascade(true);
    // The composite now holds 2 / 1, giving 242 * 2 = 484, while the simple quotient is still 1.
    EXPECT_EQ(state->keyFreqInRow(2, 0), 484.0);
    state->setCascade(false);
    EXPECT_EQ(state->keyFreqInRow(2, 0), 242.0);
    EXPECT_EQ(state->primePowersInRow(2), "2^1 3^0 5^0 7^0");
    EXPECT_EQ(state->simpRatioInRow(2), "1 / 1");

    // Starting at row 2 computes that row's own ratio as well, so both flags now agree.
    state->cascadeFromRow(2);
    EXPECT_EQ(state->keyFreqInRow(2, 0), 484.0);
    state->setCascade(true);
    EXPECT_EQ(state->keyFreqInRow(2, 0), 484.0);
}

TEST(State, CascadeFromALowerRowBuildsOnTheCompositeAbove) {
    auto state = State::mint();
    state->setPrimePowerInRow(1, 3, 1);  // comp 1 and 2: 3 / 1
    state->row1().simp().setx2(1);       // direct: row 1 would now be 6 / 1
    const auto before = compositesOf(*state);

    // Row 3 multiplies onto row 2's composite as it stands, 3 / 1, so the pending 2^1 of row 1
    // does not get through.
    state->cascadeFromRow(3);
    auto after = compositesOf(*state);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(state->compRatioInRow(3), "3 / 1");
    EXPECT_EQ(state->compRatioInRow(4), "3 / 1");

    // From row 1 the pending exponent counts: 2 * 3 = 6, carried down through all four rows.
    state->cascadeFromRow(1);
    for (int32_t row = 1; row <= 4; ++row) {
        EXPECT_EQ(state->compRatioInRow(row), "6 / 1");
    }
}

TEST(State, CascadeFromAnImproperRowChangesNothing) {
    auto state = State::mint();
    // Two pending exponents act as tripwires: computing row 1 or row 3 would turn its text into 2
    // / 1 or 3 / 1.
    state->row1().simp().setx2(1);
    state->row3().simp().setx3(1);
    for (int32_t row : {0, 5, -7}) {
        state->cascadeFromRow(row);
        EXPECT_EQ(state->simpRatioInRow(1), "1 / 1");
        EXPECT_EQ(state->simpRatioInRow(3), "1 / 1");
        for (int32_t r = 1; r <= 4; ++r) {
            EXPECT_EQ(state->compRatioInRow(r), "1 / 1");
        }
    }
}

TEST(State, SetFirstPartialInRow) {
    struct Case {
        int32_t row, value;
        bool result;
        int32_t row2Partial;
    };
    // The result depends on the value alone, true from 1 upwards, even for a row that does not
    // exist, where nothing is stored. Row 7 with 5 answers true and row 0 with 0 answers false.
    const Case cases[] = {
        {2, 0, false, 11}, {2, -4, false, 11}, {2, 1, true, 1},   {2, 100000, true, 100000},
        {7, 5, true, 11},  {0, 0, false, 11},  {-1, 9, true, 11},
    };
    LogCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " value " << c.value);
        auto state = stateWithPartials();
        EXPECT_EQ(state->setFirstPartialInRow(c.row, c.value), c.result);
        EXPECT_EQ(state->firstPartialInRow(2), c.row2Partial);
        EXPECT_EQ(state->firstPartialInRow(1), 1);
        EXPECT_EQ(state->firstPartialInRow(3), 21);
        EXPECT_EQ(state->firstPartialInRow(4), 31);
    }
    // Reading an improper row answers 0, a value no row can get through setFirstPartialInRow, and
    // logs nothing.
    EXPECT_EQ(stateWithPartials()->firstPartialInRow(0), 0);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(State, PrimePowerInRow) {
    auto state = State::mint();
    state->setPrimePowerInRow(2, 5, -3);
    state->row2().comp().setx5(40);  // the composite ratio plays no part
    state->setCascade(true);
    struct Case {
        int32_t row, tag, value;
        bool logs;
    };
    // The tag is checked whatever the row: row 9 with tag 4 logs, while row 9 with tag 3 answers 0
    // in silence.
    const Case cases[] = {
        {2, 5, -3, false}, {2, 2, 0, false}, {1, 5, 0, false}, {1, 4, 0, true},
        {9, 3, 0, false},  {9, 4, 0, true},  {2, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " tag " << c.tag);
        LogCapture capture;
        EXPECT_EQ(state->primePowerInRow(c.row, c.tag), c.value);
        EXPECT_EQ(capture.lines(), c.logs ? Lines{kImproperTag} : Lines{});
    }
}

TEST(State, SetPrimePowerInRowStoresOneExponentAndCascades) {
    auto state = State::mint();
    state->setPrimePowerInRow(2, 2, 1);
    state->setPrimePowerInRow(2, 7, 1);
    state->setPrimePowerInRow(2, 7, -1);  // overwrites x7, keeps x2
    EXPECT_EQ(state->primePowersInRow(2), "2^1 3^0 5^0 7^-1");
    EXPECT_EQ(state->simpRatioInRow(2), "2 / 7");
    EXPECT_EQ(state->compRatioInRow(4), "2 / 7");
    EXPECT_EQ(state->compRatioInRow(1), "1 / 1");
}

TEST(State, SetPrimePowerWithImproperTagStillCascades) {
    auto state = State::mint();
    state->row3().simp().setx3(1);  // direct, waiting for a cascade
    LogCapture capture;
    // Tag 4 names no exponent, so the 5 is dropped, and unlike the reader the setter logs nothing.
    // The cascade from row 2 still runs and takes in row 3's waiting 3^1.
    state->setPrimePowerInRow(2, 4, 5);
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(state->primePowersInRow(2), "2^0 3^0 5^0 7^0");
    EXPECT_EQ(state->simpRatioInRow(3), "1 / 1");  // only row 2's own ratio is computed
    EXPECT_EQ(state->compRatioInRow(3), "3 / 1");
    EXPECT_EQ(state->compRatioInRow(4), "3 / 1");
}

TEST(State, SetPrimePowerWithImproperRowDoesNothing) {
    auto state = State::mint();
    // Would show as 3 / 1 if an improper row set off a cascade.
    state->row1().simp().setx3(1);
    LogCapture capture;
    for (int32_t row : {0, 5}) {
        state->setPrimePowerInRow(row, 2, 9);
        state->setPrimePowerInRow(row, 4, 9);
    }
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(state->simpRatioInRow(1), "1 / 1");
    for (int32_t row = 1; row <= 4; ++row) {
        EXPECT_EQ(state->primePowerInRow(row, 2), 0);
        EXPECT_EQ(state->compRatioInRow(row), "1 / 1");
    }
}

TEST(State, PushStopsAt128) {
    auto state = State::mint();
    for (int i = 0; i < 128; ++i) {
        state->setBaseFreq(i);
        ASSERT_TRUE(state->push());
    }
    LogCapture capture;
    state->setBaseFreq(999.0);
    EXPECT_FALSE(state->push());
    EXPECT_EQ(capture.lines(), Lines{"In Stack - push, stack is full."});
    EXPECT_EQ(state->depth(), 128);
    // The last accepted push was 127.0, so the refused 999.0 left no trace.
    EXPECT_EQ(state->topOfStack(), 127.0);
}

TEST(State, PopIntoTheBaseFrequency) {
    struct Case {
        std::vector<double> pushed;
        bool result;
        double baseFreq;  // set to 440 before popping
        int32_t depthAfter;
        Lines lines;
    };
    // Pop takes the entry off and then treats 0.0 as no value: it answers false and keeps 440.
    // -0.0 compares equal to 0.0 and goes the same way, while a negative frequency counts as a
    // value. Only a truly empty stack adds the log line.
    const Case cases[] = {
        {{100.0, 330.0}, true, 330.0, 1, {}},
        {{100.0, 0.0}, false, 440.0, 1, {}},  // the 0.0 entry is gone, the base stays
        {{-0.0}, false, 440.0, 0, {}},
        {{-5.0}, true, -5.0, 0, {}},
        {{}, false, 440.0, 0, {"In Stack - pop, stack is empty."}},
    };
    for (const Case& c : cases) {
        auto state = State::mint();
        for (double value : c.pushed) {
            state->setBaseFreq(value);
            state->push();
        }
        state->setBaseFreq(440.0);
        LogCapture capture;
        EXPECT_EQ(state->pop(), c.result);
        EXPECT_EQ(state->baseFreq(), c.baseFreq);
        EXPECT_EQ(state->depth(), c.depthAfter);
        EXPECT_EQ(capture.lines(), c.lines);
    }
}

TEST(State, PopOfNotANumberStoresIt) {
    auto state = State::mint();
    state->setBaseFreq(NAN);
    state->push();
    state->setBaseFreq(440.0);
    // NaN compares unequal to 0.0, so it counts as a value and replaces 440.
    EXPECT_TRUE(state->pop());
    EXPECT_TRUE(std::isnan(state->baseFreq()));
}

TEST(State, InvertReversesTheStackAndKeepsTheBase) {
    auto state = State::mint();
    EXPECT_EQ(state->invert(), 0.0);
    for (double value : {10.0, 20.0, 30.0}) {
        state->setBaseFreq(value);
        state->push();
    }
    state->setBaseFreq(440.0);
    // 10 was pushed first and lay at the bottom; invert brings it to the top and answers it.
    EXPECT_EQ(state->invert(), 10.0);
    EXPECT_EQ(state->topOfStack(), 10.0);
    EXPECT_EQ(state->baseFreq(), 440.0);
}

TEST(State, CopyIsDeepAndIndependent) {
    auto source = State::mint();
    for (double value : {110.0, 220.0, 330.0}) {
        source->setBaseFreq(value);
        source->push();
    }
    source->setBaseFreq(55.0);
    source->setCascade(true);
    for (int32_t row = 1; row <= 4; ++row) {
        source->setFirstPartialInRow(row, row * 3);
        // Row N becomes (3 / 2)^N, so row 4's composite is 3^10 / 2^10 = 59049 / 1024.
        source->setPrimePowerInRow(row, 3, row);
        source->setPrimePowerInRow(row, 2, -row);
    }
    source->row4().simp().setx7(2);  // stale, copied as it stands

    auto copy = source->copy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->cascade());
    EXPECT_EQ(copy->baseFreq(), 55.0);
    EXPECT_NE(&copy->baseStack(), &source->baseStack());
    for (int32_t row = 1; row <= 4; ++row) {
        EXPECT_NE(&rowOf(*copy, row), &rowOf(*source, row));
        EXPECT_EQ(copy->firstPartialInRow(row), row * 3);
        EXPECT_EQ(fieldsOf(rowOf(*copy, row).simp()), fieldsOf(rowOf(*source, row).simp()));
        EXPECT_EQ(fieldsOf(rowOf(*copy, row).comp()), fieldsOf(rowOf(*source, row).comp()));
    }

    copy->setCascade(false);
    copy->setBaseFreq(1.0);
    // Cascades through the copy's rows 1 to 4, which must leave the source's composites untouched.
    copy->setPrimePowerInRow(1, 5, 2);
    copy->setFirstPartialInRow(2, 99);
    copy->pop();
    EXPECT_TRUE(source->cascade());
    EXPECT_EQ(source->baseFreq(), 55.0);
    EXPECT_EQ(source->primePowerInRow(1, 5), 0);
    EXPECT_EQ(source->compRatioInRow(4), "59049 / 1024");
    EXPECT_EQ(source->firstPartialInRow(2), 6);
    EXPECT_EQ(source->depth(), 3);
    // Popping gives back the pushed values last first, which shows that the copy's pop took
    // nothing from this stack.
    for (double expected : {330.0, 220.0, 110.0}) {
        EXPECT_TRUE(source->pop());
        EXPECT_EQ(source->baseFreq(), expected);
    }
}

}  // namespace
