#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// Declares an output lost when its slices stop coming for half a second or its back end
// reports a failure: a thread of its own looks twice a second while it watches (a loss is
// told within a second), so that a running output wakes no thread often but its own.
class OutputWatchdog {
  public:
    OutputWatchdog() = default;
    // Main thread.
    ~OutputWatchdog() { stop(); }
    OutputWatchdog(const OutputWatchdog&) = delete;
    OutputWatchdog& operator=(const OutputWatchdog&) = delete;

    // Watches until stop(): `failed` is asked and `lost` called (once, then it stops) on the
    // watchdog's thread. Main thread.
    void start(std::function<bool()> failed, std::function<void()> lost);
    // Main thread.
    void stop();
    // A slice came now. Audio thread (and the main thread at a start).
    void sliceCame() noexcept;

  private:
    void watch();

    std::function<bool()> failed_;
    std::function<void()> lost_;
    std::atomic<int64_t> lastSliceNs_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

}  // namespace platform
