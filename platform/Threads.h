#pragma once

#include <thread>

// Which thread may call a function, in the words every comment of audio/ and platform/ uses:
//
//   "Main thread."  The thread that started the process (the window's thread): set-up, start,
//                   stop, close and everything that logs or allocates.
//   "Audio thread." The thread of the output that asks for slices (JACK's process thread,
//                   RtAudio's callback thread, the null output's own thread): real-time code,
//                   noexcept, no lock, no allocation, no log, no blocking call.
//   "Any thread."   Safe from every thread, the audio thread included, unless it says
//                   otherwise (the log takes a lock: never from the audio thread).
//
// In debug builds the main thread's entry points assert that they run on the thread that
// recorded itself first (recordMainThread, called at start-up by the first main-thread entry
// point reached).
namespace platform {

// Records the calling thread as the main thread unless one was recorded. Main thread.
void recordMainThread() noexcept;
// True on the recorded main thread, and before one was recorded. Any thread.
bool onMainThread() noexcept;
// Aborts with a message naming `function`. Any thread.
[[noreturn]] void failMainThreadAssertion(const char* function) noexcept;

}  // namespace platform

#ifdef NDEBUG
#define JUSTKEYS_ASSERT_MAIN_THREAD() static_cast<void>(0)
#else
#define JUSTKEYS_ASSERT_MAIN_THREAD()                                                \
    do {                                                                             \
        ::platform::recordMainThread();                                              \
        if (!::platform::onMainThread()) {                                           \
            ::platform::failMainThreadAssertion(static_cast<const char*>(__func__)); \
        }                                                                            \
    } while (false)
#endif
