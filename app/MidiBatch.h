#pragma once

#include <QElapsedTimer>

#include <cstdint>

#include "platform/Log.h"

// How the main thread takes the MIDI that waits for it: in batches of so many messages or so
// long, whichever comes first, so that the event loop gets its turn between batches; messages
// dropped meanwhile are told at most once in so long.
namespace midiBatch {

inline constexpr int kMessages = 256;
inline constexpr qint64 kMilliseconds = 5;
inline constexpr qint64 kDropReportMilliseconds = 1000;

// Tells the messages dropped, in one log line at most once in kDropReportMilliseconds.
// Main thread.
class DropReport {
  public:
    void tell(std::uint64_t dropped) {
        unreported_ += dropped;
        if (unreported_ == 0 ||
            (sinceReport_.isValid() && sinceReport_.elapsed() < kDropReportMilliseconds)) {
            return;
        }
        platform::logFormat("MIDI input: %llu messages dropped, more than could be played",
                            static_cast<unsigned long long>(unreported_));
        unreported_ = 0;
        sinceReport_.start();
    }

  private:
    std::uint64_t unreported_ = 0;
    QElapsedTimer sinceReport_;
};

}  // namespace midiBatch
