#include <gtest/gtest.h>

#include <jack/jack.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "audio/Generator.h"
#include "audio/Pump.h"
#include "tests/audio/OutputCycles.h"
#include "tests/audio/RingState.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/LogCapture.h"

// The JACK output's client over Stop and Start, a suspended server and the device's ports.
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kPeriod = 256;

class JackLifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRingState();
        setenv("JUSTKEYS_AUDIO", "jack", 1);
        ASSERT_TRUE(server.start(44100, kPeriod)) << server.failure();
    }
    void TearDown() override { unsetenv("JUSTKEYS_AUDIO"); }

    JackTestServer server;
};

// Whether the recorder hears a note rendered now.
bool hearsANote(Generator& gen, JackRecorder& recorder) {
    recorder.recordUntil(recorder.framesSeen() + 2 * kPeriod);
    const std::size_t from = recorder.left().size();
    gen.render(440.0);
    recorder.recordUntil(recorder.framesSeen() + 7056 + 8 * kPeriod);
    const std::vector<float> heard(recorder.left().begin() + static_cast<long>(from),
                                   recorder.left().end());
    return capture::peak(heard) > 0.1f;
}

// The ports a port of the server is connected to.
std::vector<std::string> connectionsOf(const std::string& port) {
    jack_client_t* client = jack_client_open("port-check", JackNoStartServer, nullptr);
    std::vector<std::string> names;
    if (client == nullptr) {
        return names;
    }
    if (jack_port_t* found = jack_port_by_name(client, port.c_str())) {
        const char** connected = jack_port_get_all_connections(client, found);
        for (int i = 0; connected != nullptr && connected[i] != nullptr; ++i) {
            names.emplace_back(connected[i]);
        }
        jack_free(static_cast<void*>(connected));
    }
    jack_client_close(client);
    return names;
}

TEST_F(JackLifecycleTest, AConnectionMadeByAnotherClientSurvivesStopAndStart) {
    Generator gen;
    gen.setup();
    ASSERT_TRUE(gen.startGen());
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.connectTo("justkeys"));  // as a patchbay would
    ASSERT_TRUE(hearsANote(gen, recorder));

    EXPECT_TRUE(gen.stopGen());
    EXPECT_FALSE(gen.outputStatus().running);
    EXPECT_EQ(connectionsOf("justkeys:out_1"),
              (std::vector<std::string>{"system:playback_1", "justkeys-recorder:in_1"}));
    ASSERT_TRUE(gen.startGen());
    EXPECT_TRUE(hearsANote(gen, recorder));  // not connected again
    // Start connects the playback ports once, not again.
    EXPECT_EQ(connectionsOf("justkeys:out_2"),
              (std::vector<std::string>{"system:playback_2", "justkeys-recorder:in_2"}));
    EXPECT_TRUE(gen.stopGen());
}

TEST_F(JackLifecycleTest, AStoppedOutputPlaysSilence) {
    Generator gen;
    gen.setup();
    ASSERT_TRUE(gen.startGen());
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.connectTo("justkeys"));
    EXPECT_TRUE(gen.stopGen());
    gen.render(440.0);
    recorder.recordUntil(recorder.framesSeen() + 7056 + 8 * kPeriod);
    EXPECT_EQ(capture::peak(recorder.left()), 0.0f);
    EXPECT_EQ(capture::peak(recorder.right()), 0.0f);
}

// Resumes the server if it is still suspended after a while, so that a call that waits for it
// fails the test instead of hanging it.
class ResumeIfHanging {
  public:
    explicit ResumeIfHanging(JackTestServer& server)
        : thread_([this, &server] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(20), [this] { return finished_; })) {
                  hung_ = true;
                  server.resume();
              }
          }) {}
    ~ResumeIfHanging() { finish(); }
    // True when the calls returned before it had to resume the server.
    bool finish() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
        return !hung_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool hung_ = false;
    std::thread thread_;
};

// A suspended server answers no one until it is resumed: so Stop, and the close of a quit, return
// while it is suspended (the close after its time limit, leaving the client), not once it runs.
TEST_F(JackLifecycleTest, StopAndCloseDuringASuspendedServerReturnAtOnce) {
    auto gen = std::make_unique<Generator>();
    gen->setup();
    ASSERT_TRUE(gen->startGen());
    ASSERT_TRUE(outputCycles::waitFor(10)) << "the output's cycles do not run";
    server.suspend();
    ASSERT_TRUE(outputCycles::waitUntilStopped(kPeriod))
        << "the output's cycles ran on with the server suspended";

    ResumeIfHanging watch(server);
    const auto stopping = Clock::now();
    EXPECT_TRUE(gen->stopGen());
    const auto stopped = Clock::now() - stopping;

    LogCapture log;
    const auto quitting = Clock::now();
    audio::defOUInst.reset();  // closes the client, as a quit or a new output does
    const auto quit = Clock::now() - quitting;
    EXPECT_TRUE(watch.finish()) << "Stop or the close waited for the suspended server";
    bool abandoned = false;
    for (const auto& line : log.lines()) {
        abandoned = abandoned || line ==
                                     "The JACK server did not answer within 500 ms: its "
                                     "client is left to close.";
    }
    EXPECT_TRUE(abandoned);
    server.resume();
    std::printf("stop took %lld us, closing %lld ms while the server was suspended\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(stopped).count()),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(quit).count()));
}

TEST_F(JackLifecycleTest, ADeviceThatMatchesNoPortFailsTheStartNamingThePorts) {
    setenv("JUSTKEYS_AUDIO", "jack:nonexistentport", 1);
    Generator gen;
    gen.setup();
    LogCapture log;
    EXPECT_FALSE(gen.startGen());
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "The JACK device \"nonexistentport\" matches no playback port; the "
                               "playback ports are: system:playback_1, system:playback_2."});
    EXPECT_FALSE(gen.outputStatus().running);
}

struct DeviceCase {
    const char* device;
    const char* left;
    const char* right;
};

// Prints as the device's name, so that the test names stay readable and stable.
void PrintTo(const DeviceCase& c, std::ostream* out) {
    *out << c.device;
}
std::string deviceName(const ::testing::TestParamInfo<DeviceCase>& param) {
    return param.param.device;
}

class JackDeviceTest : public JackLifecycleTest,
                       public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(JackDeviceTest, ConnectsTheChannelsToTheMatchingPorts) {
    setenv("JUSTKEYS_AUDIO", (std::string("jack:") + GetParam().device).c_str(), 1);
    Generator gen;
    gen.setup();
    ASSERT_TRUE(gen.startGen());
    EXPECT_EQ(connectionsOf("justkeys:out_1"), std::vector<std::string>{GetParam().left});
    EXPECT_EQ(connectionsOf("justkeys:out_2"), std::vector<std::string>{GetParam().right});
    EXPECT_TRUE(gen.stopGen());
}

// One matching port feeds both channels.
INSTANTIATE_TEST_SUITE_P(
    Devices, JackDeviceTest,
    ::testing::Values(DeviceCase{"system", "system:playback_1", "system:playback_2"},
                      DeviceCase{"playback_1", "system:playback_1", "system:playback_1"},
                      DeviceCase{"playback_2", "system:playback_2", "system:playback_2"}),
    deviceName);

}  // namespace
