#include "platform/ThreadWake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/Log.h"

namespace platform {

ThreadWake::ThreadWake() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0) {
        logFormat("No wake-up between threads could be made: %s.", std::strerror(errno));
    }
}

ThreadWake::~ThreadWake() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void ThreadWake::wake() noexcept {
    if (fd_ < 0) {
        return;
    }
    const uint64_t one = 1;
    // Only a counter at its limit refuses the write, and it then holds a wake already.
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

bool ThreadWake::take() noexcept {
    uint64_t count = 0;
    return fd_ >= 0 && ::read(fd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count) &&
           count > 0;
}

}  // namespace platform
