#pragma once

#include <QString>
#include <QStringList>

// How other synthesizers are told the keys' pitches.
enum class MidiTuningMode { Mts, PitchBend, None };
// The settings' names of the modes: "mts", "bend", "none"; an unknown name gives Mts.
QString midiTuningModeName(MidiTuningMode mode);
MidiTuningMode midiTuningModeNamed(const QString& name);
// The chooser's titles, one for each mode; the mode at a place of the chooser (clamped to the
// list) and the place of a mode.
QStringList midiTuningModeTitles();
MidiTuningMode midiTuningModeAt(int index);
int midiTuningModeIndex(MidiTuningMode mode);
