/*
 * Registers a log sink for the object's lifetime and keeps a copy of each line it receives. A
 * mutex guards the lines, so logging and reading may happen on different threads.
 */
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Log.h"

// Collects the log lines written while it lives, in order.
class LogCapture {
  public:
    LogCapture()
        : handle_(platform::addLogSink([this](const std::string& line) {
              std::lock_guard lock(mutex_);
              lines_.push_back(line);
          })) {}
    // Runs before the members are destroyed, so the sink is removed while they still exist.
    ~LogCapture() { platform::removeLogSink(handle_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        // Copied under the lock, so the caller's vector is unaffected by later lines.
        return lines_;
    }
    // The lines from the `first`-th on: none when fewer came.
    std::vector<std::string> linesFrom(std::size_t first) const {
        std::lock_guard lock(mutex_);
        if (first >= lines_.size()) {
            return {};
        }
        return {lines_.begin() + static_cast<std::ptrdiff_t>(first), lines_.end()};
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    // Declared last so that the mutex and the vector exist before the sink is registered.
    int handle_;
};
