#pragma once

#include <cstdio>
#include <string_view>

// Text to a terminal (standard output or standard error), written whole or reported as not
// written: a full disk or a closed pipe behind a redirection is a failure the caller says, not
// a silent loss.
namespace platform {

// The program's own text (the help, the version) as it is, flushed. False when any of it was
// not written. Any thread but the audio thread.
[[nodiscard]] bool writeText(std::FILE* stream, std::string_view text);
// One line of text that may hold outside input (a path, a field of a file): its control
// characters escaped as the log escapes them (escapeControls), NULs included, and a newline.
// False when it was not written whole. Any thread but the audio thread.
[[nodiscard]] bool writeLine(std::FILE* stream, std::string_view text);

}  // namespace platform
