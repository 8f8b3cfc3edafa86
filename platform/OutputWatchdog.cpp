/*
 * Runs a thread that compares the latest slice's time, shared through an atomic, with the clock,
 * and ends after reporting one loss.
 */
#include "platform/OutputWatchdog.h"

#include <chrono>

namespace platform {
namespace {

constexpr int64_t kStallLimitNs = 500'000'000;  // no slice for this long: the output is gone
constexpr auto kWatchInterval = std::chrono::milliseconds(500);

// Any thread.
int64_t nowNs() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void OutputWatchdog::start(std::function<bool()> failed, std::function<void()> lost) {
    // Joins any earlier thread first, so the callbacks are not replaced while it may still use
    // them.
    stop();
    failed_ = std::move(failed);
    lost_ = std::move(lost);
    {
        std::lock_guard lock(mutex_);
        stop_ = false;
    }
    // Without this, an old time could count as a stall at the first look.
    sliceCame();
    thread_ = std::thread([this] { watch(); });
}

void OutputWatchdog::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void OutputWatchdog::sliceCame() noexcept {
    lastSliceNs_.store(nowNs(), std::memory_order_release);
}

// The watchdog's thread.
void OutputWatchdog::watch() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        wake_.wait_for(lock, kWatchInterval);
        if (stop_) {
            break;
        }
        // A last slice at 0.1 s passes the look at 0.5 s, not the one at 1.0 s.
        const bool quiet = nowNs() - lastSliceNs_.load(std::memory_order_acquire) > kStallLimitNs;
        if (failed_() || quiet) {
            // Called with mutex_ held: the callback must not call stop(), which locks it too.
            lost_();
            break;
        }
    }
}

}  // namespace platform
