#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// A FIFO for a reader that must not wait on it, with a hang guard: should the reader still be
// busy after a generous deadline (blocked in open or read, as it would be if it opened the FIFO
// as a file), the guard opens the other end and closes it, so that the reader gets an end of
// file and the test goes on to fail instead of hanging. released() says whether it had to.
class FifoGuard {
  public:
    explicit FifoGuard(std::string path) : path_(std::move(path)) {
        made_ = mkfifo(path_.c_str(), 0644) == 0;
        guard_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (done_.wait_for(lock, std::chrono::seconds(20), [this] { return finished_; })) {
                return;
            }
            released_ = true;
            while (!finished_) {
                const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    close(writer);
                }
                done_.wait_for(lock, std::chrono::milliseconds(50), [this] { return finished_; });
            }
        });
    }
    ~FifoGuard() {
        finish();
        guard_.join();
        unlink(path_.c_str());
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }
    // The reader is done: the guard stands down.
    void finish() {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        done_.notify_all();
    }
    bool released() {
        const std::lock_guard lock(mutex_);
        return released_;
    }

  private:
    std::string path_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool released_ = false;
    std::thread guard_;
};
