#pragma once

#include <QString>

#include <cstddef>

#include "session/Session.h"
#include "session/SessionJson.h"

// Session files on disk. Main thread (or any one thread at a time per file).
namespace session {

inline constexpr const char* kFileSuffix = ".justkeys";
// The largest session file read: the biggest session the format holds is far below a
// megabyte, and anything past this is refused before it is read, so the window never waits
// for one.
inline constexpr std::size_t kLargestFileBytes = 4 * 1024 * 1024;

// Writes a new file beside the old one and renames it over it only once it is complete and
// on disk (platform::replaceFile), so the old file stays whole when anything fails or the
// process is killed. Makes the folder if it is missing. On failure returns false and says
// why in error.
bool saveSession(const Session& session, const QString& path, QString& error);

// Reads and validates a session file; a refused file leaves nothing changed anywhere. Anything
// but a regular file (a FIFO, a device) is refused unread, so that no file can make this wait.
ReadResult loadSession(const QString& path);

// ~/.local/share/justkeys/autosave.justkeys, or under XDG_DATA_HOME when that is set; empty
// when no data folder can be had.
QString autosavePath();

}  // namespace session
