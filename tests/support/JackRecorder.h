#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A JACK client on the current server (JACK_DEFAULT_SERVER) that records the two output ports
// of another client. The process callback only writes into a lock-free ring; the test thread
// drains it with take(). Frame indices count from the recorder's activation.
class JackRecorder {
  public:
    JackRecorder() = default;
    ~JackRecorder();
    JackRecorder(const JackRecorder&) = delete;
    JackRecorder& operator=(const JackRecorder&) = delete;

    // Opens the recorder's client and activates it; false when no server answers.
    bool open(const std::string& clientName = "justkeys-recorder");
    // Connects the first two output ports of `source` (waiting up to timeoutMs for them).
    bool connectTo(const std::string& source, int timeoutMs = 5000);
    void close();

    // Frames the process callback has seen so far: the frame index of the next cycle's start.
    int64_t framesSeen() const { return framesSeen_.load(std::memory_order_acquire); }
    // Moves everything recorded so far into left() and right().
    void take();
    // Drains until `frames` frames have been recorded in all (or the time is up).
    bool recordUntil(int64_t frames, int timeoutMs = 10000);
    bool overflowed() const { return overflow_.load(std::memory_order_relaxed); }
    // The xruns the server has reported since open(): cycles in which some client came too late,
    // so that what was recorded may hold a gap that no client played.
    int xruns() const { return xruns_.load(std::memory_order_relaxed); }
    uint32_t sampleRate() const;

    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }

  private:
    static int process(jack_nframes_t frames, void* self);
    static int xrun(void* self);

    static constexpr std::size_t kRingFrames = std::size_t{1} << 21;  // 47 s at 44100

    jack_client_t* client_ = nullptr;
    jack_port_t* inputs_[2] = {nullptr, nullptr};
    std::unique_ptr<float[]> ring_ = std::make_unique<float[]>(2 * kRingFrames);
    alignas(64) std::atomic<std::size_t> head_{0};  // frames written by the process callback
    alignas(64) std::atomic<std::size_t> tail_{0};  // frames taken by the test thread
    std::atomic<int64_t> framesSeen_{0};
    std::atomic<bool> overflow_{false};
    std::atomic<int> xruns_{0};
    std::vector<float> left_;
    std::vector<float> right_;
};

// Signal measurements for recorded channels (sample rate in frames per second).
namespace capture {

// Frequency from the upward zero crossings of samples[begin, end), interpolated linearly.
double frequency(const std::vector<float>& samples, std::size_t begin, std::size_t end,
                 double sampleRate);
float peak(const std::vector<float>& samples);
float largestStep(const std::vector<float>& samples);
// Index of the first sample whose magnitude exceeds threshold, or -1.
int64_t firstAbove(const std::vector<float>& samples, float threshold = 0.0f);
// Index of the last sample whose magnitude exceeds threshold, or -1.
int64_t lastAbove(const std::vector<float>& samples, float threshold = 0.0f);
// Indices where sound begins: a sample that is not zero after at least quietFrames zero ones
// (or at the start).
std::vector<std::size_t> onsets(const std::vector<float>& samples, int64_t quietFrames);
// The first of `length` samples from index `a` that differs by more than `tolerance` from the
// one as far from index `b`, counted from `a`; -1 when none does (or a run passes the end).
int64_t firstDifference(const std::vector<float>& samples, std::size_t a, std::size_t b,
                        std::size_t length, float tolerance);

}  // namespace capture
