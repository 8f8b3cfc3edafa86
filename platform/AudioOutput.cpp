#include "platform/AudioOutput.h"

#include <RtAudio.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Log.h"
#include "platform/OutputLimiter.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kStallLimitNs = 500'000'000;  // no slice for this long: the output is gone
constexpr auto kWatchInterval = std::chrono::milliseconds(50);

// The render callback must never run for two outputs at once (a stalled output that comes back
// to life while its successor plays gets silence instead).
std::atomic<bool> pumpBusy{false};

// Set by RtAudio's error callback, which carries no context; one output runs at a time.
std::atomic<bool> streamFailed{false};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

void silentJackMessage(const char*) {}

void onStreamError(RtAudioError::Type type, const std::string&) {
    if (type != RtAudioError::WARNING && type != RtAudioError::DEBUG_WARNING) {
        streamFailed.store(true, std::memory_order_release);
    }
}

void ignoreError(RtAudioError::Type, const std::string&) {}

int silenceCallback(void* out, void*, unsigned int frames, double, RtAudioStreamStatus, void*) {
    std::fill_n(static_cast<float*>(out), 2 * frames, 0.0f);
    return 0;
}

RtAudio::Api apiOf(AudioBackEnd backEnd) {
    switch (backEnd) {
        case AudioBackEnd::jack:
            return RtAudio::UNIX_JACK;
        case AudioBackEnd::pulse:
            return RtAudio::LINUX_PULSE;
        case AudioBackEnd::alsa:
            return RtAudio::LINUX_ALSA;
        case AudioBackEnd::null:
            break;
    }
    return RtAudio::RTAUDIO_DUMMY;
}

bool compiled(RtAudio::Api api) {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

std::unique_ptr<RtAudio> makeRtAudio(AudioBackEnd backEnd) {
    const RtAudio::Api api = apiOf(backEnd);
    if (!compiled(api)) {
        return nullptr;
    }
    try {
        auto rt = std::make_unique<RtAudio>(api);
        rt->showWarnings(false);
        return rt;
    } catch (const RtAudioError&) {
        return nullptr;
    }
}

struct Setting {
    bool valid = true;
    std::optional<AudioBackEnd> backEnd;
    std::string device;
};

Setting readSetting() {
    const char* raw = std::getenv("JUSTKEYS_AUDIO");
    Setting setting;
    if (raw == nullptr || *raw == '\0') {
        return setting;
    }
    const std::string text(raw);
    const std::size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    if (colon != std::string::npos) {
        setting.device = text.substr(colon + 1);
    }
    setting.backEnd = backEndNamed(name);
    setting.valid = setting.backEnd.has_value();
    return setting;
}

// The sample rate of the JACK server this process would join, if one runs.
std::optional<uint32_t> jackServerRate() {
    // libjack prints two lines for every failed connection; a missing server is no error here.
    jack_set_error_function(silentJackMessage);
    jack_set_info_function(silentJackMessage);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("justkeys-probe", JackNoStartServer, &status);
    if (client == nullptr) {
        return std::nullopt;
    }
    const uint32_t rate = jack_get_sample_rate(client);
    jack_client_close(client);
    return rate;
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

// PulseAudio (or PipeWire's server for it) answers when a stream can be opened.
bool pulseAnswers(RtAudio& rt, unsigned int device, uint32_t sliceFrames) {
    try {
        auto parameters = outputParameters(device);
        auto options = streamOptions();
        unsigned int frames = sliceFrames;
        rt.openStream(&parameters, nullptr, RTAUDIO_FLOAT32, kSampleRate, &frames, silenceCallback,
                      nullptr, &options, ignoreError);
        const bool open = rt.isStreamOpen();
        if (open) {
            rt.closeStream();
        }
        return open;
    } catch (const RtAudioError&) {
        return false;
    }
}

bool allDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The device named by number or by (part of) its name, or the back end's default output.
std::optional<unsigned int> deviceOn(RtAudio& rt, const std::string& wanted) {
    try {
        const unsigned int count = rt.getDeviceCount();
        if (count == 0) {
            return std::nullopt;
        }
        if (wanted.empty()) {
            return std::min(rt.getDefaultOutputDevice(), count - 1);
        }
        if (allDigits(wanted)) {
            const unsigned long index = std::strtoul(wanted.c_str(), nullptr, 10);
            return index < count ? std::optional(static_cast<unsigned int>(index)) : std::nullopt;
        }
        for (unsigned int i = 0; i < count; ++i) {
            const RtAudio::DeviceInfo info = rt.getDeviceInfo(i);
            if (info.probed && info.name.find(wanted) != std::string::npos) {
                return i;
            }
        }
    } catch (const RtAudioError&) {
    }
    return std::nullopt;
}

std::optional<AudioComponent> findOn(AudioBackEnd backEnd, const std::string& device,
                                     uint32_t sliceFrames) {
    if (backEnd == AudioBackEnd::null) {
        return AudioComponent{AudioBackEnd::null, 0, "", sliceFrames};
    }
    if (backEnd == AudioBackEnd::jack) {
        const auto rate = jackServerRate();
        if (!rate) {
            return std::nullopt;
        }
        if (*rate != kSampleRate) {
            logFormat("The JACK server runs at %u Hz, not at 44100 Hz: it is not used.", *rate);
            return std::nullopt;
        }
        return AudioComponent{AudioBackEnd::jack, 0, device, sliceFrames};
    }
    auto rt = makeRtAudio(backEnd);
    if (!rt) {
        return std::nullopt;
    }
    const auto index = deviceOn(*rt, device);
    if (!index || (backEnd == AudioBackEnd::pulse && !pulseAnswers(*rt, *index, sliceFrames))) {
        return std::nullopt;
    }
    return AudioComponent{backEnd, *index, "", sliceFrames};
}

}  // namespace

class AudioOutput {
  public:
    explicit AudioOutput(AudioComponent component)
        : component_(component), preferredFrames_(component.sliceFrames) {}
    ~AudioOutput() { close(); }
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    const AudioComponent component_;
    RenderCallbackStruct callback_{nullptr, nullptr};
    std::unique_ptr<RtAudio> rt_;
    bool initialized_ = false;
    bool running_ = false;
    uint32_t sliceFrames_ = 0;
    // The null back end's period and RtAudio's buffer, taken up at each start.
    uint32_t preferredFrames_;
    std::atomic<uint64_t> underruns_{0};  // counted on the audio or JACK's thread

    // Shared between the main thread, the watchdog and the audio thread.
    std::atomic<int64_t> lastSliceNs_{0};
    std::atomic<bool> lost_{false};
    std::atomic<bool> serverGone_{false};  // set by libjack's thread when the server shuts down

    // The JACK back end talks to libjack itself: RtAudio 5.2 closes a JACK stream whose server
    // shut down on a thread it never joins, and that close deadlocks libjack now and then.
    jack_client_t* jackClient_ = nullptr;
    jack_port_t* jackPorts_[2] = {nullptr, nullptr};

    bool isJack() const { return component_.backEnd == AudioBackEnd::jack; }
    bool quietFor(int64_t ns) const {
        return nowNs() - lastSliceNs_.load(std::memory_order_acquire) > ns;
    }

    // Logs the loss once, whoever notices it first.
    void markLost() {
        if (!lost_.exchange(true, std::memory_order_acq_rel)) {
            logLine("The audio output was lost: the sound server stopped or the device went away.");
        }
    }

    // Audio thread: the only code of this file that runs there.
    void renderSlice(float* left, float* right, uint32_t frames) noexcept {
        lastSliceNs_.store(nowNs(), std::memory_order_release);
        if (callback_.inputProc == nullptr || pumpBusy.exchange(true, std::memory_order_acquire)) {
            std::fill_n(left, frames, 0.0f);
            std::fill_n(right, frames, 0.0f);
            return;
        }
        AudioBuffer buffers[2] = {{left, frames}, {right, frames}};
        AudioBufferList list{2, buffers};
        uint32_t actionFlags = 0;
        const AudioTimeStamp stamp{sampleTime_};
        callback_.inputProc(callback_.inputProcRefCon, &actionFlags, &stamp, 0, frames, &list);
        pumpBusy.store(false, std::memory_order_release);
        sampleTime_ += frames;
        limiter_.process(left, right, frames);
    }

    // A client whose server shut down is closed without deactivating it, as libjack asks.
    void closeJack() {
        if (jackClient_ == nullptr) {
            return;
        }
        if (!serverGone_.load(std::memory_order_acquire)) {
            jack_deactivate(jackClient_);
        }
        jack_client_close(jackClient_);
        jackClient_ = nullptr;
        jackPorts_[0] = jackPorts_[1] = nullptr;
    }

    void resetAudioThreadState() {
        limiter_.reset();
        sampleTime_ = 0.0;
    }

    void startNullThread() {
        nullBuffer_.assign(2 * std::size_t{preferredFrames_}, 0.0f);
        nullRunning_.store(true, std::memory_order_release);
        nullThread_ = std::thread([this] { runNull(); });
    }
    void stopNullThread() {
        nullRunning_.store(false, std::memory_order_release);
        if (nullThread_.joinable()) {
            nullThread_.join();
        }
    }

    void startWatchdog() {
        {
            std::lock_guard lock(watchMutex_);
            watchStop_ = false;
        }
        watchdog_ = std::thread([this] { watch(); });
    }
    void stopWatchdog() {
        {
            std::lock_guard lock(watchMutex_);
            watchStop_ = true;
        }
        watchWake_.notify_all();
        if (watchdog_.joinable()) {
            watchdog_.join();
        }
    }

  private:
    void runNull() {
        const auto period =
            std::chrono::nanoseconds(static_cast<int64_t>(1e9 * preferredFrames_ / kSampleRate));
        auto next = Clock::now();
        while (nullRunning_.load(std::memory_order_acquire)) {
            renderSlice(nullBuffer_.data(), nullBuffer_.data() + preferredFrames_,
                        preferredFrames_);
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    void watch() {
        std::unique_lock lock(watchMutex_);
        while (!watchStop_) {
            watchWake_.wait_for(lock, kWatchInterval);
            if (watchStop_) {
                break;
            }
            if (streamFailed.exchange(false, std::memory_order_acq_rel) ||
                serverGone_.load(std::memory_order_acquire) || quietFor(kStallLimitNs)) {
                markLost();
                break;
            }
        }
    }

    void close() {
        stopWatchdog();
        stopNullThread();
        closeJack();
        if (rt_) {
            try {
                if (rt_->isStreamOpen()) {
                    rt_->closeStream();
                }
            } catch (const RtAudioError&) {
            }
        }
    }

    // Audio thread only.
    OutputLimiter limiter_;
    double sampleTime_ = 0.0;

    // Null back end.
    std::vector<float> nullBuffer_;
    std::thread nullThread_;
    std::atomic<bool> nullRunning_{false};

    // Watchdog: declares the output lost when slices stop coming or RtAudio reports a failure.
    std::thread watchdog_;
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false;
};

namespace {

int rtCallback(void* out, void*, unsigned int frames, double, RtAudioStreamStatus status,
               void* self) {
    auto* output = static_cast<AudioOutput*>(self);
    if ((status & RTAUDIO_OUTPUT_UNDERFLOW) != 0) {
        output->underruns_.fetch_add(1, std::memory_order_relaxed);
    }
    float* left = static_cast<float*>(out);
    output->renderSlice(left, left + frames, frames);
    return 0;
}

}  // namespace

void AudioOutputCloser::operator()(AudioOutput* output) const {
    if (output == nullptr) {
        return;
    }
    delete output;
}

std::optional<AudioComponent> findDefaultOutput(const ComponentDescription& description,
                                                const OutputPreferences& preferences) {
    if (description.componentType != kOutputType ||
        description.componentSubType != kDefaultOutputSubType ||
        description.componentManufacturer != kSystemManufacturer) {
        return std::nullopt;
    }
    const Setting setting = readSetting();
    const uint32_t frames = sliceFramesWithinBounds(preferences.sliceFrames);
    if (!setting.valid) {
        logLine("JUSTKEYS_AUDIO names no audio back end: use jack, pulse, alsa or null.");
        return std::nullopt;
    }
    if (setting.backEnd) {
        return findOn(*setting.backEnd, setting.device, frames);
    }
    if (preferences.backEnd) {
        return findOn(*preferences.backEnd, preferences.device, frames);
    }
    for (AudioBackEnd backEnd : {AudioBackEnd::jack, AudioBackEnd::pulse, AudioBackEnd::alsa}) {
        if (auto component = findOn(backEnd, "", frames)) {
            return component;
        }
    }
    return std::nullopt;
}

int16_t openOutput(const std::optional<AudioComponent>& component, AudioOutputHandle& output) {
    output.reset();
    if (!component) {
        return static_cast<int16_t>(kNoOutput);
    }
    AudioOutputHandle opened(new (std::nothrow) AudioOutput(*component));
    if (!opened) {
        return static_cast<int16_t>(kDeviceFailed);
    }
    if (component->backEnd == AudioBackEnd::pulse || component->backEnd == AudioBackEnd::alsa) {
        opened->rt_ = makeRtAudio(component->backEnd);
        if (!opened->rt_) {
            return static_cast<int16_t>(kDeviceFailed);
        }
    }
    output = std::move(opened);
    return static_cast<int16_t>(kNoError);
}

int32_t setRenderCallback(AudioOutput* output, const RenderCallbackStruct& callback) {
    if (output == nullptr) {
        return kNoOutput;
    }
    if (output->running_ || callback.inputProc == nullptr) {
        return kDeviceFailed;
    }
    output->callback_ = callback;
    return kNoError;
}

namespace {

int jackProcess(jack_nframes_t frames, void* self) {
    auto* output = static_cast<AudioOutput*>(self);
    auto* left = static_cast<float*>(jack_port_get_buffer(output->jackPorts_[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(output->jackPorts_[1], frames));
    output->renderSlice(left, right, frames);
    return 0;
}

// libjack's thread, for each slice the server could not get in time.
int jackXrun(void* self) {
    static_cast<AudioOutput*>(self)->underruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

// libjack's own thread, once the server shut this client down: it may only flag it.
void jackShutdown(jack_status_t, const char*, void* self) {
    static_cast<AudioOutput*>(self)->serverGone_.store(true, std::memory_order_release);
}

// Connects our two ports to the first two playback ports whose names match `device` (a
// client name such as "system", or any part of a port name); all physical ones by default.
void connectJackPlayback(AudioOutput& output) {
    const std::string& device = output.component_.playbackPorts;
    const char** ports =
        device.empty()
            ? jack_get_ports(output.jackClient_, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                             JackPortIsPhysical | JackPortIsInput)
            : jack_get_ports(output.jackClient_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    int connected = 0;
    for (int i = 0; ports != nullptr && ports[i] != nullptr && connected < 2; ++i) {
        if (!device.empty() && std::string_view(ports[i]).find(device) == std::string_view::npos) {
            continue;
        }
        jack_connect(output.jackClient_, jack_port_name(output.jackPorts_[connected]), ports[i]);
        ++connected;
    }
    jack_free(static_cast<void*>(ports));
}

// Opens our JACK client with its two output ports; activates and connects it if asked.
int32_t openJack(AudioOutput& output, bool activate) {
    jack_status_t status{};
    output.serverGone_.store(false, std::memory_order_release);
    output.jackClient_ = jack_client_open("justkeys", JackNoStartServer, &status);
    if (output.jackClient_ == nullptr) {
        return kDeviceFailed;
    }
    output.jackPorts_[0] = jack_port_register(output.jackClient_, "out_1", JACK_DEFAULT_AUDIO_TYPE,
                                              JackPortIsOutput, 0);
    output.jackPorts_[1] = jack_port_register(output.jackClient_, "out_2", JACK_DEFAULT_AUDIO_TYPE,
                                              JackPortIsOutput, 0);
    if (output.jackPorts_[0] == nullptr || output.jackPorts_[1] == nullptr ||
        jack_get_sample_rate(output.jackClient_) != kSampleRate ||
        jack_set_process_callback(output.jackClient_, jackProcess, &output) != 0) {
        output.closeJack();
        return kDeviceFailed;
    }
    jack_on_info_shutdown(output.jackClient_, jackShutdown, &output);
    jack_set_xrun_callback(output.jackClient_, jackXrun, &output);
    output.sliceFrames_ = jack_get_buffer_size(output.jackClient_);
    if (activate) {
        if (jack_activate(output.jackClient_) != 0) {
            output.closeJack();
            return kDeviceFailed;
        }
        connectJackPlayback(output);
    }
    return kNoError;
}

// Opens the RtAudio stream with the render callback; the stream stays open while it runs.
int32_t openStream(AudioOutput& output) {
    RtAudio& rt = *output.rt_;
    auto parameters = outputParameters(output.component_.device);
    auto options = streamOptions();
    unsigned int frames = output.preferredFrames_;
    try {
        rt.openStream(&parameters, nullptr, RTAUDIO_FLOAT32, kSampleRate, &frames, rtCallback,
                      &output, &options, onStreamError);
        if (!rt.isStreamOpen()) {
            return kDeviceFailed;
        }
        if (rt.getStreamSampleRate() != kSampleRate) {
            rt.closeStream();
            return kDeviceFailed;
        }
    } catch (const RtAudioError&) {
        return kDeviceFailed;
    }
    output.sliceFrames_ = frames;
    return kNoError;
}

void closeStream(RtAudio& rt) {
    try {
        if (rt.isStreamOpen()) {
            rt.closeStream();
        }
    } catch (const RtAudioError&) {
    }
}

}  // namespace

// The stream is opened here to prove it can be, then closed again: a stopped output holds no
// connection to its server, because closing a JACK client whose server went away while it was
// inactive crashes libjack. startOutput opens it anew.
int32_t initializeOutput(AudioOutput* output) {
    if (output == nullptr) {
        return kNoOutput;
    }
    if (output->initialized_) {
        return kNoError;
    }
    if (output->isJack()) {
        const int32_t status = openJack(*output, false);
        if (status != kNoError) {
            return status;
        }
        output->closeJack();
    } else if (output->rt_) {
        const int32_t status = openStream(*output);
        if (status != kNoError) {
            return status;
        }
        closeStream(*output->rt_);
    } else {
        output->sliceFrames_ = output->preferredFrames_;
    }
    output->initialized_ = true;
    return kNoError;
}

int32_t startOutput(AudioOutput* output) {
    if (output == nullptr || !output->initialized_) {
        return kNoOutput;
    }
    if (output->lost_.load(std::memory_order_acquire)) {
        return kOutputLost;
    }
    if (output->running_) {
        return kNoError;
    }
    output->resetAudioThreadState();
    streamFailed.store(false, std::memory_order_release);
    output->lastSliceNs_.store(nowNs(), std::memory_order_release);
    if (output->isJack()) {
        const int32_t opened = openJack(*output, true);
        if (opened != kNoError) {
            return opened;
        }
        output->running_ = true;
        output->startWatchdog();
        return kNoError;
    }
    if (!output->rt_) {
        output->sliceFrames_ = output->preferredFrames_;
        output->startNullThread();
        output->running_ = true;
        return kNoError;
    }
    const int32_t opened = openStream(*output);
    if (opened != kNoError) {
        return opened;
    }
    try {
        output->rt_->startStream();
    } catch (const RtAudioError&) {
    }
    if (!output->rt_->isStreamRunning()) {
        closeStream(*output->rt_);
        return kDeviceFailed;
    }
    output->running_ = true;
    output->startWatchdog();
    return kNoError;
}

int32_t stopOutput(AudioOutput* output) {
    if (output == nullptr || !output->initialized_) {
        return kNoOutput;
    }
    output->stopWatchdog();
    if (!output->running_) {
        return kNoError;
    }
    if (output->isJack()) {
        if (output->serverGone_.load(std::memory_order_acquire)) {
            output->markLost();
        }
        output->closeJack();
        output->running_ = false;
        return kNoError;
    }
    if (!output->rt_) {
        output->stopNullThread();
        output->running_ = false;
        return kNoError;
    }
    {
        try {
            if (output->rt_->isStreamRunning()) {
                output->rt_->abortStream();
            }
        } catch (const RtAudioError&) {
        }
        closeStream(*output->rt_);
    }
    output->running_ = false;
    return kNoError;
}

int32_t preferSliceFrames(AudioOutput* output, uint32_t frames) {
    if (output == nullptr) {
        return kNoOutput;
    }
    output->preferredFrames_ = sliceFramesWithinBounds(frames);
    return kNoError;
}

OutputStatus outputStatus(const AudioOutput* output) {
    if (output == nullptr) {
        return {};
    }
    return {output->component_.backEnd,
            kSampleRate,
            output->sliceFrames_,
            output->underruns_.load(std::memory_order_relaxed),
            output->lost_.load(std::memory_order_acquire),
            output->running_};
}

}  // namespace platform
