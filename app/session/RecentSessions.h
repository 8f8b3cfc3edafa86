#pragma once

#include <QString>
#include <QStringList>

// The session files opened or saved last, newest first, kept in the settings. Main thread.
namespace recentSessions {

inline constexpr int kLongest = 8;

// At most kLongest, newest first; a longer stored list is cut to them.
QStringList load();
// Puts path first, without repeating it, and keeps at most kLongest.
void add(const QString& path);
void remove(const QString& path);

}  // namespace recentSessions
