/*
 * Owns the complete tuning as one value: a base frequency, a stack of saved ones and four rows,
 * made together by mint() or copy() or not at all. The reference accessors therefore need no null
 * test, while the methods taking a row number check it. Reading a key never changes the state;
 * writing an exponent by row number also refreshes the composites that depend on it.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "facts/InstrumentFacts.h"
#include "model/Row.h"
#include "model/Stack.h"

// The whole keyboard: cascade mode, base frequency, the base-frequency stack and four rows.
// Rows are addressed by row number 1 ... 4 and exponents by prime tag 2, 3, 5, 7.
class State {
  public:
    static std::unique_ptr<State> mint();
    std::unique_ptr<State> copy() const;
    ~State();

    bool cascade() const { return cascade_; }
    // No ratio changes with the flag; it only decides which of a row's two ratios readRatio()
    // hands to the key frequency and the quotient read-out.
    void setCascade(bool value) { cascade_ = value; }
    double baseFreq() const { return baseFreq_; }
    void setBaseFreq(double value) { baseFreq_ = value; }
    Stack& baseStack() { return *baseStack_; }
    const Stack& baseStack() const { return *baseStack_; }
    Row& row1() { return *row1_; }
    Row& row2() { return *row2_; }
    Row& row3() { return *row3_; }
    Row& row4() { return *row4_; }
    const Row& row1() const { return *row1_; }
    const Row& row2() const { return *row2_; }
    const Row& row3() const { return *row3_; }
    const Row& row4() const { return *row4_; }

    int32_t depth() const;
    double topOfStack() const;
    bool push();
    bool pop();
    // Reverses the stack's order and returns its new top; the base frequency stays as it is until
    // a pop().
    double invert();

    int32_t firstPartialInRow(int32_t row) const;
    bool setFirstPartialInRow(int32_t row, int32_t value);
    // Reads the simple ratio even in cascade mode. An improper row or tag gives 0, which is also a
    // valid exponent.
    int32_t primePowerInRow(int32_t row, int32_t tag) const;
    void setPrimePowerInRow(int32_t row, int32_t tag, int32_t value);
    void cascadeFromRow(int32_t row);
    double keyFreqInRow(int32_t row, int32_t tag) const;

    // Read-outs of one row, as the window shows them; "ERROR" for an improper row number.
    std::string quotientInRow(int32_t row) const;
    std::string simpRatioInRow(int32_t row) const;
    std::string compRatioInRow(int32_t row) const;
    std::string primePowersInRow(int32_t row) const;

  private:
    State() = default;

    Row* rowAt(int32_t row);
    const Row* rowAt(int32_t row) const;
    const Ratio* readRatio(int32_t row) const;
    bool makeParts(const State* source);
    void releasePartsNewestFirst();

    bool cascade_ = false;
    double baseFreq_ = facts::kBaseFreq.defaultValue;
    std::unique_ptr<Stack> baseStack_;
    std::unique_ptr<Row> row1_;
    std::unique_ptr<Row> row2_;
    std::unique_ptr<Row> row3_;
    std::unique_ptr<Row> row4_;
};
