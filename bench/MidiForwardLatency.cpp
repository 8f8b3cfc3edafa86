// MIDI in to MIDI out: a note-on played into the instrument's MIDI input (justkeys:midi_in)
// to its note-on at the MIDI output's destination (from justkeys:midi_out), through a private
// JACK server on the dummy driver (44100 Hz), at periods of 64 and 256 frames: the whole
// instrument in Held mode, its MIDI output in MTS and in pitch bend per channel. 100 note-ons
// at random frames of their cycles; prints min/median/max in frames after the event, how many
// left in the cycle they came in, and how many later than the cycle after it. Each way twice:
// sent on by the output's callback, and with the callback told the output is closed, through
// the main thread as before (its 2 ms timer, then the queue written at the next frame 0).
// Usage: build/debug/bench/midi_forward_latency (needs jackd, no display: it runs offscreen).
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "app/MidiOutputPanel.h"
#include "app/SoundPanel.h"
#include "audio/voices/ForwardedNotes.h"
#include "platform/MidiOutput.h"
#include "tests/support/JackMidiSink.h"
#include "tests/support/JackNoteProbe.h"
#include "tests/support/JackTestServer.h"

namespace {

constexpr int kNotes = 100;
constexpr uint32_t kCyclesApart = 6;

void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Latencies {
    std::vector<int64_t> frames;
    int64_t sameCycle = 0;
    int64_t afterTheNext = 0;  // later than the cycle after their own
};

Latencies measure(JackNoteProbe& probe, JackMidiSink& sink, int period, std::mt19937& random) {
    std::uniform_int_distribution<uint32_t> frameOf(0, static_cast<uint32_t>(period) - 1);
    std::vector<JackNoteProbe::Step> plan;
    for (uint32_t n = 0; n < kNotes; ++n) {
        const auto note = static_cast<unsigned char>(36 + n % 40);
        plan.push_back({n * kCyclesApart, frameOf(random), {0x90, note, 100}});
        plan.push_back({n * kCyclesApart + kCyclesApart / 2, 0, {0x80, note, 0}});
    }
    const std::size_t before = sink.waitFor(SIZE_MAX, 0).size();
    std::atomic<bool> done{false};
    bool played = false;
    std::thread player([&] {
        played = probe.play(plan, 60000);
        done.store(true);
    });
    while (!done.load()) {
        runEventLoopFor(10);
    }
    player.join();
    runEventLoopFor(200);
    Latencies result;
    if (!played) {
        return result;
    }
    std::vector<int64_t> noteOns;
    const auto events = sink.waitFor(SIZE_MAX, 0);
    for (std::size_t i = before; i < events.size(); ++i) {
        const auto& bytes = events[i].bytes;
        if (bytes.size() == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] > 0) {
            noteOns.push_back(static_cast<int64_t>(events[i].cycleStart + events[i].frame));
        }
    }
    if (noteOns.size() != kNotes) {
        std::fprintf(stderr, "%zu note-ons came of %d; the server ran late %llu times\n",
                     noteOns.size(), kNotes, static_cast<unsigned long long>(probe.xruns()));
        return result;
    }
    for (std::size_t n = 0; n < kNotes; ++n) {
        const int64_t at = probe.playedAt()[2 * n];
        result.frames.push_back(noteOns[n] - at);
        const int64_t leftOfTheirs = period - static_cast<int64_t>(plan[2 * n].frame);
        result.sameCycle += noteOns[n] - at < leftOfTheirs;
        result.afterTheNext += noteOns[n] - at >= leftOfTheirs + period;
    }
    return result;
}

void print(const char* path, int period, Latencies latencies) {
    if (latencies.frames.empty()) {
        std::printf("%-36s period %4d: the notes did not all come\n", path, period);
        return;
    }
    std::sort(latencies.frames.begin(), latencies.frames.end());
    std::printf(
        "%-36s period %4d: min %4lld, median %4lld, max %4lld frames; %3d of %d in "
        "their cycle, %3d after the next\n",
        path, period, static_cast<long long>(latencies.frames.front()),
        static_cast<long long>(latencies.frames[latencies.frames.size() / 2]),
        static_cast<long long>(latencies.frames.back()), static_cast<int>(latencies.sameCycle),
        kNotes, static_cast<int>(latencies.afterTheNext));
    std::fflush(stdout);
}

bool measureAt(int period) {
    JackTestServer server;
    if (!server.start(44100, period)) {
        std::fprintf(stderr, "jackd did not start\n");
        return false;
    }
    InstrumentWindow window;
    InstrumentControllers controllers(window);
    controllers.startUp();
    controllers.sound().chooseMode(audio::voices::NoteMode::Held);
    controllers.glue().startAll(nullptr);
    MidiOutputPanel& output = controllers.midiOutput();
    JackMidiSink sink;
    JackNoteProbe probe;
    // A second handle on the output's port, to tell the callback the output is closed.
    platform::MidiOutput closer;
    if (!glue::running || !output.openMidiOutput() || !sink.open("destination") ||
        !output.connectTo(QString::fromStdString(sink.port())) ||
        !probe.open("keyboard", "justkeys:midi_in", "") || !closer.open()) {
        std::fprintf(stderr, "the instrument, its MIDI ports or the clients did not open\n");
        return false;
    }
    std::mt19937 random(static_cast<unsigned>(period));
    const struct {
        const char* name;
        MidiTuningMode mode;
        audio::voices::ForwardTuning tuning;
    } modes[] = {
        {"MTS", MidiTuningMode::Mts, audio::voices::ForwardTuning::Mts},
        {"pitch bend", MidiTuningMode::PitchBend, audio::voices::ForwardTuning::PitchBend}};
    for (const auto& mode : modes) {
        output.setTuningMode(mode.mode);
        runEventLoopFor(200);
        print((std::string(mode.name) + ", in the callback").c_str(), period,
              measure(probe, sink, period, random));
        audio::voices::ForwardSettings closed;
        closed.tuning = mode.tuning;
        closer.sendControl(audio::voices::settingsControl(closed));
        runEventLoopFor(200);
        print((std::string(mode.name) + ", through the main thread").c_str(), period,
              measure(probe, sink, period, random));
    }
    controllers.glue().stopAll(nullptr);
    return true;
}

}  // namespace

// Each period in a process of its own, as the instrument is one per process.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf(
            "MIDI in to MIDI out, note-on to note-on, whole instrument in Held mode, "
            "44100 Hz\n");
        std::fflush(stdout);
        for (const char* period : {"64", "256"}) {
            const std::string command = std::string(argv[0]) + " " + period;
            if (std::system(command.c_str()) != 0) {
                return 1;
            }
        }
        return 0;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    QApplication app(argc, argv);
    return measureAt(std::atoi(argv[1])) ? 0 : 1;
}
