#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "midiout/TuningWord.h"
#include "model/State.h"

// The keyboard as a MIDI Tuning Standard bulk tuning dump (.syx), for synthesizers and
// librarians that load one: all 128 notes as the .tun gives them, the 40 keys from firstNote
// at their frequencies and every other note at 12-tone equal temperament (A4 = 440 Hz). A key
// whose pitch no word can say (above 13289.66 Hz) is left out: its note stays equal-tempered,
// rather than sounding the highest word, a wrong pitch.
namespace tuning {

std::array<midiout::TuningWord, 128> noteTuningsOf(const State& state, int firstNote);
// The keys that sound but are left out of the dump, for the one line that says so.
int keysLeftOutOfDump(const State& state);
// name: up to 16 ASCII characters shown by the receiver; program: the tuning program 0 ... 127.
std::vector<uint8_t> bulkDumpOf(const State& state, int firstNote, std::string_view name,
                                int program = 0);
// Writes bulkDumpOf to path; false, with one log line, when it cannot be written.
bool writeBulkDump(const State& state, int firstNote, const std::string& path,
                   std::string_view name);

}  // namespace tuning
