#include "platform/Log.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/TerminalText.h"

namespace platform {
namespace {

struct SinkEntry {
    int handle;
    LogSink sink;
};

std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<SinkEntry>& sinks() {
    static std::vector<SinkEntry> entries;
    return entries;
}

int nextHandle = 1;

}  // namespace

std::string escapeControls(std::string_view text) {
    std::string escaped;
    // One more for the line's end, which logLine adds without another allocation.
    escaped.reserve(text.size() + 1);
    const auto hex = [&escaped](unsigned char byte) {
        escaped += formatText("\\x%02X", static_cast<unsigned int>(byte));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
        if (byte < 0x20 || byte == 0x7F) {
            hex(byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            hex(byte);  // U+0080 ... U+009F, among them the one-byte CSI
            hex(static_cast<unsigned char>(next));
            ++i;
        } else {
            escaped += static_cast<char>(byte);
        }
    }
    return escaped;
}

void logLine(std::string_view text) {
    std::string line = escapeControls(text);
    line += '\n';
    std::lock_guard lock(logMutex());
    // A terminal that takes no more has no one to be told: the sinks still hear the line.
    static_cast<void>(writeText(stderr, line));
    line.pop_back();
    for (const auto& entry : sinks()) {
        entry.sink(line);
    }
}

namespace {

std::string formatArgs(const char* format, va_list args) {
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
    }
    return text;
}

}  // namespace

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatArgs(format, args);
    va_end(args);
    return text;
}

void logFormat(const char* format, ...) {
    // A line of the usual length is formatted once, on the stack: a note's line is logged for
    // every note the window plays.
    std::array<char, 256> usual{};
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(usual.data(), usual.size(), format, args);
    va_end(args);
    if (length >= 0 && static_cast<std::size_t>(length) < usual.size()) {
        va_end(again);
        logLine(std::string_view(usual.data(), static_cast<std::size_t>(length)));
        return;
    }
    const std::string text = formatArgs(format, again);
    va_end(again);
    logLine(text);
}

int addLogSink(LogSink sink) {
    std::lock_guard lock(logMutex());
    const int handle = nextHandle++;
    sinks().push_back({handle, std::move(sink)});
    return handle;
}

void removeLogSink(int handle) {
    std::lock_guard lock(logMutex());
    std::erase_if(sinks(), [handle](const SinkEntry& entry) { return entry.handle == handle; });
}

}  // namespace platform
