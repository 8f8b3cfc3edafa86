#include <atomic>
#include <new>
#include <string>
#include <string_view>

#include "platform/JackServer.h"
#include "platform/OutputBackEnd.h"
#include "platform/Threads.h"

// The JACK back end talks to libjack itself: RtAudio 5.2 closes a JACK stream whose server shut
// down on a thread it never joins, and that close deadlocks libjack now and then.
//
// The client that found the server at set-up is activated at once, so that start-up connects
// once: closing an inactive client whose server went away crashes libjack, so no client is
// left inactive. Its ports appear at the start, as they did when the client was made there. A
// stopped output holds no client.
namespace platform {
namespace {

class JackOutput final : public OutputBackEnd {
  public:
    explicit JackOutput(std::string playbackPorts) : playbackPorts_(std::move(playbackPorts)) {}
    ~JackOutput() override { closeClient(); }

    // Main thread.
    int32_t open(SliceSink& sink, uint32_t /*sliceFrames*/) override {
        JUSTKEYS_ASSERT_MAIN_THREAD();
        sink_ = &sink;
        return openClient();
    }

    // Main thread. The client of set-up gets its ports; one lost meanwhile is replaced.
    int32_t start(uint32_t /*sliceFrames*/) override {
        JUSTKEYS_ASSERT_MAIN_THREAD();
        if (client_ != nullptr && serverGone_.load(std::memory_order_acquire)) {
            closeClient();
        }
        if (client_ == nullptr) {
            if (const int32_t opened = openClient(); opened != kNoError) {
                return opened;
            }
        }
        return registerPorts();
    }

    // Main thread.
    void stop() override { closeClient(); }
    // Main thread.
    void close() override { closeClient(); }

    // Any thread.
    BackEndStatus status() const override {
        return {sliceFrames_.load(std::memory_order_relaxed),
                underruns_.load(std::memory_order_relaxed),
                serverGone_.load(std::memory_order_acquire),
                sampleRate_.load(std::memory_order_relaxed)};
    }

  private:
    // Audio thread (libjack's process thread).
    static int process(jack_nframes_t frames, void* self) noexcept {
        auto& output = *static_cast<JackOutput*>(self);
        jack_port_t* const leftPort = output.ports_[0].load(std::memory_order_acquire);
        jack_port_t* const rightPort = output.ports_[1].load(std::memory_order_acquire);
        if (leftPort == nullptr || rightPort == nullptr) {
            return 0;
        }
        auto* left = static_cast<float*>(jack_port_get_buffer(leftPort, frames));
        auto* right = static_cast<float*>(jack_port_get_buffer(rightPort, frames));
        output.sink_->renderSlice(left, right, frames);
        return 0;
    }

    // Any thread (libjack's), for each slice the server could not get in time.
    static int xrun(void* self) noexcept {
        static_cast<JackOutput*>(self)->underruns_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }

    // Any thread (libjack's own), once the server shut this client down: it may only flag it.
    static void shutdown(jack_status_t, const char*, void* self) noexcept {
        static_cast<JackOutput*>(self)->serverGone_.store(true, std::memory_order_release);
    }

    // Main thread. Opens and activates our client.
    int32_t openClient() {
        serverGone_.store(false, std::memory_order_release);
        client_ = jackServer::takeClient();
        if (client_ == nullptr) {
            return kDeviceFailed;
        }
        jackServer::setOutputConnected(true);
        sampleRate_.store(jack_get_sample_rate(client_), std::memory_order_relaxed);
        if (jack_set_process_callback(client_, process, this) != 0) {
            closeClient();
            return kDeviceFailed;
        }
        jack_on_info_shutdown(client_, shutdown, this);
        jack_set_xrun_callback(client_, xrun, this);
        sliceFrames_.store(jack_get_buffer_size(client_), std::memory_order_relaxed);
        if (jack_activate(client_) != 0) {
            closeClient();
            return kDeviceFailed;
        }
        return kNoError;
    }

    // Main thread. Our two output ports, connected to the playback ports.
    int32_t registerPorts() {
        jack_port_t* ports[2] = {
            jack_port_register(client_, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0),
            jack_port_register(client_, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0)};
        if (ports[0] == nullptr || ports[1] == nullptr) {
            closeClient();
            return kDeviceFailed;
        }
        ports_[0].store(ports[0], std::memory_order_release);
        ports_[1].store(ports[1], std::memory_order_release);
        connectPlayback();
        return kNoError;
    }

    // Main thread. Connects our two ports to the first two playback ports whose names match
    // the device (a client name such as "system", or any part of a port name); all physical
    // ones by default.
    void connectPlayback() {
        const std::string& device = playbackPorts_;
        const unsigned long flags =
            device.empty() ? JackPortIsPhysical | JackPortIsInput : JackPortIsInput;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
        int connected = 0;
        for (int i = 0; ports != nullptr && ports[i] != nullptr && connected < 2; ++i) {
            if (!device.empty() &&
                std::string_view(ports[i]).find(device) == std::string_view::npos) {
                continue;
            }
            jack_connect(client_, jack_port_name(ports_[connected].load()), ports[i]);
            ++connected;
        }
        jack_free(static_cast<void*>(ports));
    }

    // Main thread. A client whose server shut down is closed without deactivating it, as
    // libjack asks.
    void closeClient() {
        if (client_ == nullptr) {
            return;
        }
        if (!serverGone_.load(std::memory_order_acquire)) {
            jack_deactivate(client_);
        }
        jack_client_close(client_);
        client_ = nullptr;
        ports_[0].store(nullptr);
        ports_[1].store(nullptr);
        jackServer::setOutputConnected(false);
    }

    const std::string playbackPorts_;
    SliceSink* sink_ = nullptr;
    jack_client_t* client_ = nullptr;
    std::atomic<jack_port_t*> ports_[2] = {nullptr, nullptr};
    std::atomic<uint32_t> sliceFrames_{0};
    std::atomic<uint32_t> sampleRate_{kSampleRate};
    std::atomic<uint64_t> underruns_{0};
    std::atomic<bool> serverGone_{false};  // set by libjack's thread when the server shuts down
};

}  // namespace

std::unique_ptr<OutputBackEnd> makeJackOutput(const AudioComponent& component) {
    return std::unique_ptr<OutputBackEnd>(new (std::nothrow) JackOutput(component.playbackPorts));
}

}  // namespace platform
