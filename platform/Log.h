#pragma once

#include <functional>
#include <string>
#include <string_view>

// The system log: one line of plain text per event, written to standard error with nothing
// added before or after it. Callable from any thread except the audio thread: it takes a lock
// and writes to a file descriptor.
namespace platform {

// Any thread but the audio thread. Control characters in `text` are escaped (escapeControls),
// so that a name from outside cannot drive the terminal or break a line in two.
void logLine(std::string_view text);
// `text` with each control character (C0, DEL, and C1 as UTF-8 writes it) written as \xNN, for
// every text from outside shown in the log or the window. Any thread but the audio thread (it
// allocates).
std::string escapeControls(std::string_view text);
// printf's formatting into a string, for log lines and read-outs alike. Any thread but the
// audio thread (it allocates).
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);
// Any thread but the audio thread.
[[gnu::format(printf, 1, 2)]] void logFormat(const char* format, ...);

// A sink receives every line logged after it was added, besides standard error. Sinks run
// under the log's lock, in the logging thread: a sink must not log.
using LogSink = std::function<void(const std::string& line)>;
// Any thread but the audio thread.
int addLogSink(LogSink sink);
// Any thread but the audio thread.
void removeLogSink(int handle);

}  // namespace platform
