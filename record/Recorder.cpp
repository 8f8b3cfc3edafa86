#include "record/Recorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/Log.h"

namespace record {
namespace {

constexpr int kChannels = 2;
// The longest a recording's last part may go without a header that counts it.
constexpr auto kHeaderInterval = std::chrono::seconds(1);
// How often the writer looks into the queue: far below the queue's few seconds.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

int sndfileFormat(const RecordingFormat& format) {
    const int type = format.type == FileType::Wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC;
    const int samples =
        format.samples == SampleFormat::Float32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24;
    return type | samples;
}

}  // namespace

struct Recorder::File {
    SNDFILE* sound = nullptr;
    int descriptor = -1;
    int sampleRate = 0;
    std::string path;

    ~File() {
        if (sound != nullptr) {
            sf_close(sound);  // also closes the descriptor
        } else if (descriptor >= 0) {
            close(descriptor);
        }
    }

    // Brings the header up to date and the data onto the disk; false, with errno or the
    // file's error saying why, when either did not get there. Writer thread.
    bool commit() const {
        errno = 0;
        sf_command(sound, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        const bool header = sf_error(sound) == SF_ERR_NO_ERROR;
        return fdatasync(descriptor) == 0 && header;
    }

    // The final header and the close, each checked: a full disk can refuse the last header
    // that counts the recording's end. Writer thread.
    bool finish(std::string& reason) {
        bool done = commit();
        if (!done) {
            reason = errno != 0 ? std::strerror(errno) : sf_strerror(sound);
        }
        const int closed = sf_close(sound);
        sound = nullptr;  // the descriptor went with it
        descriptor = -1;
        if (closed != 0 && done) {
            done = false;
            reason = sf_error_number(closed);
        }
        return done;
    }
};

Recorder::Recorder(std::size_t queueFrames)
    : capacity_(std::max<std::size_t>(queueFrames, 1)),
      queue_(std::make_unique_for_overwrite<float[]>(kChannels * capacity_)) {}

Recorder::~Recorder() {
    stop();
}

bool Recorder::start(const std::string& path, const RecordingFormat& format) {
    if (recording()) {
        return true;
    }
    auto file = std::make_unique<File>();
    file->path = path;
    file->sampleRate = format.sampleRate;
    if (format.type == FileType::Flac && format.samples == SampleFormat::Float32) {
        platform::logLine("Recording could not start: FLAC holds no 32-bit float samples");
        return false;
    }
    // Our own descriptor, so that the data can be flushed to the disk as the header is.
    file->descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file->descriptor < 0) {
        platform::logLine("Recording could not start: " + path + " cannot be created (" +
                          std::strerror(errno) + ")");
        return false;
    }
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = kChannels;
    info.format = sndfileFormat(format);
    file->sound = sf_open_fd(file->descriptor, SFM_WRITE, &info, SF_TRUE);
    if (file->sound == nullptr) {
        platform::logLine("Recording could not start: " + path + " cannot be written (" +
                          sf_strerror(nullptr) + ")");
        unlink(path.c_str());
        return false;
    }
    // A float file's samples are as played; the header must not claim a peak it may not have.
    sf_command(file->sound, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    file->commit();

    if (!queueMapped_) {
        // Its pages are mapped here, by the main thread, not by the audio thread's first slices.
        std::fill_n(queue_.get(), kChannels * capacity_, 0.0f);
        queueMapped_ = true;
    }
    path_ = path;
    written_.store(0, std::memory_order_relaxed);
    lost_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    stopping_.store(false, std::memory_order_relaxed);
    // What an earlier recording left unwritten does not belong to this one.
    tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
    writer_ = std::thread(&Recorder::writeLoop, this, std::move(file));
    active_.store(true, std::memory_order_release);
    platform::logLine("Recording to " + path);
    return true;
}

void Recorder::stop() {
    if (!writer_.joinable()) {
        return;
    }
    active_.store(false, std::memory_order_release);
    stopping_.store(true, std::memory_order_release);
    writer_.join();
    if (const int64_t lost = lost_.load(std::memory_order_relaxed); lost > 0) {
        platform::logFormat("Recording lost %lld frames: the disk could not keep up",
                            static_cast<long long>(lost));
    }
}

void Recorder::push(const float* left, const float* right, std::size_t frames) noexcept {
    if (!active_.load(std::memory_order_acquire) || frames == 0) {
        return;
    }
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    if (frames > capacity_ - (head - tail)) {
        lost_.fetch_add(static_cast<int64_t>(frames), std::memory_order_relaxed);
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t slot = kChannels * ((head + i) % capacity_);
        queue_[slot] = left[i];
        queue_[slot + 1] = right[i];
    }
    head_.store(head + frames, std::memory_order_release);
}

bool Recorder::drain(File& file) {
    const std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    while (tail != head) {
        // The queued frames up to the end of the queue's memory, then those from its start.
        const std::size_t at = tail % capacity_;
        const std::size_t frames = std::min(head - tail, capacity_ - at);
        const auto count = static_cast<sf_count_t>(frames);
        const sf_count_t taken = sf_writef_float(file.sound, &queue_[kChannels * at], count);
        if (taken > 0) {
            written_.fetch_add(taken, std::memory_order_relaxed);
        }
        tail += frames;
        tail_.store(tail, std::memory_order_release);
        if (taken != count) {
            return false;
        }
    }
    return true;
}

void Recorder::writeLoop(std::unique_ptr<File> file) {
    auto committed = std::chrono::steady_clock::now();
    while (true) {
        const bool last = stopping_.load(std::memory_order_acquire);
        errno = 0;
        if (!drain(*file)) {
            const int error = errno;
            const double seconds = static_cast<double>(written_.load(std::memory_order_relaxed)) /
                                   std::max(file->sampleRate, 1);
            platform::logFormat(
                "Recording stopped: %s could not be written further (%s); the %.1f s recorded "
                "before are kept",
                file->path.c_str(), error != 0 ? std::strerror(error) : sf_strerror(file->sound),
                seconds);
            file->commit();
            failed_.store(true, std::memory_order_release);
            return;
        }
        if (last) {
            std::string reason;
            if (!file->finish(reason)) {
                platform::logFormat(
                    "Recording ended, but the end of %s could not be written (%s); it plays up "
                    "to the second before",
                    file->path.c_str(), reason.c_str());
                failed_.store(true, std::memory_order_release);
            }
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - committed >= kHeaderInterval) {
            file->commit();
            committed = now;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace record
