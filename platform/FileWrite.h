#pragma once

#include <span>
#include <string>
#include <string_view>

// The one way the program replaces a file on disk: the new bytes go to a temporary file beside
// the old one, are written, checked and synced, and only then renamed over it; the folder is
// synced after the rename. Every step's result is checked, so a full disk, a quota or an I/O
// error leaves the old file byte for byte as it was and says so. Written with the system's own
// calls rather than QSaveFile, whose buffered write can fail at its flush and still be renamed
// over the old file (Qt 6.4), and so that several files can be put in place together.
namespace platform {

struct NewFile {
    std::string path;
    std::string_view bytes;
};

struct WriteFailure {
    std::string path;    // the file that could not be written
    std::string reason;  // as the system says it ("No space left on device")
};

// Writes every file's temporary first and renames them only when all of them are on disk: on
// any failure none of the files changes and every temporary is removed. A path that names a
// folder or any other file than a regular one (or a link to one) is refused before anything is
// written. The new file keeps the old one's permissions (a new one gets 0666 less the umask), and
// its modification time is later than the old one's by at least a millisecond, so that readers
// which compare times (QSettings) see it changed. Any thread but the audio thread.
bool replaceFiles(std::span<const NewFile> files, WriteFailure& failure);

// One file, as replaceFiles. Any thread but the audio thread.
bool replaceFile(const std::string& path, std::string_view bytes, WriteFailure& failure);

}  // namespace platform
