#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "facts/InstrumentFacts.h"

// A last-in, first-out store of up to facts::kStackDepth base frequencies in a fixed array.
class Stack {
  public:
    static constexpr int32_t kCapacity = facts::kStackDepth;

    static std::unique_ptr<Stack> mint();
    std::unique_ptr<Stack> copy() const;

    int32_t depth() const { return depth_; }
    double topValue() const;
    bool push(double value);
    double pop();
    void resetDepth() { depth_ = 0; }
    double invert();

  private:
    Stack() = default;

    std::array<double, kCapacity> value_{};
    int32_t depth_ = 0;
};
