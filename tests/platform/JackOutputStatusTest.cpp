#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/OutputBackEnd.h"
#include "tests/support/JackTestServer.h"

namespace {

class SilentSink final : public platform::SliceSink {
  public:
    void renderSlice(float* left, float* right, uint32_t frames) noexcept override {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
    }
    void takeMidi(const uint8_t*, std::size_t, uint32_t) noexcept override {}
};

// Asks the status on a thread of its own, over and over, until it is destroyed.
class StatusReader {
  public:
    explicit StatusReader(const platform::OutputBackEnd& output)
        : thread_([this, &output] {
              while (!done_.load()) {
                  static_cast<void>(output.status());
                  reads_.fetch_add(1);
              }
          }) {}
    ~StatusReader() {
        done_.store(true);
        thread_.join();
    }
    // Waits until the reader asked `more` times after now.
    void waitFor(uint64_t more) const {
        const uint64_t until = reads_.load() + more;
        while (reads_.load() < until) {
            std::this_thread::yield();
        }
    }

  private:
    std::atomic<bool> done_{false};
    std::atomic<uint64_t> reads_{0};
    std::thread thread_;
};

// status() is for any thread: asked while the main thread closes clients (each on a thread of
// its own, which destroys it) and opens new ones, it reads only what the output holds. The
// sanitizer builds see any read of a client that was closed.
TEST(JackOutputStatus, AnyThreadMayAskWhileClientsComeAndGo) {
    JackTestServer server;
    ASSERT_TRUE(server.start(44100, 256)) << "the test's JACK server did not start";
    const std::unique_ptr<platform::OutputBackEnd> output =
        platform::makeJackOutput({platform::AudioBackEnd::jack, 0, "", 256});
    ASSERT_TRUE(output);
    SilentSink sink;
    {
        StatusReader reader(*output);
        for (int round = 0; round < 20; ++round) {
            ASSERT_EQ(output->open(sink, 256), platform::kNoError) << round;
            reader.waitFor(100);
            EXPECT_EQ(output->status().sliceFrames, 256U);
            EXPECT_FALSE(output->status().failed);
            output->close();
            reader.waitFor(100);
        }
    }

    // A server that went away: the output says so, also once it let the client go, until a
    // client of a new server replaces it.
    ASSERT_EQ(output->open(sink, 256), platform::kNoError);
    StatusReader reader(*output);
    server.stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!output->status().failed && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(output->status().failed);
    output->close();
    EXPECT_TRUE(output->status().failed);
    ASSERT_TRUE(server.start(44100, 256)) << "the test's JACK server did not start again";
    ASSERT_EQ(output->open(sink, 256), platform::kNoError);
    EXPECT_FALSE(output->status().failed);
    output->close();
}

}  // namespace
