#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/ThreadWake.h"

namespace audio::voices {

// Wakes the main thread at the end of each slice of the output's callback that pushed it
// anything (MIDI played, events told the voices, chords, the engine's reports), once for the
// whole slice, or a little later for what may wait, and never after a slice that pushed nothing: a
// running output with nothing played lets the main thread sleep, and a slice of many messages costs
// one wake. The wake is one write to a non-blocking eventfd (platform::ThreadWake): it takes no
// lock, allocates nothing and never blocks, so the callback may give it.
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
    // pushed, as of its end, and `mayWait` how many of those were of what may wait: what the
    // main thread is only told of and acts on in nothing it sounds (a short note's note-off).
    // Those wake it kMayWait after the first of them, or at once with anything else. Audio
    // thread, once a slice.
    void sliceEnded(std::size_t pushed, std::size_t mayWait = 0) noexcept {
        if (pushed == pushedSeen_) {
            return;
        }
        const std::size_t mustWake = pushed - mayWait;
        if (mustWake == mustWakeSeen_) {
            // Reading the clock neither blocks nor takes a lock.
            const auto now = std::chrono::steady_clock::now();
            if (!waiting_) {
                waiting_ = true;
                waitingSince_ = now;
                return;
            }
            if (now - waitingSince_ < kMayWait) {
                return;
            }
        }
        pushedSeen_ = pushed;
        mustWakeSeen_ = mustWake;
        waiting_ = false;
        wake_.wake();
        wakes_.fetch_add(1, std::memory_order_relaxed);
    }

    // About one frame of the window: in a run of notes, their note-offs come with the next
    // note-on's wake instead of one of their own.
    static constexpr std::chrono::milliseconds kMayWait{30};

  private:
    platform::ThreadWake wake_;
    // Audio thread only.
    std::size_t pushedSeen_ = 0;
    std::size_t mustWakeSeen_ = 0;
    bool waiting_ = false;
    std::chrono::steady_clock::time_point waitingSince_{};
    std::atomic<uint64_t> wakes_{0};
};

}  // namespace audio::voices
