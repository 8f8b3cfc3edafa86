#pragma once

// A wake-up that any thread may give, the audio thread included, and that a main loop watches
// as a file descriptor: giving it allocates nothing and never blocks (a write to a non-blocking
// eventfd), where posting an event to Qt's loop would allocate on the giving thread. Wakes
// given before it is taken come as one.
namespace platform {

class ThreadWake {
  public:
    // Main thread. isValid() is false, with one log line, when the system gives no eventfd.
    ThreadWake();
    ~ThreadWake();
    ThreadWake(const ThreadWake&) = delete;
    ThreadWake& operator=(const ThreadWake&) = delete;

    // Main thread.
    bool isValid() const { return fd_ >= 0; }
    // Readable from the first wake on until take(). Main thread.
    int fd() const { return fd_; }
    // Any thread.
    void wake() noexcept;
    // Clears the wakes given so far; true when there was one. Main thread.
    bool take() noexcept;

  private:
    int fd_ = -1;
};

}  // namespace platform
