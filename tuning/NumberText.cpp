/*
 * Formats numbers with std::to_chars, which ignores the locale, so the decimal sign is always a
 * point. Each function fills a local buffer and returns the characters up to result.ptr, relying
 * on the buffer being large enough.
 */
#include "tuning/NumberText.h"

#include <array>
#include <charconv>

namespace tuning {

namespace {

// The largest double has 309 digits before the point; its smallest 1074 after it.
using Buffer = std::array<char, 1100>;

}  // namespace

// Sign, 309 digits and point leave room for 789 decimals.
std::string fixedText(double value, int decimals) {
    Buffer buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

// Without a precision, to_chars writes the fewest digits that read back as the same double, here
// never with an exponent.
std::string exactFixedText(double value) {
    Buffer buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

std::string shortestText(double value) {
    Buffer buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string integerText(int64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace tuning
