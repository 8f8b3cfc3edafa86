/*
 * Builds, duplicates and releases a row as a unit: callers get a row with both of its ratios or
 * null, so simp() and comp() may dereference without a test.
 */
#include "model/Row.h"

#include <new>

#include "platform/Log.h"

std::unique_ptr<Row> Row::mint() {
    std::unique_ptr<Row> row(new (std::nothrow) Row());
    if (!row) {
        platform::logLine("In Row + mint, allocation failed.");
        return nullptr;
    }
    row->simp_ = Ratio::mint();
    // The second ratio is tried only after the first succeeded; one test below then covers both
    // failures, since an untried comp_ is still null.
    if (row->simp_) {
        row->comp_ = Ratio::mint();
    }
    if (!row->simp_ || !row->comp_) {
        row.reset();
        platform::logLine("In Row + mint, Ratio mint failed.");
        return nullptr;
    }
    row->firstPartial_ = 1;
    return row;
}

std::unique_ptr<Row> Row::copy() const {
    std::unique_ptr<Row> row(new (std::nothrow) Row());
    if (!row) {
        platform::logLine("In Row - copy, allocation failed.");
        return nullptr;
    }
    row->simp_ = simp_->copy();
    if (row->simp_) {
        row->comp_ = comp_->copy();
    }
    if (!row->simp_ || !row->comp_) {
        row.reset();
        platform::logLine("In Row - copy, Ratio copy failed.");
        return nullptr;
    }
    row->firstPartial_ = firstPartial_;
    return row;
}

// Members would go in reverse order; a row releases its simple ratio first.
Row::~Row() {
    simp_.reset();
    comp_.reset();
}
