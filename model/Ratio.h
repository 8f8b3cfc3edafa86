#pragma once

#include <cstdint>
#include <memory>

// A frequency ratio 2^x2 * 3^x3 * 5^x5 * 7^x7, with its fraction numer / denom and their
// quotient. The derived fields follow the exponents only when compute() runs.
class Ratio {
  public:
    static std::unique_ptr<Ratio> mint();
    std::unique_ptr<Ratio> copy() const;
    void copyTo(Ratio& target) const;

    int32_t x2() const { return x2_; }
    int32_t x3() const { return x3_; }
    int32_t x5() const { return x5_; }
    int32_t x7() const { return x7_; }
    int32_t numer() const { return numer_; }
    int32_t denom() const { return denom_; }
    double quotient() const { return quotient_; }

    void setx2(int32_t value) { x2_ = value; }
    void setx3(int32_t value) { x3_ = value; }
    void setx5(int32_t value) { x5_ = value; }
    void setx7(int32_t value) { x7_ = value; }

    void compute();
    static void multiply(const Ratio& a, const Ratio& b, Ratio& result);

  private:
    Ratio() = default;

    int32_t x2_ = 0;
    int32_t x3_ = 0;
    int32_t x5_ = 0;
    int32_t x7_ = 0;
    int32_t numer_ = 1;
    int32_t denom_ = 1;
    double quotient_ = 1.0;
};
