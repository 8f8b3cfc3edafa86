/*
 * Exercises a stack of at most 128 doubles that reports trouble through its return value and one
 * log line. Push answers false when full; pop answers 0.0 when empty, and only the log line tells
 * that from a stored 0.0. Tests compare whole contents by draining, which empties the stack, so a
 * copy is drained where the original is still needed.
 */
#include "model/Stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace {

using Lines = std::vector<std::string>;

std::unique_ptr<Stack> stackOf(const std::vector<double>& bottomToTop) {
    auto stack = Stack::mint();
    for (double value : bottomToTop) {
        EXPECT_TRUE(stack->push(value));
    }
    return stack;
}

// Empties the stack, top first, and answers the entries bottom to top.
std::vector<double> drain(Stack& stack) {
    // The depth is read once, before popping, so each pop has an entry to take and no empty line
    // is logged.
    std::vector<double> entries(static_cast<std::size_t>(stack.depth()));
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        *it = stack.pop();
    }
    return entries;
}

TEST(Stack, MintIsEmptyAndAnswersZeroSilently) {
    LogCapture capture;
    auto stack = Stack::mint();
    EXPECT_EQ(stack->depth(), 0);
    EXPECT_EQ(stack->topValue(), 0.0);
    // Unlike pop, topValue and invert answer 0.0 on an empty stack without a log line.
    EXPECT_EQ(stack->invert(), 0.0);
    EXPECT_EQ(stack->depth(), 0);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Stack, HoldsExactly128Entries) {
    auto stack = Stack::mint();
    for (int i = 1; i <= Stack::kCapacity; ++i) {
        ASSERT_TRUE(stack->push(i));
    }
    // Capturing starts once the stack is full, and the refused 999.0 must leave both depth and top
    // alone.
    LogCapture capture;
    EXPECT_FALSE(stack->push(999.0));
    EXPECT_EQ(capture.lines(), Lines{"In Stack - push, stack is full."});
    EXPECT_EQ(stack->depth(), 128);
    EXPECT_EQ(stack->topValue(), 128.0);
}

TEST(Stack, PushPopIsLastInFirstOut) {
    auto stack = stackOf({10, 20, 30});
    EXPECT_EQ(stack->topValue(), 30.0);
    EXPECT_EQ(stack->pop(), 30.0);
    EXPECT_EQ(stack->depth(), 2);
    EXPECT_EQ(drain(*stack), (std::vector<double>{10, 20}));
}

TEST(Stack, PopOfEmptyLogsAndAnswersZero) {
    auto stack = Stack::mint();
    LogCapture capture;
    EXPECT_EQ(stack->pop(), 0.0);
    EXPECT_EQ(capture.lines(), Lines{"In Stack - pop, stack is empty."});
    EXPECT_EQ(stack->depth(), 0);
}

TEST(Stack, StoresAnyDoubleUntested) {
    LogCapture capture;
    auto stack = stackOf({0.0, -3.5, NAN});
    // NaN equals nothing, itself included, so isnan has to test it.
    EXPECT_TRUE(std::isnan(stack->pop()));
    EXPECT_EQ(stack->pop(), -3.5);
    EXPECT_EQ(stack->pop(), 0.0);  // a stored 0.0 comes back without the empty line
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Stack, InvertReversesAllEntriesAndAnswersTheNewTop) {
    struct Case {
        std::vector<double> entries;
        double newTop;
        std::vector<double> inverted;
    };
    // Odd, single and even counts: with three entries 20 stays in the middle, with four 1 and 4
    // trade places and so do 2 and 3.
    const Case cases[] = {
        {{10, 20, 30}, 10, {30, 20, 10}},
        {{42}, 42, {42}},
        {{1, 2, 3, 4}, 1, {4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        auto stack = stackOf(c.entries);
        EXPECT_EQ(stack->invert(), c.newTop);
        EXPECT_EQ(stack->topValue(), c.newTop);
        // Draining a copy keeps the inverted original for the second invert.
        auto inverted = stack->copy();
        EXPECT_EQ(drain(*inverted), c.inverted);
        EXPECT_EQ(stack->invert(), c.entries.back());  // a second invert restores the order
        EXPECT_EQ(drain(*stack), c.entries);
    }
}

TEST(Stack, ResetDepthEmptiesItAndPushStartsAtTheBottom) {
    auto stack = stackOf({10, 20, 30});
    stack->resetDepth();
    EXPECT_EQ(stack->depth(), 0);
    EXPECT_EQ(stack->topValue(), 0.0);
    EXPECT_TRUE(stack->push(5));
    // Exactly one entry comes out, so the three from before the reset do not reappear under the
    // new one.
    EXPECT_EQ(drain(*stack), std::vector<double>{5});
}

TEST(Stack, CopyHoldsTheSameEntriesAndIsIndependent) {
    auto source = stackOf({10, 20, 30});
    auto copy = source->copy();
    EXPECT_EQ(copy->depth(), 3);
    EXPECT_TRUE(copy->push(40));
    EXPECT_EQ(source->depth(), 3);
    EXPECT_EQ(drain(*copy), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_EQ(drain(*source), (std::vector<double>{10, 20, 30}));
}

}  // namespace
