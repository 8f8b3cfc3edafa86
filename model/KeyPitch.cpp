#include "model/KeyPitch.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";
constexpr std::array<std::string_view, 12> kNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                         "F#", "G",  "G#", "A",  "A#", "B"};

int64_t floorDiv(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    return (value % divisor < 0) ? quotient - 1 : quotient;
}

void appendInteger(std::string& text, int64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    text.append(buffer.data(), result.ptr);
}

void appendFrequency(std::string& text, double freq) {
    // The largest double has 309 digits before the point.
    std::array<char, 330> buffer{};
    const double shown = (freq == 0.0) ? 0.0 : freq;  // no "-0.000"
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), shown,
                                      std::chars_format::fixed, 3);
    text.append(buffer.data(), result.ptr);
    text.append(" Hz");
}

// Nearest note and deviation, both taken from the deviation from A4 rounded to a tenth of a
// cent, so that the name and the printed deviation always agree. freq is finite and positive;
// log2(freq / 440) would underflow to -inf for the smallest doubles.
void appendNote(std::string& text, double freq) {
    const int64_t tenthsFromA4 = std::llround(12000.0 * (std::log2(freq) - std::log2(440.0)));
    const int64_t semitonesFromA4 = floorDiv(tenthsFromA4 + 500, 1000);
    const int64_t deviation = tenthsFromA4 - 1000 * semitonesFromA4;
    text.append(noteName(69 + semitonesFromA4));
    text.append(deviation < 0 ? " -" : " +");
    const int64_t magnitude = deviation < 0 ? -deviation : deviation;
    appendInteger(text, magnitude / 10);
    text.push_back('.');
    appendInteger(text, magnitude % 10);
    text.append(" \u00A2");
}

}  // namespace

std::string noteName(int64_t midiNote) {
    std::string text(kNoteNames[static_cast<std::size_t>(midiNote - 12 * floorDiv(midiNote, 12))]);
    appendInteger(text, floorDiv(midiNote, 12) - 1);
    return text;
}

bool keySounds(double freq) {
    // -inf would pass the cutoff, and sin(-inf) puts a NaN into the ring.
    return freq <= kCutoffFreq && std::isfinite(freq);
}

std::string keyPitchText(double freq, int64_t partial) {
    std::string text;
    if (std::isnan(freq)) {
        text.append("not a number");
        text.append(kSeparator);
        text.append("partial ");
        appendInteger(text, partial);
        text.append(": will not sound");
        return text;
    }
    appendFrequency(text, freq);
    text.append(kSeparator);
    text.append("partial ");
    appendInteger(text, partial);
    text.append(kSeparator);
    if (std::isinf(freq) && freq < 0.0) {
        text.append("infinite frequency: will not sound");
    } else if (!keySounds(freq)) {
        text.append("above the 15000 Hz cutoff: will not sound");
    } else if (freq == 0.0) {
        text.append("zero frequency, no note name");
    } else if (freq < 0.0) {
        text.append("negative frequency, no note name");
    } else {
        appendNote(text, freq);
    }
    return text;
}
