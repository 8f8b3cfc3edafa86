#include "platform/AlsaErrors.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>

#include "platform/Log.h"

namespace platform {
namespace {

// One report, bounded: the handler may run in the audio thread, so it formats into this
// thread's own fixed buffer and neither locks, allocates nor writes anywhere.
constexpr std::size_t kReportSize = 256;

struct Reports {
    char first[kReportSize] = {};
    unsigned more = 0;
    bool any = false;
};

thread_local Reports reports;

// Control characters (a device name can hold any byte) written as \xNN, bounded. Any thread.
void escapeControls(const char* in, char* out, std::size_t size) {
    std::size_t used = 0;
    for (const char* c = in; *c != '\0' && used + 1 < size; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7f) {
            if (used + 5 >= size) {
                break;
            }
            std::snprintf(out + used, size - used, "\\x%02x", byte);
            used += 4;
        } else {
            out[used++] = *c;
        }
    }
    out[used] = '\0';
}

// ALSA's error hook. Any thread.
void keepReport(const char* /*file*/, int /*line*/, const char* /*function*/, int error,
                const char* format, ...) {
    if (reports.any) {
        ++reports.more;
        return;
    }
    char raw[kReportSize];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(raw, sizeof raw, format, args);
    va_end(args);
    if (written < 0) {
        std::snprintf(raw, sizeof raw, "error %d", error);
    }
    escapeControls(raw, reports.first, sizeof reports.first);
    reports.any = true;
}

}  // namespace

void routeAlsaErrorsToLog() {
    snd_lib_error_set_handler(keepReport);
}

std::string takeAlsaReports() {
    if (!reports.any) {
        return {};
    }
    std::string text = reports.first;
    if (reports.more > 0) {
        text += formatText(" (and %u more report%s)", reports.more, reports.more == 1 ? "" : "s");
    }
    reports = Reports{};
    return text;
}

void logAlsaOpenFailure(const char* device, int error) {
    char name[kReportSize];
    escapeControls(device != nullptr ? device : "", name, sizeof name);
    const std::string detail = takeAlsaReports();
    if (detail.empty()) {
        logFormat("The ALSA device \"%s\" cannot be opened: %s.", name, snd_strerror(error));
    } else {
        logFormat("The ALSA device \"%s\" cannot be opened: %s (ALSA: %s).", name,
                  snd_strerror(error), detail.c_str());
    }
}

}  // namespace platform
