/*
 * Turns the model's State into a Keyboard with keyboardOf and back with stateOf, then checks that
 * both states give the same answers for every row and key. editedState prepares a state through
 * its setters, with a base stack and values at the ends of their ranges. The other tests start
 * from a Keyboard: the default one, and one whose stack is full.
 */
#include <gtest/gtest.h>

#include <vector>

#include "session/SessionState.h"
#include "tests/session/SessionSamples.h"
#include "tests/support/LogCapture.h"

namespace {

// A keyboard made by the model's own actions, as the window makes it.
std::unique_ptr<State> editedState() {
    auto state = State::mint();
    const int32_t partials[] = {4, 11, 1, 2147483638};
    for (int32_t row = 1; row <= 4; ++row) {
        // Rows are numbered from 1 in the State and from 0 in the array and in Keyboard::rows.
        state->setFirstPartialInRow(row, partials[row - 1]);
    }
    state->setPrimePowerInRow(1, 2, -1);
    state->setPrimePowerInRow(1, 3, 1);
    state->setPrimePowerInRow(2, 5, 98);
    state->setPrimePowerInRow(3, 7, -98);
    state->setPrimePowerInRow(4, 2, 30);
    state->setCascade(true);
    for (const double base : {440.0, -0.0, 330.0}) {
        state->setBaseFreq(base);
        state->push();
    }
    // This base is set but not pushed, so it differs from the top of the stack, 330.0, and a
    // conversion that mixed up the two would be caught.
    state->setBaseFreq(261.625);
    return state;
}

TEST(SessionStateTest, AStateBecomesAKeyboardAndBackWithEveryKeyAsItWas) {
    const std::unique_ptr<State> original = editedState();
    // Made after the edits and examined after stateOf, so that the check is about the two
    // conversions.
    LogCapture log;
    const session::Keyboard keyboard = session::keyboardOf(*original);
    // The order is the exponents of 2, 3, 5 and 7, then the first partial: row 1 was given 2^-1,
    // 3^1 and partial 4.
    EXPECT_EQ(keyboard.rows[0], (session::RowSetting{-1, 1, 0, 0, 4}));
    EXPECT_EQ(keyboard.rows[3], (session::RowSetting{30, 0, 0, 0, 2147483638}));
    ASSERT_EQ(keyboard.stack.size(), 3u);
    EXPECT_EQ(keyboard.stack[0], 440.0);  // bottom first
    // EXPECT_EQ would accept 0.0 here, as the two zeros compare equal.
    EXPECT_TRUE(sessiontest::sameBits(keyboard.stack[1], -0.0));
    EXPECT_EQ(keyboard.stack[2], 330.0);
    EXPECT_EQ(original->depth(), 3);  // reading did not pop the state's own stack

    const std::unique_ptr<State> rebuilt = session::stateOf(keyboard);
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(rebuilt->cascade(), true);
    EXPECT_EQ(rebuilt->baseFreq(), 261.625);
    for (int32_t row = 1; row <= 4; ++row) {
        EXPECT_EQ(rebuilt->simpRatioInRow(row), original->simpRatioInRow(row));
        EXPECT_EQ(rebuilt->compRatioInRow(row), original->compRatioInRow(row));
        EXPECT_EQ(rebuilt->quotientInRow(row), original->quotientInRow(row));
        EXPECT_EQ(rebuilt->primePowersInRow(row), original->primePowersInRow(row));
        for (int32_t tag = 0; tag <= 9; ++tag) {
            // Compares the keys with cascade off and on, switching both states together. This
            // overwrites the cascade setting, so the check of the converted value has to come
            // before the loop.
            for (const bool cascade : {false, true}) {
                original->setCascade(cascade);
                rebuilt->setCascade(cascade);
                EXPECT_TRUE(sessiontest::sameBits(rebuilt->keyFreqInRow(row, tag),
                                                  original->keyFreqInRow(row, tag)));
            }
        }
    }
    std::vector<double> popped;
    // Popping empties the rebuilt state, so it comes last. The top leaves first, which gives the
    // reverse of the order in Keyboard::stack.
    while (rebuilt->depth() > 0) {
        popped.push_back(rebuilt->topOfStack());
        rebuilt->baseStack().pop();
    }
    EXPECT_EQ(popped, (std::vector<double>{330.0, -0.0, 440.0}));
}

TEST(SessionStateTest, TheDefaultKeyboardIsTheResetOne) {
    const std::unique_ptr<State> state = session::stateOf(session::Keyboard{});
    ASSERT_TRUE(state);
    EXPECT_EQ(state->keyFreqInRow(1, 0), 22.0);
    // 880.0 is 40 times 22.0, reached at the last key of four rows of ten.
    EXPECT_EQ(state->keyFreqInRow(4, 9), 880.0);
    EXPECT_EQ(state->depth(), 0);
    EXPECT_FALSE(state->cascade());
}

TEST(SessionStateTest, AFullStackRoundTrips) {
    session::Keyboard keyboard;
    for (int i = 0; i < session::kStackCapacity; ++i) {
        // Each entry has its own value, exact in binary, so a lost or misplaced one shows. With
        // 128 entries the last is 127 + 0.5, the top expected below.
        keyboard.stack.push_back(i + 0.5);
    }
    const std::unique_ptr<State> state = session::stateOf(keyboard);
    EXPECT_EQ(state->depth(), 128);
    EXPECT_EQ(state->topOfStack(), 127.5);
    EXPECT_EQ(session::keyboardOf(*state).stack, keyboard.stack);
}

}  // namespace
