#pragma once

#include "platform/ThreadWake.h"

// SIGTERM turned into a wake that the main loop watches, so that the program quits as it does
// from its menu: a session manager ends its clients so. Main thread.
namespace platform {

class TerminationWake {
  public:
    // Catches SIGTERM from now on; isValid() is false, with one log line, when it cannot.
    TerminationWake();
    // Gives SIGTERM back its default action.
    ~TerminationWake();
    TerminationWake(const TerminationWake&) = delete;
    TerminationWake& operator=(const TerminationWake&) = delete;

    bool isValid() const { return installed_; }
    // Readable once SIGTERM came, until take().
    int fd() const { return wake_.fd(); }
    bool take() noexcept { return wake_.take(); }

  private:
    ThreadWake wake_;
    bool installed_ = false;
};

}  // namespace platform
