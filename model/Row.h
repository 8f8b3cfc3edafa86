#pragma once

#include <cstdint>
#include <memory>

#include "model/Ratio.h"

// One keyboard row: its simple ratio, its composite ratio and the partial of its first key.
// The row owns both ratios for its whole life and hands them out for use in place.
class Row {
  public:
    static std::unique_ptr<Row> mint();
    std::unique_ptr<Row> copy() const;
    ~Row();

    Ratio& simp() { return *simp_; }
    const Ratio& simp() const { return *simp_; }
    Ratio& comp() { return *comp_; }
    const Ratio& comp() const { return *comp_; }

    int32_t firstPartial() const { return firstPartial_; }
    void setFirstPartial(int32_t value) { firstPartial_ = value; }

  private:
    Row() = default;

    std::unique_ptr<Ratio> simp_;
    std::unique_ptr<Ratio> comp_;
    int32_t firstPartial_ = 1;
};
