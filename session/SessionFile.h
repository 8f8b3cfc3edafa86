#pragma once

#include <QString>

#include "session/Session.h"
#include "session/SessionJson.h"

// Session files on disk. Main thread (or any one thread at a time per file).
namespace session {

inline constexpr const char* kFileSuffix = ".justkeys";

// Writes a new file beside the old one and renames it over it only once it is complete and
// on disk, so the old file stays whole when anything fails or the process is killed. Makes
// the folder if it is missing. On failure returns false and says why in error.
bool saveSession(const Session& session, const QString& path, QString& error);

// Reads and validates a session file; a refused file leaves nothing changed anywhere.
ReadResult loadSession(const QString& path);

// ~/.local/share/justkeys/autosave.justkeys, or under XDG_DATA_HOME when that is set; empty
// when no data folder can be had.
QString autosavePath();

}  // namespace session
