#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/ThreadWake.h"

namespace audio::voices {

// Wakes the main thread at the end of each slice of the output's callback that pushed it
// anything (MIDI played, events told the voices, chords, the engine's reports), once for the
// whole slice, and never after a slice that pushed nothing: a running output with nothing
// played lets the main thread sleep, and a slice of many messages costs one wake. The wake is
// one write to a non-blocking eventfd (platform::ThreadWake): it takes no lock, allocates
// nothing and never blocks, so the callback may give it.
class CallbackWake {
  public:
    // Main thread. isValid() is false, with one log line, when the system gives no eventfd.
    CallbackWake() = default;
    CallbackWake(const CallbackWake&) = delete;
    CallbackWake& operator=(const CallbackWake&) = delete;

    // Main thread.
    bool isValid() const { return wake_.isValid(); }
    // Readable from a slice's wake on until take(). Main thread.
    int fd() const { return wake_.fd(); }
    // Clears the wakes given so far; true when there was one. Main thread.
    bool take() noexcept { return wake_.take(); }
    // The slices that gave the wake so far. Any thread.
    uint64_t wakesGiven() const noexcept { return wakes_.load(std::memory_order_relaxed); }

    // A slice ended; `pushed` is how many values the queues to the main thread were ever
    // pushed, as of its end. Audio thread, once a slice.
    void sliceEnded(std::size_t pushed) noexcept {
        if (pushed == pushedSeen_) {
            return;
        }
        pushedSeen_ = pushed;
        wake_.wake();
        wakes_.fetch_add(1, std::memory_order_relaxed);
    }

  private:
    platform::ThreadWake wake_;
    std::size_t pushedSeen_ = 0;  // audio thread only
    std::atomic<uint64_t> wakes_{0};
};

}  // namespace audio::voices
