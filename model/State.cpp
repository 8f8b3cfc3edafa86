/*
 * Holds the tuning of four rows and turns it into key frequencies and read-out text.
 * setPrimePowerInRow() writes an exponent into a row's simple ratio, and cascadeFromRow() then
 * carries it into the composite ratios of that row and the higher-numbered ones. A key multiplies
 * the base frequency by the ratio the cascade flag selects and by its partial. The composites are
 * updated whatever the flag says, so switching it needs no recomputation. Code that edits a simple
 * ratio through the row accessors has to call cascadeFromRow() itself, or the derived values stay
 * stale.
 */
#include "model/State.h"

#include <new>

#include "platform/Log.h"

namespace {}  // namespace

// No cascade is needed here: each minted ratio starts as 1 / 1, so the composites already agree,
// and with first partial 1 the key with tag 4 sounds 5 times the base frequency.
std::unique_ptr<State> State::mint() {
    std::unique_ptr<State> state(new (std::nothrow) State());
    if (!state || !state->makeParts(nullptr)) {
        return nullptr;
    }
    state->cascade_ = false;
    state->baseFreq_ = facts::kBaseFreq.defaultValue;
    return state;
}

std::unique_ptr<State> State::copy() const {
    std::unique_ptr<State> state(new (std::nothrow) State());
    if (!state || !state->makeParts(this)) {
        return nullptr;
    }
    state->baseFreq_ = baseFreq_;
    state->cascade_ = cascade_;
    return state;
}

// Members would go in reverse order; a state releases its stack first, then rows 1 to 4.
State::~State() {
    baseStack_.reset();
    row1_.reset();
    row2_.reset();
    row3_.reset();
    row4_.reset();
}

// Makes the stack, then rows 1 to 4, fresh or copied from source; on a failure the parts made
// so far are released, newest first, and the caller then releases the state itself.
bool State::makeParts(const State* source) {
    baseStack_ = source ? source->baseStack_->copy() : Stack::mint();
    if (!baseStack_) {
        return false;
    }
    for (int32_t row = 1; row <= 4; ++row) {
        // A reference to the member itself, so that the assignment fills the state's own row and a
        // later failure can release it.
        std::unique_ptr<Row>& part = row == 1 ? row1_ : row == 2 ? row2_ : row == 3 ? row3_ : row4_;
        part = source ? source->rowAt(row)->copy() : Row::mint();
        if (!part) {
            releasePartsNewestFirst();
            return false;
        }
    }
    return true;
}

void State::releasePartsNewestFirst() {
    row4_.reset();
    row3_.reset();
    row2_.reset();
    row1_.reset();
    baseStack_.reset();
}

// The const overload holds the only switch over row numbers; casting const away is sound because
// this overload runs on a non-const state.
Row* State::rowAt(int32_t row) {
    return const_cast<Row*>(static_cast<const State*>(this)->rowAt(row));
}

const Row* State::rowAt(int32_t row) const {
    switch (row) {
        case 1:
            return row1_.get();
        case 2:
            return row2_.get();
        case 3:
            return row3_.get();
        case 4:
            return row4_.get();
        default:
            return nullptr;
    }
}

// The ratio a key and the quotient read-out use: composite in cascade mode, else simple.
const Ratio* State::readRatio(int32_t row) const {
    const Row* part = rowAt(row);
    if (!part) {
        return nullptr;
    }
    return cascade_ ? &part->comp() : &part->simp();
}

int32_t State::depth() const {
    return baseStack_->depth();
}

double State::topOfStack() const {
    return baseStack_->topValue();
}

bool State::push() {
    return baseStack_->push(baseFreq_);
}

// A popped 0.0 cannot be told from an empty stack's answer, so it never becomes the base.
bool State::pop() {
    const double value = baseStack_->pop();
    // A stored 0.0 has already left the stack here: the base stays as it was, but the depth is one
    // less.
    if (value == 0.0) {
        return false;
    }
    baseFreq_ = value;
    return true;
}

double State::invert() {
    return baseStack_->invert();
}

int32_t State::firstPartialInRow(int32_t row) const {
    const Row* part = rowAt(row);
    return part ? part->firstPartial() : 0;
}

bool State::setFirstPartialInRow(int32_t row, int32_t value) {
    // Partials count from 1. Refusing less keeps first partial + tag positive for tags 0 ... 9, so
    // the partial never silences a key or turns its frequency negative.
    if (value < 1) {
        return false;
    }
    if (Row* part = rowAt(row)) {
        part->setFirstPartial(value);
    }
    return true;
}

int32_t State::primePowerInRow(int32_t row, int32_t tag) const {
    if (tag != 2 && tag != 3 && tag != 5 && tag != 7) {
        platform::logLine("State primePowerInRow:atTag: encountered improper tag value.");
        return 0;
    }
    const Row* part = rowAt(row);
    if (!part) {
        return 0;
    }
    const Ratio& simp = part->simp();
    return tag == 2 ? simp.x2() : tag == 3 ? simp.x3() : tag == 5 ? simp.x5() : simp.x7();
}

void State::setPrimePowerInRow(int32_t row, int32_t tag, int32_t value) {
    Row* part = rowAt(row);
    if (!part) {
        return;
    }
    Ratio& simp = part->simp();
    switch (tag) {
        case 2:
            simp.setx2(value);
            break;
        case 3:
            simp.setx3(value);
            break;
        case 5:
            simp.setx5(value);
            break;
        case 7:
            simp.setx7(value);
            break;
        default:
            break;
    }
    cascadeFromRow(row);
}

// Row k's composite is its own simple ratio times the composite of row k - 1, so the rows are done
// in rising order and those before the start are unaffected. With simple ratios 3 / 2 and 5 / 4 in
// rows 1 and 2, the composites are 3 / 2 and 15 / 8. Only the starting row's simple fraction is
// recomputed, so after direct edits to several rows this must run for each of them.
void State::cascadeFromRow(int32_t row) {
    Row* start = rowAt(row);
    if (!start) {
        return;
    }
    // Comes before the loop because row 1's composite is a plain copy, derived fields included,
    // and would otherwise take over the old fraction.
    start->simp().compute();
    for (int32_t k = row; k <= 4; ++k) {
        Row& current = *rowAt(k);
        if (k == 1) {
            current.simp().copyTo(current.comp());
        } else {
            Ratio::multiply(current.simp(), rowAt(k - 1)->comp(), current.comp());
        }
    }
}

// firstPartial_ + tag is summed in 64 bits, so no pair of 32-bit values can overflow.
double State::keyFreqInRow(int32_t row, int32_t tag) const {
    const Ratio* ratio = readRatio(row);
    if (!ratio) {
        platform::logLine("State keyFreqInRow: encountered an improper row number.");
        return baseFreq_;
    }
    const int64_t partial = int64_t{rowAt(row)->firstPartial()} + int64_t{tag};
    // With base 100 Hz, ratio 3 / 2, first partial 4 and tag 2 this is 100 * 1.5 * 6 = 900 Hz.
    return (baseFreq_ * ratio->quotient()) * static_cast<double>(partial);
}

std::string State::quotientInRow(int32_t row) const {
    const Ratio* ratio = readRatio(row);
    if (!ratio) {
        platform::logLine("State quotientInRow: encountered an improper row number.");
        return "ERROR";
    }
    return platform::formatText("%f", ratio->quotient());
}

std::string State::simpRatioInRow(int32_t row) const {
    const Row* part = rowAt(row);
    if (!part) {
        platform::logLine("State simpRatioInRow: encountered an improper row numer.");
        return "ERROR";
    }
    // A side too large for 32 bits shows as 0: the exponent 31 on prime 2 alone reads "0 / 1",
    // while the quotient is still 2147483648.
    return platform::formatText("%d / %d", part->simp().numer(), part->simp().denom());
}

std::string State::compRatioInRow(int32_t row) const {
    const Row* part = rowAt(row);
    if (!part) {
        platform::logLine("State compRatioInRow: encountered an improper row numer.");
        return "ERROR";
    }
    return platform::formatText("%d / %d", part->comp().numer(), part->comp().denom());
}

std::string State::primePowersInRow(int32_t row) const {
    const Row* part = rowAt(row);
    if (!part) {
        platform::logLine("State primePowersInRow: encountered an improper row numer.");
        return "ERROR";
    }
    const Ratio& simp = part->simp();
    return platform::formatText("2^%d 3^%d 5^%d 7^%d", simp.x2(), simp.x3(), simp.x5(), simp.x7());
}
