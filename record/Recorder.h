#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Records what the output plays to a sound file. The audio thread hands each slice to push();
// a writer thread of the recorder's own takes the slices from a lock-free queue and writes
// them, so the audio thread never waits for a disk. The file's header is brought up to date
// and the data flushed to the disk about every second, so that a recording stays playable up
// to its last second when the program is killed or the power goes.
namespace record {

enum class FileType { Wav, Flac };
enum class SampleFormat { Int24, Float32 };  // FLAC holds integers only

struct RecordingFormat {
    FileType type = FileType::Wav;
    SampleFormat samples = SampleFormat::Int24;
    int sampleRate = 48000;
};

class Recorder {
  public:
    // The queue holds queueFrames stereo frames, allocated here and never again: a few
    // seconds at the device's rate let the writer fall behind that long without a loss. Its
    // memory is first touched by the first start(), not at the program's start.
    explicit Recorder(std::size_t queueFrames);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Creates the file (never replacing one) and starts the writer. False, with one log line,
    // when the file cannot be created. Main thread.
    bool start(const std::string& path, const RecordingFormat& format);
    // Writes what is queued, closes the file and logs what was lost, if anything; failed() is
    // true after it when the file's end could not be written. Main thread.
    void stop();

    // Queues one slice while recording; does nothing otherwise. A slice that does not fit
    // is dropped whole and counted as lost. Audio thread.
    void push(const float* left, const float* right, std::size_t frames) noexcept;

    // True from start() until stop(), also after the writer gave up. Any thread.
    bool recording() const noexcept { return active_.load(std::memory_order_acquire); }
    // True once the writer ended the recording by itself (a full disk, a write error), or when
    // the last header could not be written at stop(): the log line has said why; the window
    // should call stop(). Any thread.
    bool failed() const noexcept { return failed_.load(std::memory_order_acquire); }
    int64_t framesWritten() const noexcept { return written_.load(std::memory_order_relaxed); }
    int64_t framesLost() const noexcept { return lost_.load(std::memory_order_relaxed); }
    const std::string& path() const { return path_; }

  private:
    struct File;

    void writeLoop(std::unique_ptr<File> file);
    // Writes what the queue holds now; false when the file took less than it was given.
    bool drain(File& file);

    const std::size_t capacity_;  // frames
    const std::unique_ptr<float[]> queue_;
    bool queueMapped_ = false;                      // written through once, by the first start()
    alignas(64) std::atomic<std::size_t> head_{0};  // frames pushed, written by the audio thread
    alignas(64) std::atomic<std::size_t> tail_{0};  // frames taken, written by the writer
    std::atomic<bool> active_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int64_t> written_{0};
    std::atomic<int64_t> lost_{0};
    std::string path_;
    std::thread writer_;
};

}  // namespace record
