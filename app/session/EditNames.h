#pragma once

#include <QString>

#include "app/KeyboardEdit.h"

// What the Edit menu and the log call each change of the keyboard: "row 2 exponent of 3", so
// that the menu reads "Undo row 2 exponent of 3". Preset numbers count from 1, as the buttons do.
namespace editNames {

QString of(const KeyboardEdit& edit);
QString presetOverwrite(int tag);
QString presetRename(int tag);
QString presetClear(int tag);
QString newSession();
QString openSession(const QString& path);

}  // namespace editNames
