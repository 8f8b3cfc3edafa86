#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <jack/jack.h>
#include <unistd.h>

#include "platform/AudioOutput.h"
#include "tests/platform/SilentOutput.h"
#include "tests/support/JackTestServer.h"

namespace {

// Another client on the server that misses one cycle's deadline by far.
class LateClient {
  public:
    LateClient() {
        client_ = jack_client_open("late-client", JackNoStartServer, nullptr);
        if (client_ != nullptr) {
            jack_set_process_callback(client_, process, this);
            jack_activate(client_);
        }
    }
    ~LateClient() {
        if (client_ != nullptr) {
            jack_client_close(client_);
        }
    }
    bool open() const { return client_ != nullptr; }
    void beLate() { late_.store(true, std::memory_order_release); }
    // Waits until this client has run that many cycles more; false if it did not within 5 s.
    bool waitForCycles(uint64_t count) const {
        const uint64_t until = cycles_.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (cycles_.load() < until) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

  private:
    static int process(jack_nframes_t, void* arg) {
        auto* const self = static_cast<LateClient*>(arg);
        self->cycles_.fetch_add(1);
        if (self->late_.exchange(false, std::memory_order_acquire)) {
            usleep(50000);  // a period is 1.5 ms
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    std::atomic<bool> late_{false};
    std::atomic<uint64_t> cycles_{0};
};

// A cycle that misses its deadline is an underrun the server reports to every client (an xrun).
TEST(Underruns, JackXrunsAreCounted) {
    JackTestServer server;
    ASSERT_TRUE(server.start(44100, 64)) << server.failure();
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    platform::AudioOutputHandle output;
    ASSERT_EQ(platform::openOutput(platform::findDefaultOutput(kDefaultOutput), output), 0);
    ASSERT_EQ(platform::setRenderCallback(output.get(), {silence, nullptr}), 0);
    ASSERT_EQ(platform::initializeOutput(output.get()), 0);
    ASSERT_EQ(platform::startOutput(output.get()), 0);
    EXPECT_EQ(platform::outputStatus(output.get()).sliceFrames, 64U);
    LateClient late;
    ASSERT_TRUE(late.open());
    // Some 300 cycles (0.4 s) in, the underruns of the start and of the new client are counted:
    // the next one is the late cycle's.
    ASSERT_TRUE(late.waitForCycles(300)) << "the late client's cycles do not run";
    const uint64_t before = platform::outputStatus(output.get()).underruns;
    late.beLate();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (platform::outputStatus(output.get()).underruns == before &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(platform::outputStatus(output.get()).underruns, before);
    EXPECT_EQ(platform::stopOutput(output.get()), 0);
    unsetenv("JUSTKEYS_AUDIO");
}

}  // namespace
