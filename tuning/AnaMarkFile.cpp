/*
 * Builds the .tun text from one array that holds the cents of all 128 MIDI notes. centsOfNotes
 * fills it with equal temperament and then overwrites the notes of the mapped keys; tunText prints
 * it twice, in whole cents and with six decimals. firstNote must be 0 ... 88, so that the 40 keys
 * stay inside the array.
 */
#include <cmath>
#include <cstddef>

#include "tuning/NumberText.h"
#include "tuning/TuningFiles.h"

namespace tuning {

namespace {

constexpr int kNoteCount = 128;
constexpr int kCentsDecimals = 6;

// Cents above MIDI note 0 at 12-tone equal temperament, for every note: the mapped keys get
// theirs from their frequencies.
std::array<long double, kNoteCount> centsOfNotes(const TuningTable& table, int firstNote) {
    std::array<long double, kNoteCount> cents{};
    for (int note = 0; note < kNoteCount; ++note) {
        cents[static_cast<std::size_t>(note)] = 100.0L * note;
    }
    for (int key = 0; key < kKeyCount; ++key) {
        const std::size_t index = static_cast<std::size_t>(key);
        // Skipping leaves the equal-tempered value in place and keeps frequencies that have no
        // usable logarithm out of log2.
        if (table.keyDegree[index] == kUnmapped) {
            continue;
        }
        // A key at 22 Hz gives 1200 * (4.459432 - 3.031360), about 1713.686 cents.
        cents[static_cast<std::size_t>(firstNote + key)] =
            1200.0L * (std::log2(static_cast<long double>(table.keyFreq[index])) -
                       std::log2(static_cast<long double>(kNoteZeroFreq)));
    }
    return cents;
}

}  // namespace

std::string tunText(const TuningTable& table, int firstNote, std::string_view name) {
    const std::array<long double, kNoteCount> cents = centsOfNotes(table, firstNote);
    std::string text;
    text += "; " + std::string(name) + ".tun\n";
    text += "; MIDI notes " + integerText(firstNote) + " ... " +
            integerText(firstNote + kKeyCount - 1) +
            " play the 40 keys of a justkeys keyboard, row 1 first.\n";
    text +=
        "; Keys that do not sound and all other notes keep 12-tone equal temperament, "
        "A4 = 440 Hz.\n";
    text += "[Scale Begin]\n";
    text += "Format = \"AnaMark-TUN\"\n";
    text += "FormatVersion = 200\n";
    text += "FormatSpecs = \"http://www.mark-henning.de/eternity/tuningspecs.html\"\n\n";
    text += "[Info]\n";
    text += "Name = \"" + std::string(name) + "\"\n";
    text += "Description = \"" + table.description + "\"\n\n";
    // Older readers know only this section, in whole cents.
    text += "[Tuning]\n";
    for (int note = 0; note < kNoteCount; ++note) {
        text += "note " + integerText(note) + " = " +
                integerText(std::llround(cents[static_cast<std::size_t>(note)])) + "\n";
    }
    text += "\n[Exact Tuning]\n";
    // Must be the same base that centsOfNotes subtracts, since readers multiply it by 2^(cents /
    // 1200); another value would shift every note.
    text += "BaseFreq = " + exactFixedText(kNoteZeroFreq) + "\n";
    for (int note = 0; note < kNoteCount; ++note) {
        text +=
            "note " + integerText(note) + " = " +
            fixedText(static_cast<double>(cents[static_cast<std::size_t>(note)]), kCentsDecimals) +
            "\n";
    }
    text += "\n[Scale End]\n";
    return text;
}

}  // namespace tuning
