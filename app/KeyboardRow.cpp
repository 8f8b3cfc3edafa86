/*
 * Builds the controls of one keyboard row, with names, tips and accessible names made from the
 * row's number, and sets them in one line of a shared grid. The constructor makes every control
 * before placeIn() puts them in their columns. They are children of the grid's widget, so the row
 * keeps plain pointers and deletes nothing. It connects no signals, fills in no values and does
 * not check typed numbers; code that uses the row reaches its controls through the accessors.
 */
#include "app/KeyboardRow.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

#include "app/KeyButton.h"
#include "app/NumberText.h"
#include "app/ReadOutField.h"
#include "app/SignedSpinBox.h"

namespace {

// A number can be typed a good way past the bounds, for the row to refuse it or make it 0 and
// say so; it is taken once typed, not keystroke by keystroke.
void makeTypable(QSpinBox& field, int32_t highest) {
    field.setKeyboardTracking(false);
    // A spin box refuses or corrects text outside its own range, so with the real bounds nobody
    // would learn what was typed. The first partial gets this low minimum too.
    field.setMinimum(-facts::kTypedFieldLimit);
    // The exponents pass the same wide limit upwards; the first partial passes its real highest
    // value, so the box itself stops it there.
    field.setMaximum(highest);
}

ReadOutField* makeReadOut(QWidget* parent, const QString& name, const QString& typical) {
    auto* field = new ReadOutField(typical, parent);
    field->setObjectName(name);
    return field;
}

// row1Key1 ... row1Key9 carry the key tags 0 ... 8, and row1KeyA 9.
QString keyName(int32_t row, int32_t tag) {
    return tag < 9 ? QStringLiteral("row%1Key%2").arg(row).arg(tag + 1)
                   : QStringLiteral("row%1KeyA").arg(row);
}

}  // namespace

KeyboardRow::KeyboardRow(int32_t row, QGridLayout& grid, int gridRow) : row_(row) {
    // A layout has no parent widget until it is set on one, so the grid must be installed before a
    // row is made.
    QWidget& parent = *grid.parentWidget();
    label_ = new QLabel(QStringLiteral("Row %1").arg(row), &parent);
    label_->setObjectName(QStringLiteral("row%1Label").arg(row));
    // Before setBuddy(), since steps_[0] is null until the exponent fields exist.
    makeExponents(parent);
    label_->setBuddy(steps_[0]);  // a reader names the row's first field by it
    makeKeys(parent);
    makeReadOuts(parent);
    placeIn(grid, gridRow);
}

// A prime's place in kPrimes is its field's place in steps_: 5 is found at index 2 and gives
// steps_[2], while 4 is not found and gives nullptr.
QSpinBox* KeyboardRow::step(int32_t prime) const {
    const auto* const found = std::find(kPrimes.begin(), kPrimes.end(), prime);
    return found == kPrimes.end() ? nullptr
                                  : steps_[static_cast<std::size_t>(found - kPrimes.begin())];
}

// With four primes and ten keys the columns are: label 0, exponents 1 to 4, first partial 5, keys
// 6 to 15, read-outs 16 to 18. Another prime or key moves everything to its right, because the
// column constants are derived from the two counts.
void KeyboardRow::placeIn(QGridLayout& grid, int gridRow) const {
    grid.addWidget(label_, gridRow, kLabelColumn);
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        grid.addWidget(steps_[i], gridRow, kFirstExponentColumn + static_cast<int>(i));
    }
    grid.addWidget(stepPartial_, gridRow, kPartialColumn);
    for (std::size_t tag = 0; tag < keys_.size(); ++tag) {
        grid.addWidget(keys_[tag], gridRow, kFirstKeyColumn + static_cast<int>(tag));
    }
    grid.addWidget(ratio_, gridRow, kRatioColumn);
    // The last two read-outs have no column constants of their own; they are counted from the
    // ratio's column.
    grid.addWidget(powers_, gridRow, kRatioColumn + 1);
    grid.addWidget(cumm_, gridRow, kRatioColumn + 2);
}

void KeyboardRow::makeExponents(QWidget& parent) {
    // These are the real bounds, shown in the tip only; the field's range is set wider below.
    const QString exponentBounds =
        QStringLiteral("%1 … %2").arg(numberText::signedText(facts::kExponent.lowest),
                                      numberText::signedText(facts::kExponent.highest));
    for (std::size_t i = 0; i < kPrimes.size(); ++i) {
        const int32_t prime = kPrimes[i];
        auto* field = new SignedSpinBox(&parent);
        field->setObjectName(QStringLiteral("row%1Step%2").arg(row_).arg(prime));
        field->setMinimumSize(46, 0);
        makeTypable(*field, facts::kTypedFieldLimit);
        // The tag is the prime itself, not its index in steps_.
        field->setProperty("tag", prime);
        field->setToolTip(QStringLiteral("Row %1: exponent of the prime %2 (%3; beyond becomes 0)")
                              .arg(row_)
                              .arg(prime)
                              .arg(exponentBounds));
        field->setAccessibleName(QStringLiteral("Row %1 exponent of %2").arg(row_).arg(prime));
        steps_[i] = field;
    }
    stepPartial_ = new SignedSpinBox(&parent);
    stepPartial_->setObjectName(QStringLiteral("row%1StepPartial").arg(row_));
    stepPartial_->setMinimumSize(52, 0);
    // Unlike the exponents, this field cannot go above its real bound.
    makeTypable(*stepPartial_, facts::kFirstPartial.highest);
    stepPartial_->setToolTip(QStringLiteral("Row %1: partial number of the first key (%2 or more)")
                                 .arg(row_)
                                 .arg(numberText::signedText(facts::kFirstPartial.lowest)));
    stepPartial_->setAccessibleName(QStringLiteral("Row %1 first partial").arg(row_));
}

void KeyboardRow::makeKeys(QWidget& parent) {
    for (int32_t tag = 0; tag < facts::kKeysPerRow; ++tag) {
        auto* key = new KeyButton(&parent);
        key->setObjectName(keyName(row_, tag));
        // In a dialog, Enter can press an auto-default button; with this off, no key is picked for
        // that.
        key->setAutoDefault(false);
        // The tag counts from 0, the tip and the accessible name from 1: tag 9 reads as key 10,
        // though its object name ends in KeyA.
        key->setProperty("tag", tag);
        // The keys share what room the window has, across and down.
        key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        key->setToolTip(
            QStringLiteral("Row %1, key %2: plays the partial shown on it").arg(row_).arg(tag + 1));
        key->setAccessibleName(QStringLiteral("Row %1 key %2").arg(row_).arg(tag + 1));
        keys_[static_cast<std::size_t>(tag)] = key;
    }
}

// The last argument of each call is a sample of what the field shows, handed to ReadOutField as
// its typical text; it is not set as a value here.
void KeyboardRow::makeReadOuts(QWidget& parent) {
    ratio_ = makeReadOut(&parent, QStringLiteral("row%1RatioTextField").arg(row_),
                         QStringLiteral("81 / 64"));
    ratio_->setToolTip(QStringLiteral("Row %1: ratio as a fraction").arg(row_));
    ratio_->setAccessibleName(QStringLiteral("Row %1 ratio").arg(row_));
    powers_ = makeReadOut(&parent, QStringLiteral("row%1PowersTextField").arg(row_),
                          QStringLiteral("2^-1 3^1 5^0 7^0"));
    powers_->setToolTip(QStringLiteral("Row %1: exponents of 2, 3, 5 and 7").arg(row_));
    powers_->setAccessibleName(QStringLiteral("Row %1 prime powers").arg(row_));
    cumm_ = makeReadOut(&parent, QStringLiteral("row%1CummTextField").arg(row_),
                        QStringLiteral("1.000000"));
    cumm_->setToolTip(
        QStringLiteral("Row %1: quotient, or in cascade mode the ratio times every row above")
            .arg(row_));
    cumm_->setAccessibleName(QStringLiteral("Row %1 quotient or cascaded ratio").arg(row_));
}

// Each call links one pair and moves `last` on, so the controls form a single chain from
// `previous` to cumm_. Passing the returned widget as the next row's `previous` joins the rows.
QWidget* KeyboardRow::followInTabOrder(QWidget* previous) const {
    QWidget* last = previous;
    // Captures `last` by reference; with a copy, every control would be linked to `previous`
    // instead of to the one before it.
    const auto follow = [&last](QWidget* next) {
        QWidget::setTabOrder(last, next);
        last = next;
    };
    for (QSpinBox* field : steps_) {
        follow(field);
    }
    follow(stepPartial_);
    for (KeyButton* key : keys_) {
        follow(key);
    }
    // The read-outs are stops in this order, whereas the areas of KeyboardNavigation leave them
    // out.
    for (QLineEdit* field : {ratio_, powers_, cumm_}) {
        follow(field);
    }
    return last;
}
