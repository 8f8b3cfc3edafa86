#pragma once

#include <QString>
#include <QStringList>

// How other synthesizers are told the keys' pitches, in the chooser's order.
enum class MidiTuningMode { Mts, PitchBend, Mpe, None };
// The settings' names of the modes: "mts", "bend", "mpe", "none"; an unknown name gives Mts.
QString midiTuningModeName(MidiTuningMode mode);
MidiTuningMode midiTuningModeNamed(const QString& name);
// The chooser's titles, one for each mode; the mode at a place of the chooser (clamped to the
// list) and the place of a mode.
QStringList midiTuningModeTitles();
MidiTuningMode midiTuningModeAt(int index);
int midiTuningModeIndex(MidiTuningMode mode);
// Whether the mode puts each note on a channel of its own with its own bend.
bool bendsPerChannel(MidiTuningMode mode);
