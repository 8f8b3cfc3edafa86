/*
 * Parses the three texts line by line and computes from them the frequency a MIDI note would
 * sound, sharing no code with the writers. readScl and readKbm both start from dataLines, and
 * their results go together into scalaNotePitch, which turns the distance in cents between a note
 * and the reference note into a frequency. readTunFrequencies needs neither. Bad content is
 * recorded as a test failure without an exception, so callers still get a result back.
 */
#include "tests/tuning/TuningFileReader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>

namespace tuningtest {

namespace {

// The set includes \r because getline removes only the \n, so lines ending in CRLF read the same.
std::string trimmed(const std::string& line) {
    const auto begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return std::string();
    }
    const auto end = line.find_last_not_of(" \t\r");
    return line.substr(begin, end - begin + 1);
}

// The lines that are not comments, in order.
std::vector<std::string> dataLines(const std::string& text, char comment) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Only a mark in the first column makes a comment. Empty lines are kept, since the readers
        // go by position: an empty description must still be lines[0].
        if (!line.empty() && line[0] == comment) {
            continue;
        }
        lines.push_back(line);
    }
    return lines;
}

// The whole text must be a number, so callers trim it first: from_chars does not skip leading
// spaces. After a recorded failure the value is still returned, 0 for "abc" and 12 for "12x".
template <typename Number>
Number parse(const std::string& text) {
    Number value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(result.ec == std::errc() && result.ptr == text.data() + text.size())
        << "not a number: '" << text << "'";
    return value;
}

// Rounds down where C++ division rounds toward zero, so that what is left over lies in 0 ... b - 1
// for a positive b. Offset -1 in a map of 40 gives repeat -1 and entry 39.
long floorDiv(long a, long b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

Scale readScl(const std::string& text) {
    const std::vector<std::string> lines = dataLines(text, '!');
    Scale scale;
    if (lines.size() < 2) {
        ADD_FAILURE() << "no description or count";
        return scale;
    }
    scale.description = lines[0];
    const int count = parse<int>(trimmed(lines[1]));
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(count) + 2) << "count and pitch lines";
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::string value = trimmed(lines[i]);
        // Only the first word is the pitch; whatever follows it on the line is ignored.
        value = value.substr(0, value.find_first_of(" \t"));
        // A point marks a value in cents. Anything else is a ratio, and a bare integer is over 1:
        // "2" is 2/1, 1200 cents.
        if (value.find('.') != std::string::npos) {
            scale.cents.push_back(parse<double>(value));
            scale.exact.push_back(false);
            continue;
        }
        const auto slash = value.find('/');
        const long long numer = parse<long long>(value.substr(0, slash));
        const long long denom =
            slash == std::string::npos ? 1 : parse<long long>(value.substr(slash + 1));
        EXPECT_GT(numer, 0);
        EXPECT_GT(denom, 0);
        EXPECT_LE(numer, 2147483647);
        EXPECT_LE(denom, 2147483647);
        scale.cents.push_back(
            1200.0L * std::log2(static_cast<long double>(numer) / static_cast<long double>(denom)));
        scale.exact.push_back(true);
    }
    return scale;
}

Mapping readKbm(const std::string& text) {
    std::vector<std::string> lines = dataLines(text, '!');
    Mapping mapping;
    if (lines.size() < 7) {
        ADD_FAILURE() << "kbm header too short";
        return mapping;
    }
    mapping.size = parse<int>(trimmed(lines[0]));
    mapping.first = parse<int>(trimmed(lines[1]));
    mapping.last = parse<int>(trimmed(lines[2]));
    mapping.middle = parse<int>(trimmed(lines[3]));
    mapping.referenceNote = parse<int>(trimmed(lines[4]));
    mapping.referenceFreq = parse<double>(trimmed(lines[5]));
    mapping.octaveDegree = parse<int>(trimmed(lines[6]));
    for (std::size_t i = 7; i < lines.size(); ++i) {
        const std::string entry = trimmed(lines[i]);
        // -1 can stand for x because degrees in a map count up from 0, the 1/1.
        mapping.degrees.push_back(entry == "x" ? -1 : parse<int>(entry));
    }
    EXPECT_EQ(mapping.degrees.size(), static_cast<std::size_t>(mapping.size));
    return mapping;
}

// Scala's rule: the note's offset from the middle note picks a mapping entry and a number of
// repeats of the map; each repeat adds the formal octave's degree.
static std::optional<long double> degreeCents(const Scale& scale, const Mapping& mapping,
                                              int note) {
    const long n = static_cast<long>(scale.cents.size());
    const long offset = note - mapping.middle;
    const long repeat = floorDiv(offset, mapping.size);
    const int entry = mapping.degrees[static_cast<std::size_t>(offset - repeat * mapping.size)];
    if (entry < 0) {
        return std::nullopt;
    }
    // An octave degree of 0 stands for the scale's last degree.
    const long octaveDegree = mapping.octaveDegree == 0 ? n : mapping.octaveDegree;
    const long degree = entry + repeat * octaveDegree;
    if (n == 0) {
        return 0.0L;
    }
    // Degrees past the end go on in the next period, whose size is the last degree. With 39
    // degrees, degree 41 is period 1 and within 2: cents.back() + cents[1]. Degree 0 is not in the
    // list, hence the - 1.
    const long period = floorDiv(degree, n);
    const long within = degree - period * n;
    const long double periodCents = scale.cents.back();
    return period * periodCents +
           (within == 0 ? 0.0L : scale.cents[static_cast<std::size_t>(within - 1)]);
}

NotePitch scalaNotePitch(const Scale& scale, const Mapping& mapping, int note) {
    // The range is tested before the map, so a note outside it is NotRetuned even where the
    // repeating map would give it a degree.
    if (note < mapping.first || note > mapping.last) {
        return {};
    }
    const std::optional<long double> cents = degreeCents(scale, mapping, note);
    const std::optional<long double> reference = degreeCents(scale, mapping, mapping.referenceNote);
    if (!cents) {
        return {NoteKind::Unmapped, 0.0L};
    }
    EXPECT_TRUE(reference) << "the reference note is unmapped";
    return {NoteKind::Tuned, static_cast<long double>(mapping.referenceFreq) *
                                 std::exp2((*cents - reference.value_or(0.0L)) / 1200.0L)};
}

std::vector<long double> readTunFrequencies(const std::string& text) {
    std::vector<long double> freqs(128, 0.0L);
    std::vector<bool> seen(128, false);
    std::istringstream in(text);
    std::string line;
    bool exact = false;
    // MIDI note 0 at A4 = 440 Hz, used when the section has no BaseFreq line.
    long double base = 8.1757989156437073336L;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            // [Tuning] also has "note N" lines, in whole cents; they must not count as seen or
            // overwrite the exact ones.
            exact = line == "[Exact Tuning]";
            continue;
        }
        if (!exact) {
            continue;
        }
        const auto equals = line.find('=');
        const std::string name = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (name == "BaseFreq") {
            base = parse<double>(value);
        } else if (name.rfind("note ", 0) == 0) {
            const int note = parse<int>(name.substr(5));
            // The base is applied as each line is read, so BaseFreq has to come before the notes.
            freqs[static_cast<std::size_t>(note)] =
                base * std::exp2(parse<double>(value) / 1200.0L);
            seen[static_cast<std::size_t>(note)] = true;
        }
    }
    for (int note = 0; note < 128; ++note) {
        EXPECT_TRUE(seen[static_cast<std::size_t>(note)]) << "note " << note << " missing";
    }
    return freqs;
}

}  // namespace tuningtest
