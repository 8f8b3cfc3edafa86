#pragma once

#include <string>
#include <string_view>

#include "model/State.h"
#include "tuning/TuningTable.h"

// The keyboard as tuning files for other programs: a Scala scale (.scl) and keyboard mapping
// (.kbm), and an AnaMark tuning (.tun). MIDI notes firstNote ... firstNote + 39 play the 40
// keys, row 1's ten keys first, as they do in the window.
//
// The .scl holds the mapped keys' distinct pitches as degrees above the lowest of them, exact
// ratios where both sides fit in 31 bits, cents with six decimals otherwise. The .kbm maps the
// 40 notes one to one onto those degrees (x for a key that does not sound, or sounds zero or a
// negative frequency), retunes only those 40 notes and gives the lowest key's frequency as the
// reference. The .tun gives all 128 notes: the mapped keys at their frequencies, every other
// note at 12-tone equal temperament with A4 (note 69) at 440 Hz, as a synthesizer tunes a note
// a .kbm does not retune.
namespace tuning {

inline constexpr int kHighestFirstNote = facts::kMidiFirstNote.highest;

struct TuningFiles {
    std::string scl;
    std::string kbm;
    std::string tun;
};

// name is the files' name without folder or extension, for their comment lines.
// firstNote lies in 0 ... kHighestFirstNote.
TuningFiles tuningFilesOf(const State& state, int firstNote, std::string_view name);

std::string sclText(const TuningTable& table, std::string_view name);
std::string kbmText(const TuningTable& table, int firstNote, std::string_view name);
std::string tunText(const TuningTable& table, int firstNote, std::string_view name);

// 12-tone equal temperament, A4 = 440 Hz, in cents above MIDI note 0.
inline constexpr double kNoteZeroFreq = 8.1757989156437073336;

}  // namespace tuning
