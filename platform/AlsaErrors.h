#pragma once

#include <string>

// ALSA prints its own errors to standard error, a dozen lines for one device that cannot be
// opened ("ALSA lib confmisc.c:422:(snd_func_concat) error evaluating strings" ...). Once the
// handler is installed, the library's reports are kept, not printed, and the back end that
// made the failing call logs one plain line of its own with the first of them.
namespace platform {

// Main thread, before the first ALSA call. Installing again changes nothing.
void routeAlsaErrorsToLog();

// The first report ALSA made in this thread since the last take, with the number of further
// ones, e.g. "Unknown PCM nosuch (and 2 more reports)"; "" when there was none. Any thread:
// the reports are kept per thread, so that the audio thread's never mix with the main
// thread's.
std::string takeAlsaReports();

// Logs the one line for a device that cannot be opened, with ALSA's reason and its first
// report, and takes the reports. Main thread.
void logAlsaOpenFailure(const char* device, int error);

}  // namespace platform
