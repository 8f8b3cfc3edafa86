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

std::string pitchText(const Interval& interval) {
    if (interval.exact) {
        return integerText(interval.numer) + "/" + integerText(interval.denom);
    }
    return fixedText(static_cast<double>(interval.cents), kCentsDecimals);
}

}  // namespace

std::string sclText(const TuningTable& table, std::string_view name) {
    std::string text;
    appendLine(text, "! " + std::string(name) + ".scl");
    appendLine(text, "!");
    appendLine(text, "! The mapped keys of a justkeys keyboard, by pitch, above its lowest (1/1).");
    appendLine(text, "! Use it with " + std::string(name) + ".kbm, which maps the MIDI notes.");
    appendLine(text, table.description);
    appendLine(text, " " + integerText(static_cast<int64_t>(table.degrees.size())));
    appendLine(text, "!");
    for (const Interval& degree : table.degrees) {
        appendLine(text, " " + pitchText(degree));
    }
    return text;
}

std::string kbmText(const TuningTable& table, int firstNote, std::string_view name) {
    const bool anyMapped = table.referenceKey != kUnmapped;
    const int referenceNote = firstNote + (anyMapped ? table.referenceKey : 0);
    const double referenceFreq = anyMapped
                                     ? table.keyFreq[static_cast<std::size_t>(table.referenceKey)]
                                     : kNoteZeroFreq * std::exp2(referenceNote / 12.0);
    std::string text;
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
    appendLine(text, integerText(firstNote));
    appendLine(text, "! Reference note, the lowest key:");
    appendLine(text, integerText(referenceNote));
    appendLine(text, "! Frequency of the reference note:");
    appendLine(text, exactFixedText(referenceFreq));
    appendLine(text, "! Scale degree of the formal octave:");
    appendLine(text, integerText(static_cast<int64_t>(table.degrees.size())));
    appendLine(text, "! Mapping:");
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
