/*
 * Drives a SliceSink by the clock alone, so that rendering goes on without a sound device. open()
 * stores the sink, start() sizes the buffer and launches the thread, and stop() clears running_
 * and joins it. open() has to come before start(), and a running thread has to be stopped before
 * the next start().
 */
#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "platform/OutputBackEnd.h"
#include "platform/Threads.h"

// Plays into no device: a thread of its own asks for a slice every period.
namespace platform {
namespace {

class NullOutput final : public OutputBackEnd {
  public:
    ~NullOutput() override { stop(); }

    // Main thread.
    int32_t open(SliceSink& sink, uint32_t sliceFrames) override {
        JUSTKEYS_ASSERT_MAIN_THREAD();
        sink_ = &sink;
        frames_.store(sliceFrames, std::memory_order_relaxed);
        return kNoError;
    }

    // Main thread.
    int32_t start(uint32_t sliceFrames) override {
        JUSTKEYS_ASSERT_MAIN_THREAD();
        frames_.store(sliceFrames, std::memory_order_relaxed);
        // One block holds both channels in turn: 256 frames make 512 floats, the second channel
        // starting at 256. Sized before the thread exists, so that the thread never allocates it.
        buffer_.assign(2 * std::size_t{sliceFrames}, 0.0f);
        // Set before the thread starts, or run() could find it false and end at once.
        running_.store(true, std::memory_order_release);
        thread_ = std::thread([this, sliceFrames] { run(sliceFrames); });
        return kNoError;
    }

    // Main thread.
    void stop() override {
        running_.store(false, std::memory_order_release);
        // Makes a repeated stop harmless: close() and the destructor both come here.
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Main thread.
    void close() override { stop(); }

    // Any thread.
    BackEndStatus status() const override {
        return {frames_.load(std::memory_order_relaxed), 0, false};
    }

  private:
    // Audio thread.
    void run(uint32_t frames) noexcept {
        const auto period =
            std::chrono::nanoseconds(static_cast<int64_t>(1e9 * frames / kSampleRate));
        auto next = std::chrono::steady_clock::now();
        while (running_.load(std::memory_order_acquire)) {
            sink_->renderSlice(buffer_.data(), buffer_.data() + frames, frames);
            // Counted from the last due time, not from now, so a late slice adds no drift; after a
            // stall slices follow without sleep until caught up.
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    SliceSink* sink_ = nullptr;
    std::atomic<uint32_t> frames_{0};
    std::vector<float> buffer_;
    std::thread thread_;
    std::atomic<bool> running_{false};
};

}  // namespace

std::unique_ptr<OutputBackEnd> makeNullOutput() {
    return std::unique_ptr<OutputBackEnd>(new (std::nothrow) NullOutput());
}

}  // namespace platform
