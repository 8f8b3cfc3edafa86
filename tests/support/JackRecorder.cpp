/*
 * Records a stereo pair from another JACK client and measures the result. JACK's process callback
 * copies each cycle into an interleaved ring, and the test thread drains that ring into one vector
 * per channel, which the functions in capture then read. The two threads share the ring through
 * head_ and tail_, each of which is stored by one side only. A test calls open() first, then
 * connectTo(), then recordUntil() or take(), and only then looks at the samples.
 */
#include "tests/support/JackRecorder.h"

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

JackRecorder::~JackRecorder() {
    close();
}

bool JackRecorder::open(const std::string& clientName) {
    close();
    jack_status_t status{};
    // JackNoStartServer makes this fail when no server runs, instead of spawning one.
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) {
        return false;
    }
    inputs_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    inputs_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // The order matters: ports and both callbacks must be in place before jack_activate(), since
    // process() can run from then on and reads inputs_ at once.
    if (inputs_[0] == nullptr || inputs_[1] == nullptr ||
        jack_set_process_callback(client_, process, this) != 0 ||
        jack_set_xrun_callback(client_, xrun, this) != 0 || jack_activate(client_) != 0) {
        close();
        return false;
    }
    return true;
}

int JackRecorder::xrun(void* self) {
    auto* recorder = static_cast<JackRecorder*>(self);
    recorder->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

bool JackRecorder::connectTo(const std::string& source, int timeoutMs) {
    if (client_ == nullptr) {
        return false;
    }
    // JACK reads this as a regular expression. The leading ^ and the colon pin the whole client
    // name: "synth" finds "synth:out_1" but not "synth2:out_1".
    const std::string pattern = "^" + source + ":";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The ports are looked up afresh each round, as the source may register them late. A timeout
    // of 0 returns false without a look.
    while (std::chrono::steady_clock::now() < deadline) {
        const char** ports =
            jack_get_ports(client_, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        int count = 0;
        while (ports != nullptr && ports[count] != nullptr) {
            ++count;
        }
        bool connected = false;
        if (count >= 2) {
            // A connection that is there already (EEXIST) is as good as a new one.
            const auto link = [&](const char* from, jack_port_t* to) {
                const int result = jack_connect(client_, from, jack_port_name(to));
                return result == 0 || result == EEXIST;
            };
            // If only the first link succeeds, the next round meets EEXIST for it and tries the
            // second again.
            connected = link(ports[0], inputs_[0]) && link(ports[1], inputs_[1]);
        }
        // Freed only now, because link() reads the port names out of this array.
        jack_free(static_cast<void*>(ports));
        if (connected) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void JackRecorder::close() {
    // Deactivating first stops the callback before its client goes. The null pointer makes a
    // second call, such as the destructor's, do nothing.
    if (client_ != nullptr) {
        jack_deactivate(client_);
        jack_client_close(client_);
        client_ = nullptr;
    }
}

uint32_t JackRecorder::sampleRate() const {
    return client_ != nullptr ? jack_get_sample_rate(client_) : 0;
}

// JACK orders the clients of a cycle through semaphores in its shared memory, which
// ThreadSanitizer cannot see: it would take the port buffers written by the other client for a
// race.
__attribute__((no_sanitize("thread"))) int JackRecorder::process(jack_nframes_t frames,
                                                                 void* self) {
    auto* recorder = static_cast<JackRecorder*>(self);
    const auto* in0 = static_cast<const float*>(jack_port_get_buffer(recorder->inputs_[0], frames));
    const auto* in1 = static_cast<const float*>(jack_port_get_buffer(recorder->inputs_[1], frames));
    // Only this callback stores head_, so relaxed is enough here. The acquire on tail_ pairs with
    // the release in take(): a slot is overwritten only after its samples were copied out.
    std::size_t head = recorder->head_.load(std::memory_order_relaxed);
    const std::size_t tail = recorder->tail_.load(std::memory_order_acquire);
    for (jack_nframes_t i = 0; i < frames; ++i) {
        // Both indices count frames and are not wrapped, so their difference is the number of
        // frames waiting. When the ring is full the rest of the cycle is dropped and overflow_
        // stays set.
        if (head - tail >= kRingFrames) {
            recorder->overflow_.store(true, std::memory_order_relaxed);
            break;
        }
        // Two floats per frame: with 2097152 frames in the ring, frame 2097153 goes to floats 2
        // and 3.
        const std::size_t slot = 2 * (head % kRingFrames);
        recorder->ring_[slot] = in0[i];
        recorder->ring_[slot + 1] = in1[i];
        ++head;
    }
    // Stored after the samples, with release, so that take() never reads a slot that is still
    // being filled.
    recorder->head_.store(head, std::memory_order_release);
    // Counts the whole cycle even if part of it was dropped, so after an overflow this runs ahead
    // of the frames in the vectors.
    recorder->framesSeen_.fetch_add(frames, std::memory_order_acq_rel);
    return 0;
}

// The vectors grow here, on the test thread, which keeps their allocations out of the process
// callback.
void JackRecorder::take() {
    const std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    for (; tail != head; ++tail) {
        const std::size_t slot = 2 * (tail % kRingFrames);
        left_.push_back(ring_[slot]);
        right_.push_back(ring_[slot + 1]);
    }
    // Hands the slots back to process(), which may overwrite them from here on.
    tail_.store(tail, std::memory_order_release);
}

bool JackRecorder::recordUntil(int64_t frames, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        take();
        // The total includes frames taken by earlier calls, and may exceed `frames`, since take()
        // drains whatever is there.
        if (static_cast<int64_t>(left_.size()) >= frames) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

namespace capture {

double frequency(const std::vector<float>& samples, std::size_t begin, std::size_t end,
                 double sampleRate) {
    end = std::min(end, samples.size());
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        const double a = samples[i - 1];
        const double b = samples[i];
        if (a < 0.0 && b >= 0.0) {
            // The fraction is where the line from a to b meets zero: a = -0.25 and b = 0.75 give
            // 0.25 of a frame after i - 1. As a < 0 <= b, the divisor is never zero.
            const double at = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0.0) {
                first = at;
            }
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) {
        return 0.0;
    }
    // n crossings enclose n - 1 periods: 101 crossings spread over 10000 frames at 44100 give 100
    // * 44100 / 10000 = 441 Hz.
    return (crossings - 1) * sampleRate / (last - first);
}

float peak(const std::vector<float>& samples) {
    float largest = 0.0f;
    for (float x : samples) {
        largest = std::max(largest, std::fabs(x));
    }
    return largest;
}

// A click shows up as a large jump between neighbours. Fewer than two samples give 0.
float largestStep(const std::vector<float>& samples) {
    float largest = 0.0f;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        largest = std::max(largest, std::fabs(samples[i] - samples[i - 1]));
    }
    return largest;
}

int64_t firstAbove(const std::vector<float>& samples, float threshold) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

int64_t lastAbove(const std::vector<float>& samples, float threshold) {
    // i stays one above the index looked at, because an unsigned index could not count down past
    // 0.
    for (std::size_t i = samples.size(); i > 0; --i) {
        if (std::fabs(samples[i - 1]) > threshold) {
            return static_cast<int64_t>(i - 1);
        }
    }
    return -1;
}

std::vector<std::size_t> onsets(const std::vector<float>& samples, int64_t quietFrames) {
    std::vector<std::size_t> found;
    // Starting with the silence already served lets a sound at index 0 count. With quietFrames 3,
    // the samples 1 0 0 1 0 0 0 1 give onsets 0 and 7; the gap before index 3 is too short.
    int64_t quiet = quietFrames;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0.0f) {
            ++quiet;
            continue;
        }
        if (quiet >= quietFrames) {
            found.push_back(i);
        }
        quiet = 0;
    }
    return found;
}

int64_t firstDifference(const std::vector<float>& samples, std::size_t a, std::size_t b,
                        std::size_t length, float tolerance) {
    // A run that passes the end returns 0, the same value as a difference at the first sample.
    if (std::max(a, b) + length > samples.size()) {
        return 0;
    }
    for (std::size_t i = 0; i < length; ++i) {
        // Written as a negated <= so that a NaN counts as a difference.
        if (!(std::fabs(samples[a + i] - samples[b + i]) <= tolerance)) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

}  // namespace capture
