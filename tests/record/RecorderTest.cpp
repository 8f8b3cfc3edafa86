#include <gtest/gtest.h>

#include <signal.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "record/Recorder.h"
#include "tests/support/LogCapture.h"

// Real files on disk, written by the recorder's own thread and read back with libsndfile.
namespace {

using record::FileType;
using record::Recorder;
using record::RecordingFormat;
using record::SampleFormat;

constexpr int kRate = 48000;
constexpr std::size_t kQueueFrames = 4 * kRate;

// A known stereo signal, the same in every process of this binary: a tone and, on the right,
// another one, so that swapped or shifted channels show.
float sampleAt(std::size_t frame, int channel) {
    const double t = static_cast<double>(frame) / kRate;
    const double hz = channel == 0 ? 440.0 : 661.0;
    return static_cast<float>(0.5 * std::sin(2.0 * M_PI * hz * t));
}

// Pushes frames [from, from + frames) of the signal in one slice, as the audio thread would.
void pushSignal(Recorder& recorder, std::size_t from, std::size_t frames) {
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = sampleAt(from + i, 0);
        right[i] = sampleAt(from + i, 1);
    }
    recorder.push(left.data(), right.data(), frames);
}

struct SoundFile {
    bool opened = false;
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    std::size_t frames() const { return samples.size() / 2; }
};

SoundFile readSoundFile(const std::string& path) {
    SoundFile file;
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    if (sound == nullptr) {
        return file;
    }
    file.opened = true;
    file.rate = info.samplerate;
    file.channels = info.channels;
    std::vector<float> buffer(4096 * 2);
    sf_count_t got = 0;
    while ((got = sf_readf_float(sound, buffer.data(), 4096)) > 0) {
        file.samples.insert(file.samples.end(), buffer.begin(), buffer.begin() + 2 * got);
    }
    sf_close(sound);
    return file;
}

// The number of frames from the start that hold the signal to within `tolerance`.
std::size_t matchingFrames(const SoundFile& file, float tolerance) {
    for (std::size_t i = 0; i < file.frames(); ++i) {
        if (std::fabs(file.samples[2 * i] - sampleAt(i, 0)) > tolerance ||
            std::fabs(file.samples[2 * i + 1] - sampleAt(i, 1)) > tolerance) {
            return i;
        }
    }
    return file.frames();
}

// Named with the process id: another test run on the machine writes the same names.
std::string freshPath(const std::string& name) {
    const std::string path =
        testing::TempDir() + "justkeys-" + std::to_string(getpid()) + "-" + name;
    std::remove(path.c_str());
    return path;
}

bool waitFor(const auto& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A small tmpfs of our own, where root may mount one; unmounted at the end.
class TmpfsMount {
  public:
    bool mount(const std::string& options) {
        char pattern[] = "/tmp/justkeys-tmpfs-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            return false;
        }
        dir_ = pattern;
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        return mounted_;
    }
    bool remountReadOnly() {
        return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) {
            umount2(dir_.c_str(), MNT_DETACH);
        }
        if (!dir_.empty()) {
            rmdir(dir_.c_str());
        }
    }
    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
    bool mounted_ = false;
};

struct FormatCase {
    const char* name;
    RecordingFormat format;
    float tolerance;  // the sample format's quantisation
};

TEST(Recorder, RecordsWhatWasPushedSampleForSample) {
    const FormatCase cases[] = {
        {"float.wav", {FileType::Wav, SampleFormat::Float32, kRate}, 0.0f},
        {"int24.wav", {FileType::Wav, SampleFormat::Int24, kRate}, 1.0f / (1 << 23)},
        {"int24.flac", {FileType::Flac, SampleFormat::Int24, kRate}, 1.0f / (1 << 23)},
        {"44100.wav", {FileType::Wav, SampleFormat::Float32, 44100}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = freshPath(c.name);
        Recorder recorder(kQueueFrames);
        pushSignal(recorder, 0, 512);  // before the start: not recorded
        LogCapture log;
        ASSERT_TRUE(recorder.start(path, c.format));
        EXPECT_TRUE(recorder.recording());
        // Slices of changing lengths, as back ends deliver them, 1.5 s in all.
        std::size_t pushed = 0;
        for (std::size_t length = 1; pushed < 72000; length = length % 1021 + 97) {
            pushSignal(recorder, pushed, length);
            pushed += length;
        }
        recorder.stop();
        EXPECT_FALSE(recorder.recording());
        EXPECT_EQ(recorder.framesWritten(), static_cast<int64_t>(pushed));
        EXPECT_EQ(recorder.framesLost(), 0);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"Recording to " + path}));

        const SoundFile file = readSoundFile(path);
        ASSERT_TRUE(file.opened);
        EXPECT_EQ(file.rate, c.format.sampleRate);
        EXPECT_EQ(file.channels, 2);
        EXPECT_EQ(file.frames(), pushed);
        EXPECT_EQ(matchingFrames(file, c.tolerance * 1.01f), pushed);
        std::remove(path.c_str());
    }
}

TEST(Recorder, AFileThatCannotBeCreatedEndsWithItsReason) {
    const std::string plainFile = freshPath("plain-file");
    const std::string existing = freshPath("existing.wav");
    for (const auto& name : {plainFile, existing}) {
        std::FILE* file = std::fopen(name.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    struct Case {
        std::string path;
        RecordingFormat format;
        std::string line;
    };
    // Root may write anywhere it has permission bits for; not under a file, nor over a file.
    std::vector<Case> cases = {
        {plainFile + "/take.wav",
         {},
         "Recording could not start: " + plainFile +
             "/take.wav cannot be created (Not a directory)"},
        {existing,
         {},
         "Recording could not start: " + existing + " cannot be created (File exists)"},
        {freshPath("float.flac"),
         {FileType::Flac, SampleFormat::Float32, kRate},
         "Recording could not start: FLAC holds no 32-bit float samples"},
    };
    TmpfsMount readOnly;
    if (readOnly.mount("size=64k") && readOnly.remountReadOnly()) {
        cases.push_back({readOnly.dir() + "/take.wav",
                         {},
                         "Recording could not start: " + readOnly.dir() +
                             "/take.wav cannot be created (Read-only file system)"});
    } else {
        std::printf("No tmpfs could be mounted here: the read-only directory is not tried\n");
    }
    for (const auto& c : cases) {
        Recorder recorder(kQueueFrames);
        LogCapture log;
        EXPECT_FALSE(recorder.start(c.path, c.format));
        EXPECT_FALSE(recorder.recording());
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
    std::remove(plainFile.c_str());
    std::remove(existing.c_str());
}

// Ignores SIGXFSZ and limits the size of the files this process writes, for as long as it lives.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    sighandler_t previous_{};
};

TEST(Recorder, AFullDiskEndsTheRecordingAndKeepsWhatWasWritten) {
    constexpr std::size_t kDiskBytes = 256 * 1024;
    TmpfsMount disk;
    std::string path;
    std::string reason;
    std::unique_ptr<FileSizeLimit> limit;
    if (disk.mount("size=256k")) {
        path = disk.dir() + "/take.wav";
        reason = "No space left on device";
    } else {
        // Where no file system can be mounted, a limit on the size of files stands in for it.
        std::printf("No tmpfs could be mounted here: RLIMIT_FSIZE stands in for a full disk\n");
        path = freshPath("limited.wav");
        reason = "File too large";
        limit = std::make_unique<FileSizeLimit>(kDiskBytes);
    }
    Recorder recorder(kQueueFrames);
    LogCapture log;
    ASSERT_TRUE(recorder.start(path, {FileType::Wav, SampleFormat::Float32, kRate}));
    // One second is 384 kB in this format: more than the disk holds.
    std::size_t pushed = 0;
    while (pushed < 2 * kRate && !recorder.failed()) {
        pushSignal(recorder, pushed, 480);
        pushed += 480;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(waitFor([&] { return recorder.failed(); }, 5000));
    EXPECT_TRUE(recorder.recording());  // until the window stops it
    recorder.stop();
    limit.reset();

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string start =
        "Recording stopped: " + path + " could not be written further (" + reason + "); the ";
    EXPECT_EQ(lines[1].substr(0, start.size()), start) << lines[1];
    EXPECT_NE(lines[1].find(" s recorded before are kept"), std::string::npos) << lines[1];

    const SoundFile file = readSoundFile(path);
    ASSERT_TRUE(file.opened);
    // Nearly all the disk's room holds the signal, from its first frame.
    EXPECT_GT(file.frames(), kDiskBytes / 8 / 2);
    EXPECT_LE(file.frames(), kDiskBytes / 8);
    EXPECT_EQ(matchingFrames(file, 0.0f), file.frames());
    std::remove(path.c_str());
}

TEST(Recorder, AWriterThatFallsBehindCountsTheFramesLost) {
    const std::string path = freshPath("lost.wav");
    Recorder recorder(256);  // a queue far too short for a burst of 6400 frames
    LogCapture log;
    ASSERT_TRUE(recorder.start(path, {FileType::Wav, SampleFormat::Float32, kRate}));
    for (int i = 0; i < 100; ++i) {
        pushSignal(recorder, 0, 64);
    }
    recorder.stop();
    EXPECT_GT(recorder.framesLost(), 0);
    EXPECT_EQ(recorder.framesWritten() + recorder.framesLost(), 6400);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Recording lost " + std::to_string(recorder.framesLost()) +
                            " frames: the disk could not keep up");
    EXPECT_EQ(readSoundFile(path).frames(), static_cast<std::size_t>(recorder.framesWritten()));
    std::remove(path.c_str());
}

// A child process records in real time until it is killed; the file it leaves must play and
// hold the signal up to about a second before the kill.
TEST(Recorder, AKilledRecordingStaysPlayableUpToItsLastSecond) {
    constexpr double kKillAfter = 2.5;
    constexpr std::size_t kSlice = 480;  // 10 ms
    const FormatCase cases[] = {
        {"killed.wav", {FileType::Wav, SampleFormat::Float32, kRate}, 0.0f},
        {"killed.flac", {FileType::Flac, SampleFormat::Int24, kRate}, 1.0f / (1 << 23)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = freshPath(c.name);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Recorder recorder(kQueueFrames);
            if (!recorder.start(path, c.format)) {
                _exit(1);
            }
            const char byte = 'x';
            (void)!write(ready[1], &byte, 1);
            const auto begin = std::chrono::steady_clock::now();
            for (std::size_t frame = 0;; frame += kSlice) {
                pushSignal(recorder, frame, kSlice);
                std::this_thread::sleep_until(
                    begin + std::chrono::microseconds((frame + kSlice) * 1000000 / kRate));
            }
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::duration<double>(kKillAfter));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const SoundFile file = readSoundFile(path);
        ASSERT_TRUE(file.opened);
        const double seconds = static_cast<double>(file.frames()) / kRate;
        std::printf("%s killed after %.1f s holds %.3f s\n", c.name, kKillAfter, seconds);
        EXPECT_GE(seconds, kKillAfter - 1.25);
        EXPECT_LE(seconds, kKillAfter + 0.1);
        EXPECT_EQ(matchingFrames(file, c.tolerance * 1.01f), file.frames());
        std::remove(path.c_str());
    }
}

}  // namespace
