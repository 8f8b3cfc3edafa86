#include <gtest/gtest.h>

#include <unistd.h>

#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/Generator.h"
#include "record/Recorder.h"
#include "tests/audio/RingState.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"

// The recording tap takes what the device plays, after the limiter, sample for sample.
namespace {

constexpr uint32_t kPeriod = 256;
constexpr int kRate = 48000;

// The left channel of a two-channel sound file.
std::vector<float> leftOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> left;
    if (sound == nullptr || info.channels != 2) {
        return left;
    }
    std::vector<float> frame(2);
    while (sf_readf_float(sound, frame.data(), 1) == 1) {
        left.push_back(frame[0]);
    }
    sf_close(sound);
    return left;
}

// The samples from the first one above zero on.
std::vector<float> fromTheSound(const std::vector<float>& samples) {
    const int64_t first = capture::firstAbove(samples);
    return first < 0
               ? std::vector<float>{}
               : std::vector<float>(samples.begin() + static_cast<long>(first), samples.end());
}

TEST(RecordingTap, RecordsWhatTheDevicePlaysAndLetsTheRecorderGo) {
    JackTestServer server;
    ASSERT_TRUE(server.start(kRate, kPeriod)) << server.failure();
    resetRingState();
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    Generator gen;
    gen.setup();
    ASSERT_TRUE(gen.startGen());
    JackRecorder heard;
    ASSERT_TRUE(heard.open());
    ASSERT_TRUE(heard.connectTo("justkeys"));

    // Named with the process id: another test run on the machine writes the same name.
    const auto path = (std::filesystem::temp_directory_path() /
                       ("justkeys-tap-test-" + std::to_string(getpid()) + ".wav"))
                          .string();
    std::filesystem::remove(path);
    auto recorder = std::make_unique<record::Recorder>(1 << 18);
    ASSERT_TRUE(
        recorder->start(path, {record::FileType::Wav, record::SampleFormat::Float32, kRate}));
    gen.setRecordingTap(recorder.get());
    heard.recordUntil(heard.framesSeen() + 4 * kPeriod);
    gen.render(440.0);
    heard.recordUntil(heard.framesSeen() + kRate / 2);
    gen.setRecordingTap(nullptr);
    recorder->stop();
    recorder.reset();  // while the output plays on
    gen.render(440.0);
    heard.recordUntil(heard.framesSeen() + kRate / 4);
    EXPECT_TRUE(gen.stopGen());
    unsetenv("JUSTKEYS_AUDIO");

    const std::vector<float> tapped = fromTheSound(leftOf(path));
    const std::vector<float> played = fromTheSound(heard.left());
    std::filesystem::remove(path);
    const std::size_t note = static_cast<std::size_t>(0.160 * kRate);
    ASSERT_GE(tapped.size(), note);
    ASSERT_GE(played.size(), note);
    EXPECT_TRUE(
        std::equal(tapped.begin(), tapped.begin() + static_cast<long>(note), played.begin()));
    EXPECT_GT(capture::peak(tapped), 0.25f);
}

}  // namespace
