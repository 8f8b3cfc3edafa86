/*
 * Passes the message bytes to the platform's file replacement, viewed as characters rather than
 * copied, and turns a failure into one log line and false.
 */
#include "midiout/SyxFile.h"

#include <string_view>

#include "platform/FileWrite.h"
#include "platform/Log.h"

namespace midiout {

bool writeSyxFile(const std::string& path, std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    platform::WriteFailure failure;
    if (!platform::replaceFile(path, text, failure)) {
        platform::logLine("Tuning file " + path + " could not be written: " + failure.reason);
        return false;
    }
    return true;
}

}  // namespace midiout
