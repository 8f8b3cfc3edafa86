#pragma once

#include <QSettings>
#include <QString>

#include <functional>

// The settings file (~/.config/justkeys/justkeys.conf), written only through
// platform::replaceFile. QSettings itself writes through QSaveFile, which on a full disk can
// put an empty file in place of the old one and report no error (Qt 6.4): so QSettings writes a
// copy of the file beside it, that copy is read back and compared with what it should hold, and
// only then is it put in place. Every writer of the settings (the instrument's settings, the
// recent sessions) goes through here. Main thread.
namespace settingsFile {

// The file QSettings("justkeys", "justkeys") reads.
QString path();

// Applies `change` to the stored settings and puts them on disk. False when the file could not
// be written completely: the old file is then as it was, and the failure is logged, once until
// a write succeeds again (the line shows in the window's status area). Main thread.
bool store(const std::function<void(QSettings&)>& change);

}  // namespace settingsFile
