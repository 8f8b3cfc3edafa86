#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

// Runs `call` on a thread of its own and waits for it at most `limit`: a call that can wait on
// a sound server (closing a client of a suspended server) must not hold the main thread. False
// when it did not end in time; it is then left to end by itself, so it must own what it uses.
// Main thread.
template <class Call>
bool callWithin(Call call, std::chrono::milliseconds limit) {
    struct Done {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    const auto done = std::make_shared<Done>();
    std::thread caller([done, call = std::move(call)]() mutable {
        call();
        std::lock_guard lock(done->mutex);
        done->done = true;
        done->ended.notify_all();
    });
    std::unique_lock lock(done->mutex);
    const bool inTime = done->ended.wait_for(lock, limit, [&] { return done->done; });
    lock.unlock();
    if (inTime) {
        caller.join();
    } else {
        caller.detach();
    }
    return inTime;
}

}  // namespace platform
