#include "midiout/SyxFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Log.h"

namespace midiout {

bool writeSyxFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        platform::logLine("Tuning file " + path + " could not be written: " + std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        platform::logLine("Tuning file " + path +
                          " could not be written: " + std::strerror(written ? errno : writeError));
        return false;
    }
    return true;
}

}  // namespace midiout
