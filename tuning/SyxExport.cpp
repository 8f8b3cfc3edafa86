/*
 * Builds a bulk tuning dump from the keyboard's state. noteTuningsOf fills 128 words, bulkDumpOf
 * wraps them into a message and writeBulkDump puts that into a file. keysLeftOutOfDump counts
 * separately the sounding keys that no word can express.
 */
#include "tuning/SyxExport.h"

#include <algorithm>

#include "midiout/MidiMessages.h"
#include "midiout/SyxFile.h"
#include "tuning/TuningFiles.h"
#include "tuning/TuningTable.h"

namespace tuning {

std::array<midiout::TuningWord, 128> noteTuningsOf(const State& state, int firstNote) {
    std::array<midiout::TuningWord, 128> notes{};
    for (std::size_t note = 0; note < notes.size(); ++note) {
        // Every note gets its default first, so keys skipped below keep it.
        notes[note] = {static_cast<uint8_t>(note), 0, 0};  // equal temperament exactly
    }
    // first is an array offset below, with up to 39 added, hence the clamp.
    const int first = std::clamp(firstNote, 0, kHighestFirstNote);
    const TuningTable table = tuningTableOf(state);
    for (int key = 0; key < kKeyCount; ++key) {
        const double freq = table.keyFreq[static_cast<std::size_t>(key)];
        if (keyIsMapped(freq) && midiout::mtsCanSay(freq)) {
            notes[static_cast<std::size_t>(first + key)] = midiout::tuningWordFor(freq);
        }
    }
    return notes;
}

int keysLeftOutOfDump(const State& state) {
    const TuningTable table = tuningTableOf(state);
    return static_cast<int>(
        std::count_if(table.keyFreq.begin(), table.keyFreq.end(),
                      [](double freq) { return keyIsMapped(freq) && !midiout::mtsCanSay(freq); }));
}

std::vector<uint8_t> bulkDumpOf(const State& state, int firstNote, std::string_view name,
                                int program) {
    const auto notes = noteTuningsOf(state, firstNote);
    return midiout::bulkTuningDump(midiout::kAllDevices, program, name, notes);
}

bool writeBulkDump(const State& state, int firstNote, const std::string& path,
                   std::string_view name) {
    // Leaves program at its default, 0.
    return midiout::writeSyxFile(path, bulkDumpOf(state, firstNote, name));
}

}  // namespace tuning
