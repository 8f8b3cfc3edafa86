#include "platform/TerminalText.h"

#include <string>

#include "platform/Log.h"

namespace platform {

bool writeText(std::FILE* stream, std::string_view text) {
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), stream);
    // The stream's buffer hides a failed write until it is flushed.
    const bool flushed = std::fflush(stream) == 0;
    return written == text.size() && flushed && std::ferror(stream) == 0;
}

bool writeLine(std::FILE* stream, std::string_view text) {
    return writeText(stream, escapeControls(text) + '\n');
}

}  // namespace platform
