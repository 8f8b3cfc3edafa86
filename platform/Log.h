#pragma once

#include <functional>
#include <string>
#include <string_view>

// The system log: one line of plain text per event, written to standard error with nothing
// added before or after it. Callable from any thread except the audio thread: it takes a lock
// and writes to a file descriptor.
namespace platform {

void logLine(std::string_view text);
// printf's formatting into a string, for log lines and read-outs alike.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void logFormat(const char* format, ...);

// A sink receives every line logged after it was added, besides standard error. Sinks run
// under the log's lock, in the logging thread: a sink must not log.
using LogSink = std::function<void(const std::string& line)>;
int addLogSink(LogSink sink);
void removeLogSink(int handle);

}  // namespace platform
