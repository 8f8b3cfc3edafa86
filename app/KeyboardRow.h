#pragma once

#include <array>
#include <cstdint>

#include "facts/InstrumentFacts.h"

class KeyButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;

// One row of the window's keyboard, made four times: its label, the exponents of 2, 3, 5 and 7,
// the first partial, the ten keys and the three read-outs, named row1Step2 ... row4CummTextField
// as the controller, the tests and the accessibility tools know them. The controls take their
// places in one grid row of the keyboard's grid, beside the other rows' and under the headers
// that name the columns, so that every column lines up; the grid's widget owns them. Main
// thread.
class KeyboardRow {
  public:
    // The primes of the exponent fields, in their order; each field carries its prime as tag.
    static constexpr std::array<int32_t, 4> kPrimes{2, 3, 5, 7};
    // The row's place in the grid's columns: label, exponents, first partial, keys, read-outs.
    static constexpr int kLabelColumn = 0;
    static constexpr int kFirstExponentColumn = 1;
    static constexpr int kPartialColumn = kFirstExponentColumn + static_cast<int>(kPrimes.size());
    static constexpr int kFirstKeyColumn = kPartialColumn + 1;
    static constexpr int kRatioColumn = kFirstKeyColumn + facts::kKeysPerRow;

    // Row 1 ... 4, placed at `gridRow` of `grid`, which must belong to a widget.
    KeyboardRow(int32_t row, QGridLayout& grid, int gridRow);
    KeyboardRow(const KeyboardRow&) = delete;
    KeyboardRow& operator=(const KeyboardRow&) = delete;

    int32_t row() const { return row_; }
    // The exponent field of the prime 2, 3, 5 or 7; nullptr for any other.
    QSpinBox* step(int32_t prime) const;
    const std::array<QSpinBox*, kPrimes.size()>& steps() const { return steps_; }
    QSpinBox* stepPartial() const { return stepPartial_; }
    // Key tag 0 ... 9: row1Key1 ... row1Key9, then row1KeyA.
    KeyButton* key(int32_t tag) const { return keys_[static_cast<std::size_t>(tag)]; }
    const std::array<KeyButton*, facts::kKeysPerRow>& keys() const { return keys_; }
    QLineEdit* ratioTextField() const { return ratio_; }
    QLineEdit* powersTextField() const { return powers_; }
    QLineEdit* cummTextField() const { return cumm_; }

    // Puts the row's fields and keys next in the tab order after `previous`, which must take
    // the focus somehow, in the order they stand; returns the last of them.
    QWidget* followInTabOrder(QWidget* previous) const;

  private:
    void placeIn(QGridLayout& grid, int gridRow) const;
    void makeExponents(QWidget& parent);
    void makeKeys(QWidget& parent);
    void makeReadOuts(QWidget& parent);

    int32_t row_;
    QLabel* label_ = nullptr;
    std::array<QSpinBox*, kPrimes.size()> steps_{};
    QSpinBox* stepPartial_ = nullptr;
    std::array<KeyButton*, facts::kKeysPerRow> keys_{};
    QLineEdit* ratio_ = nullptr;
    QLineEdit* powers_ = nullptr;
    QLineEdit* cumm_ = nullptr;
};
