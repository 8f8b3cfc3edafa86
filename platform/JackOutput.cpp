#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <jack/midiport.h>

#include "platform/BoundedCall.h"
#include "platform/JackServer.h"
#include "platform/Log.h"
#include "platform/OutgoingMidi.h"
#include "platform/OutputBackEnd.h"
#include "platform/Threads.h"

// The JACK back end talks to libjack itself: RtAudio 5.2 closes a JACK stream whose server shut
// down on a thread it never joins, and that close deadlocks libjack now and then.
//
// The client that found the server at set-up is activated at once, so that start-up connects
// once: closing an inactive client whose server went away crashes libjack, so no client is
// left inactive. Its ports appear at the first start and stay, with every connection anyone
// made to them, while the output is stopped (it plays silence then); only a server that went
// away takes the client, and the next start opens a new one. The client is closed on a thread
// of its own with a time limit, since a suspended server never answers.
//
// Beside the two audio ports the client has a MIDI input port (jackServer::kOutputMidiPort),
// made with the client, so that it is the instrument's MIDI input from set-up on; it is read at
// the start of every cycle: its messages reach the sink, each with its frame within the cycle,
// before the cycle's slice is rendered. A MIDI output port (jackServer::kOutputMidiOutPort),
// made with the client too, is written in every cycle with the messages the main thread queued
// (OutgoingMidi), at the cycle's frame 0, and then with those the sink sends itself while it
// reads the cycle's MIDI input, at their frames.
//
// The device names the playback ports to connect to: those whose names contain it, the first
// two for the two channels; a device that matches one port only feeds both channels to it, and
// one that matches none fails the start with a log line naming the playback ports there are.
namespace platform {
namespace {

constexpr auto kCloseLimit = std::chrono::milliseconds(500);

// What the output tells any thread of its clients, kept by the output itself: status() never
// reads through a client, which another thread may be closing.
struct OutputCounters {
    std::atomic<uint64_t> underruns{0};   // of every client the output had
    std::atomic<bool> serverGone{false};  // the server of the latest client shut it down
};

// What libjack's threads use of one client. It lives until the client is closed, which may be
// after the output is gone when the server does not answer.
struct JackClient {
    jack_client_t* handle = nullptr;
    std::atomic<SliceSink*> sink{nullptr};  // null once the output let the client go
    std::atomic<bool> inProcess{false};
    std::atomic<jack_port_t*> ports[2] = {nullptr, nullptr};
    std::atomic<jack_port_t*> midiPort{nullptr};
    std::atomic<jack_port_t*> midiOutPort{nullptr};
    OutgoingMidi midiOut;                 // written into midiOutPort in each cycle
    std::atomic<bool> serverGone{false};  // set by libjack's thread when the server shuts down
    // The output's counters while it holds the client (null once it let it go), and how many of
    // libjack's callbacks are using them.
    std::atomic<OutputCounters*> counters{nullptr};
    std::atomic<int> countersInUse{0};
};

static_assert(std::atomic<OutputCounters*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

// Calls `use` with the output's counters while it holds the client. Any thread (libjack's);
// lock-free atomics only, so also where only async-signal-safe calls are allowed.
template <typename Use>
void withCounters(JackClient& client, Use use) noexcept {
    client.countersInUse.fetch_add(1);
    if (OutputCounters* const counters = client.counters.load()) {
        use(*counters);
    }
    client.countersInUse.fetch_sub(1);
}

// A client whose server went away is let go without a call into it: libjack sends its close to
// the next server under the same name, which then drops a client of that server. Kept here, so
// that the leak checker sees it is meant. Main thread.
void abandon(std::unique_ptr<JackClient> client) {
    static auto* const abandoned = new std::vector<std::unique_ptr<JackClient>>();
    abandoned->push_back(std::move(client));
}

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

    // Main thread. The client of set-up gets its ports at the first start and keeps them; one
    // whose server went away is replaced.
    int32_t start(uint32_t /*sliceFrames*/) override {
        JUSTKEYS_ASSERT_MAIN_THREAD();
        if (client_ && client_->serverGone.load(std::memory_order_acquire)) {
            closeClient();
        }
        if (!client_) {
            if (const int32_t opened = openClient(); opened != kNoError) {
                return opened;
            }
        }
        if (client_->ports[0].load() == nullptr && !registerPorts()) {
            closeClient();
            return kDeviceFailed;
        }
        if (!connected_) {
            connected_ = connectPlayback();
        }
        return connected_ ? kNoError : kDeviceFailed;
    }

    // Main thread. The client stays, and the sink plays silence into it.
    void stop() override {}
    // Main thread.
    void close() override { closeClient(); }

    // Any thread: it reads only what the output itself holds.
    BackEndStatus status() const override {
        return {sliceFrames_.load(std::memory_order_relaxed),
                counters_.underruns.load(std::memory_order_relaxed),
                counters_.serverGone.load(std::memory_order_acquire),
                sampleRate_.load(std::memory_order_relaxed)};
    }

  private:
    // Audio thread (libjack's process thread).
    static int process(jack_nframes_t frames, void* arg) noexcept {
        auto& client = *static_cast<JackClient*>(arg);
        client.inProcess.store(true);
        SliceSink* const sink = client.sink.load();
        jack_port_t* const leftPort = client.ports[0].load(std::memory_order_acquire);
        jack_port_t* const rightPort = client.ports[1].load(std::memory_order_acquire);
        jack_port_t* const midiPort = client.midiPort.load(std::memory_order_acquire);
        jack_port_t* const midiOutPort = client.midiOutPort.load(std::memory_order_acquire);
        // The queued messages at frame 0 first, then the sink's own at their frames: a port's
        // events go in frame order.
        JackCycleOut midiOut(midiOutPort != nullptr ? jack_port_get_buffer(midiOutPort, frames)
                                                    : nullptr);
        if (midiOutPort != nullptr) {
            const bool connected =
                client.midiOut.awaitsConnection() && jack_port_connected(midiOutPort) > 0;
            client.midiOut.writeCycle(midiOut, connected, sink != nullptr ? takeControl : nullptr,
                                      sink);
        }
        if (midiPort != nullptr && sink != nullptr) {
            sink->useMidiOut(midiOutPort != nullptr ? &midiOut : nullptr);
            void* const midi = jack_port_get_buffer(midiPort, frames);
            const uint32_t count = jack_midi_get_event_count(midi);
            for (uint32_t i = 0; i < count; ++i) {
                jack_midi_event_t event{};
                if (jack_midi_event_get(&event, midi, i) == 0 && event.time < frames) {
                    sink->takeMidi(event.buffer, event.size, event.time);
                }
            }
            sink->useMidiOut(nullptr);
        }
        if (leftPort != nullptr && rightPort != nullptr) {
            auto* left = static_cast<float*>(jack_port_get_buffer(leftPort, frames));
            auto* right = static_cast<float*>(jack_port_get_buffer(rightPort, frames));
            if (sink != nullptr) {
                sink->renderSlice(left, right, frames);
            } else {
                std::fill_n(left, frames, 0.0f);
                std::fill_n(right, frames, 0.0f);
            }
        }
        client.inProcess.store(false);
        return 0;
    }

    // Audio thread: a control message queued among the MIDI output's, for the sink.
    static void takeControl(void* sink, const uint8_t* bytes, std::size_t size,
                            MidiCycleOut& out) noexcept {
        static_cast<SliceSink*>(sink)->takeMidiOutControl(bytes, size, out);
    }

    // Any thread (libjack's), for each slice the server could not get in time.
    static int xrun(void* arg) noexcept {
        withCounters(*static_cast<JackClient*>(arg), [](OutputCounters& counters) {
            counters.underruns.fetch_add(1, std::memory_order_relaxed);
        });
        return 0;
    }

    // Any thread (libjack's own), once the server shut this client down: it may only flag it.
    static void shutdown(jack_status_t, const char*, void* arg) noexcept {
        auto& client = *static_cast<JackClient*>(arg);
        client.serverGone.store(true, std::memory_order_release);
        withCounters(client, [](OutputCounters& counters) {
            counters.serverGone.store(true, std::memory_order_release);
        });
    }

    // Main thread. Opens and activates our client.
    int32_t openClient() {
        auto client = std::unique_ptr<JackClient>(new (std::nothrow) JackClient);
        if (!client) {
            return kDeviceFailed;
        }
        client->handle = jackServer::takeClient();
        if (client->handle == nullptr) {
            return kDeviceFailed;
        }
        client->sink.store(sink_);
        counters_.serverGone.store(false, std::memory_order_release);
        client->counters.store(&counters_);
        jack_client_t* const handle = client->handle;
        client_ = std::move(client);
        connected_ = false;
        jackServer::setOutputClient(handle, &client_->serverGone);
        registerMidiPort();
        sampleRate_.store(jack_get_sample_rate(handle), std::memory_order_relaxed);
        if (jack_set_process_callback(handle, process, client_.get()) != 0) {
            closeClient();
            return kDeviceFailed;
        }
        jack_on_info_shutdown(handle, shutdown, client_.get());
        jack_set_xrun_callback(handle, xrun, client_.get());
        sliceFrames_.store(jack_get_buffer_size(handle), std::memory_order_relaxed);
        jack_port_t* const midiOut = jack_port_register(
            handle, jackServer::kOutputMidiOutPort, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        client_->midiOutPort.store(midiOut, std::memory_order_release);
        if (jack_activate(handle) != 0) {
            closeClient();
            return kDeviceFailed;
        }
        if (midiOut == nullptr) {
            logLine("The JACK MIDI output port of the audio output could not be made.");
        } else {
            jackServer::setOutputMidiOut({jack_port_name(midiOut), &client_->midiOut});
        }
        return kNoError;
    }

    // Main thread. The MIDI input port, before the client is activated.
    void registerMidiPort() {
        jack_port_t* const midi = jack_port_register(client_->handle, jackServer::kOutputMidiPort,
                                                     JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (midi == nullptr) {
            logLine("The JACK MIDI input port of the audio output could not be made.");
        }
        client_->midiPort.store(midi, std::memory_order_release);
        jackServer::setOutputMidiPort(midi != nullptr ? jack_port_name(midi) : "");
    }

    // Main thread. Our two output ports.
    bool registerPorts() {
        jack_client_t* const handle = client_->handle;
        jack_port_t* ports[2] = {
            jack_port_register(handle, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0),
            jack_port_register(handle, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0)};
        if (ports[0] == nullptr || ports[1] == nullptr) {
            return false;
        }
        client_->ports[0].store(ports[0], std::memory_order_release);
        client_->ports[1].store(ports[1], std::memory_order_release);
        return true;
    }

    // Main thread. Connects our two ports to the playback ports whose names match the device
    // (a client name such as "system", or any part of a port name); all physical ones by
    // default. False, with a log line, when a device is named and no port matches it.
    bool connectPlayback() {
        jack_client_t* const handle = client_->handle;
        const std::string& device = playbackPorts_;
        const unsigned long flags =
            device.empty() ? JackPortIsPhysical | JackPortIsInput : JackPortIsInput;
        const char** ports = jack_get_ports(handle, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
        std::vector<std::string> all;
        std::vector<std::string> matching;
        for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i) {
            all.emplace_back(ports[i]);
            if (device.empty() || all.back().find(device) != std::string::npos) {
                matching.push_back(all.back());
            }
        }
        jack_free(static_cast<void*>(ports));
        if (!device.empty() && matching.empty()) {
            std::string found;
            for (const std::string& port : all) {
                found += (found.empty() ? "" : ", ") + port;
            }
            logFormat(
                "The JACK device \"%s\" matches no playback port; the playback ports are: %s.",
                device.c_str(), found.empty() ? "none" : found.c_str());
            return false;
        }
        for (std::size_t channel = 0; channel < 2 && !matching.empty(); ++channel) {
            const std::string& to = matching[std::min(channel, matching.size() - 1)];
            jack_connect(handle, jack_port_name(client_->ports[channel].load()), to.c_str());
        }
        return true;
    }

    // Main thread. Lets the client go: no slice reaches the sink once it returns. A client
    // whose server shut down is abandoned; the closing of any other runs on a thread of its
    // own, and a server that does not answer in time leaves it there.
    void closeClient() {
        if (!client_) {
            return;
        }
        jackServer::setOutputMidiOut({});
        client_->sink.store(nullptr);
        jackServer::setOutputClient(nullptr, nullptr);
        jackServer::setOutputMidiPort("");
        while (client_->inProcess.load()) {
            std::this_thread::yield();  // one slice at most
        }
        client_->counters.store(nullptr);
        while (client_->countersInUse.load()) {
            std::this_thread::yield();  // one atomic step of a callback
        }
        if (client_->serverGone.load(std::memory_order_acquire)) {
            abandon(std::move(client_));
            connected_ = false;
            return;
        }
        const bool closed = callWithin(
            [client = std::move(client_)] {
                jack_deactivate(client->handle);
                jack_client_close(client->handle);
            },
            kCloseLimit);
        if (!closed) {
            logLine("The JACK server did not answer within 500 ms: its client is left to close.");
        }
        connected_ = false;
    }

    const std::string playbackPorts_;
    SliceSink* sink_ = nullptr;
    std::unique_ptr<JackClient> client_;
    bool connected_ = false;  // the client's ports were connected to the device's
    std::atomic<uint32_t> sliceFrames_{0};
    std::atomic<uint32_t> sampleRate_{kSampleRate};
    OutputCounters counters_;
};

}  // namespace

std::unique_ptr<OutputBackEnd> makeJackOutput(const AudioComponent& component) {
    return std::unique_ptr<OutputBackEnd>(new (std::nothrow) JackOutput(component.playbackPorts));
}

}  // namespace platform
