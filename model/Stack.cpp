/*
 * Keeps doubles in a fixed array of which only the first depth_ slots count; the top is slot
 * depth_ - 1. Reading or popping an empty stack gives 0.0, the same answer as a stored 0.0, so a
 * caller that must tell them apart asks depth() first.
 */
#include "model/Stack.h"

#include <algorithm>
#include <new>

#include "platform/Log.h"

std::unique_ptr<Stack> Stack::mint() {
    std::unique_ptr<Stack> stack(new (std::nothrow) Stack());
    if (!stack) {
        platform::logLine("In Stack + mint, allocation failed.");
    }
    return stack;
}

std::unique_ptr<Stack> Stack::copy() const {
    std::unique_ptr<Stack> stack(new (std::nothrow) Stack());
    if (!stack) {
        platform::logLine("In Stack - copy, allocation failed.");
        return nullptr;
    }
    std::copy_n(value_.begin(), depth_, stack->value_.begin());
    stack->depth_ = depth_;
    return stack;
}

double Stack::topValue() const {
    return depth_ == 0 ? 0.0 : value_[static_cast<std::size_t>(depth_ - 1)];
}

bool Stack::push(double value) {
    if (depth_ == kCapacity) {
        platform::logLine("In Stack - push, stack is full.");
        return false;
    }
    value_[static_cast<std::size_t>(depth_)] = value;
    ++depth_;
    return true;
}

double Stack::pop() {
    if (depth_ == 0) {
        platform::logLine("In Stack - pop, stack is empty.");
        return 0.0;
    }
    --depth_;
    return value_[static_cast<std::size_t>(depth_)];
}

// Reverses the live values through a scratch copy, so no slot is overwritten before it is read: 1,
// 2, 3 becomes 3, 2, 1, and the new top, 1, is returned.
double Stack::invert() {
    if (depth_ == 0) {
        return 0.0;
    }
    const std::array<double, kCapacity> scratch = value_;
    const auto depth = static_cast<std::size_t>(depth_);
    for (std::size_t i = 0; i < depth; ++i) {
        value_[i] = scratch[depth - 1 - i];
    }
    return value_[depth - 1];
}
