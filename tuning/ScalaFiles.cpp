/*
 * Turns a TuningTable into the text of a Scala scale and a keyboard mapping. sclText writes the
 * degrees above 1/1, while kbmText writes which degree each of the 40 notes plays and the
 * frequency that anchors them. The two texts only work as a pair: the mapping's numbers count the
 * lines of the scale. tuningFilesOf builds one table and hands it to both, and to tunText, so that
 * the three files agree.
 */
#include <charconv>
#include <cmath>
#include <cstddef>

#include "tuning/NumberText.h"
#include "tuning/TuningFiles.h"

namespace tuning {

namespace {

constexpr int kCentsDecimals = 6;

void appendLine(std::string& text, std::string_view line) {
    text.append(line);
    text.push_back('\n');
}

// Keys a hair apart (partials near 2^31 differ by 8e-7 cents) would share a text at six
// decimals; more decimals keep the degrees ascending as written.
constexpr int kMostCentsDecimals = 12;

// below: the degree under this one as written; written: this one as written.
std::string centsText(double cents, double below, double& written) {
    // Each pass adds a decimal until the text, read back, exceeds below. With below at 701.955001,
    // cents of 701.9550014 give 701.955001 at six decimals, which is not higher, then 701.9550014
    // at seven, which is. If twelve decimals still do not separate them, the twelve-decimal text
    // is returned.
    std::string text;
    for (int decimals = kCentsDecimals; decimals <= kMostCentsDecimals; ++decimals) {
        text = fixedText(cents, decimals);
        std::from_chars(text.data(), text.data() + text.size(), written);
        if (written > below) {
            break;
        }
    }
    return text;
}

}  // namespace

std::string sclText(const TuningTable& table, std::string_view name) {
    std::string text;
    appendLine(text, "! " + std::string(name) + ".scl");
    appendLine(text, "!");
    appendLine(text, "! The mapped keys of a justkeys keyboard, by pitch, above its lowest (1/1).");
    appendLine(text, "! Use it with " + std::string(name) + ".kbm, which maps the MIDI notes.");
    appendLine(text, table.description);
    // The count leaves out 1/1, which a Scala scale implies, so a table with no degrees or a
    // single pitch writes 0.
    appendLine(text, " " + integerText(static_cast<int64_t>(table.degrees.size())));
    appendLine(text, "!");
    // Starts at 1/1, so the first degree must also read as more than zero cents.
    double below = 0.0;
    for (const Interval& degree : table.degrees) {
        if (degree.exact) {
            appendLine(text, " " + integerText(degree.numer) + "/" + integerText(degree.denom));
            below = static_cast<double>(degree.cents);
        } else {
            double written = 0.0;
            appendLine(text, " " + centsText(static_cast<double>(degree.cents), below, written));
            // Keeps the rounded value, not degree.cents, since the next degree has to be above
            // what a reader of the file sees.
            below = written;
        }
    }
    return text;
}

std::string kbmText(const TuningTable& table, int firstNote, std::string_view name) {
    const bool anyMapped = table.referenceKey != kUnmapped;
    // With firstNote 48 and the lowest pitch on key 10, the reference is note 58. With no key
    // mapped it falls back to firstNote at its equal-tempered frequency.
    const int referenceNote = firstNote + (anyMapped ? table.referenceKey : 0);
    const double referenceFreq = anyMapped
                                     ? table.keyFreq[static_cast<std::size_t>(table.referenceKey)]
                                     : kNoteZeroFreq * std::exp2(referenceNote / 12.0);
    std::string text;
    // A .kbm is read by position once the lines starting with ! are skipped, so the order of the
    // values below must not change.
    appendLine(text, "! " + std::string(name) + ".kbm");
    appendLine(text, "!");
    appendLine(text, "! MIDI notes " + integerText(firstNote) + " ... " +
                         integerText(firstNote + kKeyCount - 1) +
                         " play the 40 keys of a justkeys keyboard, row 1 first;");
    appendLine(text,
               "! x marks a key that does not sound. Use it with " + std::string(name) + ".scl.");
    appendLine(text, "! Size of map:");
    appendLine(text, integerText(kKeyCount));
    appendLine(text, "! First MIDI note to retune:");
    appendLine(text, integerText(firstNote));
    appendLine(text, "! Last MIDI note to retune:");
    appendLine(text, integerText(firstNote + kKeyCount - 1));
    appendLine(text, "! Middle note, where the first entry of the mapping is:");
    // The middle note equals the first note so that mapping entry 0 belongs to key 0.
    appendLine(text, integerText(firstNote));
    appendLine(text, "! Reference note, the lowest key:");
    appendLine(text, integerText(referenceNote));
    appendLine(text, "! Frequency of the reference note:");
    appendLine(text, exactFixedText(referenceFreq));
    appendLine(text, "! Scale degree of the formal octave:");
    appendLine(text, integerText(static_cast<int64_t>(table.degrees.size())));
    appendLine(text, "! Mapping:");
    // Entries follow key order, not pitch order; keys of the same pitch repeat a degree.
    for (const int degree : table.keyDegree) {
        appendLine(text, degree == kUnmapped ? std::string("x") : integerText(degree));
    }
    return text;
}

TuningFiles tuningFilesOf(const State& state, int firstNote, std::string_view name) {
    const TuningTable table = tuningTableOf(state);
    return {sclText(table, name), kbmText(table, firstNote, name), tunText(table, firstNote, name)};
}

}  // namespace tuning
