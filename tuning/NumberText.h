#pragma once

#include <cstdint>
#include <string>

// Numbers as tuning files want them: a period before the decimals, whatever the C locale.
namespace tuning {

std::string fixedText(double value, int decimals);
// The shortest fixed-point text that reads back to the same double (no exponent notation).
std::string exactFixedText(double value);
// The shortest text that reads back to the same double, exponent notation allowed.
std::string shortestText(double value);
std::string integerText(int64_t value);

}  // namespace tuning
