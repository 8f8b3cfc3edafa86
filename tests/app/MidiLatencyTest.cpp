#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "tests/support/JackTestServer.h"

namespace {

// A JACK client that plays one note-on into the instrument at the start of a cycle and finds
// the first sample of the instrument's output that is not silent, both in the server's frames.
class LatencyProbe {
  public:
    ~LatencyProbe() {
        if (client_ != nullptr) {
            jack_client_close(client_);
        }
    }

    bool open() {
        client_ = jack_client_open("latency-probe", JackNoStartServer, nullptr);
        if (client_ == nullptr) {
            return false;
        }
        midiOut_ =
            jack_port_register(client_, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        audioIn_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        return midiOut_ != nullptr && audioIn_ != nullptr &&
               jack_set_process_callback(client_, process, this) == 0 &&
               jack_set_xrun_callback(client_, xrun, this) == 0 && jack_activate(client_) == 0 &&
               jack_connect(client_, jack_port_name(midiOut_), "justkeys:midi_in") == 0 &&
               jack_connect(client_, "justkeys:out_1", jack_port_name(audioIn_)) == 0;
    }

    // Test thread: the next cycle sends the note-on.
    void arm(unsigned char note) {
        note_.store(note, std::memory_order_relaxed);
        sentAt_.store(-1, std::memory_order_relaxed);
        heardAt_.store(-1, std::memory_order_relaxed);
        armed_.store(true, std::memory_order_release);
    }
    // Frames from the note-on to the first sound, or -1 before it was heard.
    int64_t latency() const {
        const int64_t heard = heardAt_.load(std::memory_order_acquire);
        return heard < 0 ? -1 : heard - sentAt_.load(std::memory_order_relaxed);
    }
    // Test thread: a whole cycle of silence came at the output since the last sound heard.
    bool quiet() const { return silentCycles_.load(std::memory_order_acquire) > 0; }
    // Any thread: the cycles the server reported late since open, in one of which a message
    // between clients may be lost.
    uint64_t xruns() const { return xruns_.load(std::memory_order_acquire); }
    // Test thread: the server's frames so far.
    int64_t frames() const { return framesSeen_.load(std::memory_order_acquire); }

  private:
    // JACK's process thread. JACK orders the clients of a cycle through semaphores in its shared
    // memory, which ThreadSanitizer cannot see: it would take the output's port buffer read here
    // for a race.
    __attribute__((no_sanitize("thread"))) static int process(jack_nframes_t frames, void* self) {
        auto& probe = *static_cast<LatencyProbe*>(self);
        const auto cycleStart = static_cast<int64_t>(jack_last_frame_time(probe.client_));
        void* midi = jack_port_get_buffer(probe.midiOut_, frames);
        jack_midi_clear_buffer(midi);
        if (probe.armed_.exchange(false, std::memory_order_acquire)) {
            if (jack_midi_data_t* event = jack_midi_event_reserve(midi, 0, 3)) {
                event[0] = 0x90;
                event[1] = probe.note_.load(std::memory_order_relaxed);
                event[2] = 100;
                probe.sentAt_.store(cycleStart, std::memory_order_relaxed);
            }
        }
        const auto* in = static_cast<const float*>(jack_port_get_buffer(probe.audioIn_, frames));
        const auto sounding = std::find_if(in, in + frames, [](float x) { return x != 0.0f; });
        if (sounding == in + frames) {
            probe.silentCycles_.fetch_add(1, std::memory_order_release);
        } else {
            probe.silentCycles_.store(0, std::memory_order_release);
            if (probe.sentAt_.load(std::memory_order_relaxed) >= 0 &&
                probe.heardAt_.load(std::memory_order_relaxed) < 0) {
                probe.heardAt_.store(cycleStart + (sounding - in), std::memory_order_release);
            }
        }
        probe.framesSeen_.store(cycleStart + frames, std::memory_order_release);
        return 0;
    }
    // JACK's notification thread.
    static int xrun(void* self) {
        static_cast<LatencyProbe*>(self)->xruns_.fetch_add(1, std::memory_order_acq_rel);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    jack_port_t* audioIn_ = nullptr;
    std::atomic<bool> armed_{false};
    std::atomic<unsigned char> note_{0};
    std::atomic<int64_t> sentAt_{-1};
    std::atomic<int64_t> heardAt_{-1};
    std::atomic<int64_t> silentCycles_{0};
    std::atomic<int64_t> framesSeen_{0};
    std::atomic<uint64_t> xruns_{0};
};

// The main loop waits as the running instrument's does, waking for the queued note.
void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The whole instrument on a private JACK server: a note-on into its MIDI port, through the
// GUI thread's key action and the sample ring, to its first sample at the output. Printed for
// the record; only a sound at all is required.
void measure(int period) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    JackTestServer server;
    ASSERT_TRUE(server.start(44100, period)) << server.failure();
    int argc = 1;
    char name[] = "justkeys_latency_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    InstrumentWindow window;
    {
        InstrumentControllers controllers(window);
        GlueAll& glue = controllers.glue();
        controllers.startUp();
        ASSERT_TRUE(controllers.midi().openMidiInput());
        glue.startAll(nullptr);
        ASSERT_TRUE(glue::running);
        LatencyProbe probe;
        ASSERT_TRUE(probe.open());
        runEventLoopFor(200);

        // The main loop runs until `done`, or for ten seconds of the server's frames.
        const auto runUntil = [&probe](const auto& done) {
            const int64_t giveUp = probe.frames() + 10 * 44100;
            while (!done() && probe.frames() < giveUp) {
                runEventLoopFor(5);
            }
            return done();
        };
        std::vector<int64_t> latencies;
        for (int trial = 0, lost = 0; trial < 20; ++trial) {
            const uint64_t xruns = probe.xruns();
            probe.arm(65);  // row 3's last key, 660 Hz
            const bool heard = runUntil([&] { return probe.latency() >= 0; });
            if (!heard && probe.xruns() > xruns && ++lost <= 3) {
                std::printf("trial %d was not heard after %llu late cycles: played again\n", trial,
                            static_cast<unsigned long long>(probe.xruns() - xruns));
                --trial;
                continue;
            }
            ASSERT_TRUE(heard) << "trial " << trial << " was not heard";
            latencies.push_back(probe.latency());
            // The note has ended, so that the next one starts in silence.
            ASSERT_TRUE(runUntil([&] { return probe.quiet(); }))
                << "trial " << trial << "'s note did not end";
        }
        std::sort(latencies.begin(), latencies.end());
        const auto ms = [](int64_t frames) {
            return 1000.0 * static_cast<double>(frames) / 44100.0;
        };
        const int64_t least = latencies.front();
        const int64_t median = latencies[latencies.size() / 2];
        const int64_t most = latencies.back();
        std::printf(
            "MIDI note-on to first output sample at a JACK period of %d: min %lld, median %lld, "
            "max %lld frames (%.2f / %.2f / %.2f ms)\n",
            period, static_cast<long long>(least), static_cast<long long>(median),
            static_cast<long long>(most), ms(least), ms(median), ms(most));
        glue.stopAll(nullptr);
        controllers.midi().closeMidiInput();
    }
}

TEST(MidiLatency, AtAPeriodOf64) {
    measure(64);
}

TEST(MidiLatency, AtAPeriodOf256) {
    measure(256);
}

}  // namespace
