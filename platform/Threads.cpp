/*
 * Keeps the id of the first thread to record itself, for later callers to be compared with.
 */
#include "platform/Threads.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

std::atomic<bool> recorded{false};
std::atomic<std::thread::id> mainThread{};

}  // namespace

void recordMainThread() noexcept {
    if (recorded.load(std::memory_order_acquire)) {
        return;
    }
    std::thread::id none{};
    // An empty id belongs to no thread, so only the first caller's exchange succeeds; the flag
    // follows the id, so whoever sees it set finds the id.
    if (mainThread.compare_exchange_strong(none, std::this_thread::get_id())) {
        recorded.store(true, std::memory_order_release);
    }
}

bool onMainThread() noexcept {
    return !recorded.load(std::memory_order_acquire) ||
           mainThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void failMainThreadAssertion(const char* function) noexcept {
    std::fprintf(stderr, "%s runs off the main thread.\n", function);
    std::abort();
}

}  // namespace platform
