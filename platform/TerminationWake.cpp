#include "platform/TerminationWake.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/Log.h"

namespace platform {

namespace {

// The one wake the handler gives; a signal handler can reach no object but through a global.
std::atomic<ThreadWake*> handlerWake{nullptr};

void onTerminate(int) {
    // Only an eventfd write: async-signal-safe.
    if (ThreadWake* wake = handlerWake.load()) {
        wake->wake();
    }
}

}  // namespace

TerminationWake::TerminationWake() {
    if (!wake_.isValid()) {
        return;
    }
    handlerWake.store(&wake_);
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGTERM, &action, nullptr) != 0) {
        logFormat("SIGTERM cannot be caught: %s.", std::strerror(errno));
        handlerWake.store(nullptr);
        return;
    }
    installed_ = true;
}

TerminationWake::~TerminationWake() {
    if (installed_) {
        signal(SIGTERM, SIG_DFL);
    }
    handlerWake.store(nullptr);
}

}  // namespace platform
