/*
 * Plays slices from a SliceSink through an RtAudio stream, whose callback thread asks for them
 * while the main thread opens, starts and stops it. open keeps the sink and tries the stream once;
 * start opens it anew and runs it, so open has to come first. The two threads share atomics, which
 * status reads: the counts and the rate in the object, the failure flag in a global.
 */
#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "platform/OutputBackEnd.h"
#include "platform/RtAudioBorder.h"
#include "platform/Threads.h"

// PulseAudio and ALSA through RtAudio. The stream is open only while the output runs.
namespace platform {
namespace {

// Set by RtAudio's error callback, which carries no context; one output runs at a time.
std::atomic<bool> streamFailed{false};

// Any thread (RtAudio's).
void onStreamError(RtAudioError::Type type, const std::string&) {
    // Warnings leave the flag alone; any other type marks the stream as failed until the next
    // start.
    if (type != RtAudioError::WARNING && type != RtAudioError::DEBUG_WARNING) {
        streamFailed.store(true, std::memory_order_release);
    }
}

bool compiled(RtAudio::Api api) {
    std::vector<RtAudio::Api> apis;
    // Asked for an API it was built without, RtAudio's constructor would try the others, so
    // makeRtAudio checks here first.
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

RtAudio::Api apiOf(AudioBackEnd backEnd) {
    switch (backEnd) {
        case AudioBackEnd::pulse:
            return RtAudio::LINUX_PULSE;
        case AudioBackEnd::alsa:
            return RtAudio::LINUX_ALSA;
        case AudioBackEnd::jack:
        case AudioBackEnd::null:
            break;
    }
    return RtAudio::RTAUDIO_DUMMY;
}

class RtAudioOutput final : public OutputBackEnd {
  public:
    RtAudioOutput(std::unique_ptr<RtAudio> rt, unsigned int device)
        : rt_(std::move(rt)), device_(device) {}
    // Closes the stream while the members the callback uses still exist; rt_, declared first,
    // would otherwise be destroyed after the counters.
    ~RtAudioOutput() override { closeStream(); }

    // Main thread. The stream is opened to prove it can be, then closed again.
    int32_t open(SliceSink& sink, uint32_t sliceFrames) override {
        JUSTKEYS_ASSERT_MAIN_THREAD();
        sink_ = &sink;
        const int32_t status = openStream(sliceFrames);
        // The slice length and rate the device granted stay stored after this, so status can
        // report them before start.
        closeStream();
        return status;
    }

    // Main thread.
    int32_t start(uint32_t sliceFrames) override {
        JUSTKEYS_ASSERT_MAIN_THREAD();
        // Cleared before the stream opens, so that an error reported during opening is not wiped
        // out.
        streamFailed.store(false, std::memory_order_release);
        const int32_t opened = openStream(sliceFrames);
        if (opened != kNoError) {
            return opened;
        }
        // Stays false both when startStream throws and when the stream does not run afterwards, so
        // one test covers both.
        bool running = false;
        rtAudioCall([&] {
            rt_->startStream();
            running = rt_->isStreamRunning();
        });
        if (!running) {
            closeStream();
            return kDeviceFailed;
        }
        return kNoError;
    }

    // Main thread.
    void stop() override {
        JUSTKEYS_ASSERT_MAIN_THREAD();
        // abortStream drops what is still queued instead of playing it out. The close is a call of
        // its own, so it is tried even if this one throws.
        rtAudioCall([&] {
            if (rt_->isStreamRunning()) {
                rt_->abortStream();
            }
        });
        closeStream();
    }

    // Main thread.
    void close() override { stop(); }

    // Any thread.
    BackEndStatus status() const override {
        return {sliceFrames_.load(std::memory_order_relaxed),
                underruns_.load(std::memory_order_relaxed),
                streamFailed.load(std::memory_order_acquire),
                sampleRate_.load(std::memory_order_relaxed)};
    }

  private:
    // Audio thread (RtAudio's callback thread).
    static int callback(void* out, void*, unsigned int frames, double, RtAudioStreamStatus status,
                        void* self) noexcept {
        auto& output = *static_cast<RtAudioOutput*>(self);
        if ((status & RTAUDIO_OUTPUT_UNDERFLOW) != 0) {
            output.underruns_.fetch_add(1, std::memory_order_relaxed);
        }
        // The channels lie one after the other, not interleaved: with 256 frames, left is samples
        // 0 to 255 and right starts at 256. streamOptions and outputParameters must keep asking
        // for this layout.
        float* left = static_cast<float*>(out);
        output.sink_->renderSlice(left, left + frames, frames);
        return 0;
    }

    // Main thread. At the device's preferred rate, the ring's where it names none.
    int32_t openStream(uint32_t sliceFrames) {
        auto parameters = outputParameters(device_);
        auto options = streamOptions();
        // RtAudio may change this to the length the device takes; the changed value is what gets
        // stored below.
        unsigned int frames = sliceFrames;
        // Zero means failure: it stays so if a call throws or the stream is not open.
        unsigned int rate = 0;
        rtAudioCall([&] {
            unsigned int preferred = rt_->getDeviceInfo(device_).preferredSampleRate;
            if (preferred == 0) {
                preferred = kSampleRate;
            }
            rt_->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, preferred, &frames, callback,
                            this, &options, onStreamError);
            if (rt_->isStreamOpen()) {
                rate = rt_->getStreamSampleRate();
            }
        });
        if (rate == 0) {
            closeStream();
            return kDeviceFailed;
        }
        sampleRate_.store(rate, std::memory_order_relaxed);
        sliceFrames_.store(frames, std::memory_order_relaxed);
        return kNoError;
    }

    // Main thread.
    void closeStream() {
        rtAudioCall([&] {
            if (rt_->isStreamOpen()) {
                rt_->closeStream();
            }
        });
    }

    const std::unique_ptr<RtAudio> rt_;
    const unsigned int device_;
    SliceSink* sink_ = nullptr;
    std::atomic<uint32_t> sliceFrames_{0};
    std::atomic<uint32_t> sampleRate_{kSampleRate};
    // Not reset by start, so it counts over the object's whole life.
    std::atomic<uint64_t> underruns_{0};
};

}  // namespace

std::unique_ptr<RtAudio> makeRtAudio(AudioBackEnd backEnd) {
    const RtAudio::Api api = apiOf(backEnd);
    if (!compiled(api)) {
        return nullptr;
    }
    std::unique_ptr<RtAudio> rt;
    // If the constructor throws, rt stays null, and that is what the caller gets.
    rtAudioCall([&] {
        rt = std::make_unique<RtAudio>(api);
        rt->showWarnings(false);
    });
    return rt;
}

RtAudio::StreamParameters outputParameters(unsigned int device) {
    RtAudio::StreamParameters parameters;
    parameters.deviceId = device;
    parameters.nChannels = 2;
    parameters.firstChannel = 0;
    return parameters;
}

RtAudio::StreamOptions streamOptions() {
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED;
    options.streamName = "justkeys";
    return options;
}

std::unique_ptr<OutputBackEnd> makeRtAudioOutput(const AudioComponent& component) {
    auto rt = makeRtAudio(component.backEnd);
    if (!rt) {
        return nullptr;
    }
    // Null as well when the memory fails. No stream is opened yet.
    return std::unique_ptr<OutputBackEnd>(new (std::nothrow)
                                              RtAudioOutput(std::move(rt), component.device));
}

}  // namespace platform
