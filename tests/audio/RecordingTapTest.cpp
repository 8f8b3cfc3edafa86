#include <gtest/gtest.h>

#include <unistd.h>

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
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

// What the tap wrote and the recorder heard of one note, each from its first sound on.
struct Take {
    std::vector<float> tapped;
    std::vector<float> played;
    int xruns = 0;  // told by the server while the notes played
    int64_t lost = 0;
    // The first sample of the note's first `length` where the two differ; `length` when none.
    std::size_t firstDifference(std::size_t length) const {
        if (tapped.size() < length || played.size() < length) {
            return 0;
        }
        const auto differs = std::mismatch(
            tapped.begin(), tapped.begin() + static_cast<long>(length), played.begin());
        return static_cast<std::size_t>(differs.first - tapped.begin());
    }
};

// Renders a note while the tap records into `path`, lets the recorder go while the output plays
// on, and renders another note after it.
Take recordANote(Generator& gen, JackRecorder& heard, const std::string& path) {
    Take take;
    std::filesystem::remove(path);
    heard.recordUntil(heard.framesSeen() + 4 * kPeriod);
    const std::size_t from = heard.left().size();
    const int xrunsBefore = heard.xruns();
    auto recorder = std::make_unique<record::Recorder>(1 << 18);
    if (!recorder->start(path, {record::FileType::Wav, record::SampleFormat::Float32, kRate})) {
        ADD_FAILURE() << "the recording could not start at " << path;
        return take;
    }
    gen.setRecordingTap(recorder.get());
    gen.render(440.0);
    heard.recordUntil(heard.framesSeen() + kRate / 2);
    gen.setRecordingTap(nullptr);
    recorder->stop();
    take.lost = recorder->framesLost();
    recorder.reset();  // while the output plays on
    gen.render(440.0);
    heard.recordUntil(heard.framesSeen() + kRate / 4);
    take.xruns = heard.xruns() - xrunsBefore;
    take.tapped = fromTheSound(leftOf(path));
    take.played = fromTheSound(
        std::vector<float>(heard.left().begin() + static_cast<long>(from), heard.left().end()));
    std::filesystem::remove(path);
    return take;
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
    const std::size_t note = static_cast<std::size_t>(0.160 * kRate);
    // A cycle that a busy machine made late leaves a gap in what the recorder heard that the
    // device never played: such a note is played again, up to three times in all.
    Take take = recordANote(gen, heard, path);
    for (int again = 0; again < 2 && take.firstDifference(note) < note && take.xruns > 0; ++again) {
        std::printf("%d xruns while the note played, and what was heard differs: played again\n",
                    take.xruns);
        take = recordANote(gen, heard, path);
    }
    EXPECT_TRUE(gen.stopGen());
    unsetenv("JUSTKEYS_AUDIO");

    if (take.firstDifference(note) < note && take.xruns > 0) {
        GTEST_SKIP() << take.xruns << " xruns in the last of three notes, and each heard apart "
                     << "from what was tapped: not compared";
    }
    ASSERT_GE(take.tapped.size(), note);
    ASSERT_GE(take.played.size(), note);
    EXPECT_EQ(take.lost, 0);
    EXPECT_EQ(take.firstDifference(note), note) << "the first sample apart; xruns: " << take.xruns;
    EXPECT_GT(capture::peak(take.tapped), 0.25f);
}

}  // namespace
