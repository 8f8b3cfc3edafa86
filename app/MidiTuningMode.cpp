/*
 * Translates a MIDI tuning mode between its enum value, its name in the settings and its place and
 * title in the chooser, all from one table. Lookups either scan that table or index into it, so a
 * mode's row is also its chooser index.
 */
#include "app/MidiTuningMode.h"

#include <algorithm>
#include <iterator>

namespace {

struct ModeName {
    MidiTuningMode mode;
    const char* name;   // in the settings
    const char* title;  // in the chooser
};
// The names are matched exactly: after a rename, settings stored under the old name read as Mts.
constexpr ModeName kModes[] = {{MidiTuningMode::Mts, "mts", "MTS"},
                               {MidiTuningMode::PitchBend, "bend", "Pitch bend per channel"},
                               {MidiTuningMode::Mpe, "mpe", "MPE"},
                               {MidiTuningMode::None, "none", "None"}};

}  // namespace

QString midiTuningModeName(MidiTuningMode mode) {
    return QString::fromLatin1(kModes[midiTuningModeIndex(mode)].name);
}

MidiTuningMode midiTuningModeNamed(const QString& name) {
    for (const ModeName& entry : kModes) {
        if (name == QLatin1String(entry.name)) {
            return entry.mode;
        }
    }
    return MidiTuningMode::Mts;
}

QStringList midiTuningModeTitles() {
    QStringList titles;
    for (const ModeName& entry : kModes) {
        titles.append(QString::fromLatin1(entry.title));
    }
    return titles;
}

MidiTuningMode midiTuningModeAt(int index) {
    // With four rows, -1 (no selection in a Qt combo box) gives row 0 and 9 gives row 3.
    return kModes[std::clamp(index, 0, static_cast<int>(std::size(kModes)) - 1)].mode;
}

int midiTuningModeIndex(MidiTuningMode mode) {
    const auto* found = std::find_if(std::begin(kModes), std::end(kModes),
                                     [mode](const ModeName& entry) { return entry.mode == mode; });
    // Falling back to row 0 keeps the result a valid subscript for midiTuningModeName.
    return found == std::end(kModes) ? 0 : static_cast<int>(found - std::begin(kModes));
}

bool bendsPerChannel(MidiTuningMode mode) {
    return mode == MidiTuningMode::PitchBend || mode == MidiTuningMode::Mpe;
}
