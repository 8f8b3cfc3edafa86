#pragma once

#include <QString>

#include "model/State.h"

// justkeys --open SESSION --export-tuning NAME: writes NAME.scl, NAME.kbm, NAME.tun and NAME.syx
// (a MIDI bulk tuning dump) from the session's keyboard, with MIDI notes firstNote ...
// firstNote + 39 playing its 40 keys. Needs no display and no event loop. Returns the process's
// exit status: 0 when all four files are written, 1 otherwise, after one line on standard error
// saying why. Main thread.
namespace session {

// Writes NAME.scl, NAME.kbm, NAME.tun and NAME.syx from the keyboard, all four or none: each
// is written beside its old file first and put in place only when all four are on disk. A NAME
// that is a folder ("/", ".", "sounds/") is refused. On failure says why in error. firstNote
// lies within facts::kMidiFirstNote's bounds. Main thread.
bool writeTuningFiles(const State& state, const QString& name, int firstNote, QString& error);

int exportTuningCommand(const QString& sessionPath, const QString& name, int firstNote);

}  // namespace session
