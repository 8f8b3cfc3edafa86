// MIDI note-on to the note's first sample at the output, through a private JACK server on the
// dummy driver (44100 Hz), at periods of 64 and 256 frames: the whole instrument in Held mode,
// played through its MIDI input port, which with the output on JACK is the output's own
// (justkeys:midi_in, read in the output's cycle), in each keyboard map, and in Short mode by the
// first note. 50 note-ons at random frames of their cycles; prints min/median/max in frames
// after the note-on, as heard at the output port, which the output limiter's look-ahead delays.
// By the first note the notes play the 40 keys; by the nearest key, notes 67 ... 81, each of
// which has a partial of the default keyboard within 50 cents; in harmonic chords, each note
// alone, its chord solved as it comes.
// Usage: build/debug/bench/midi_latency (needs jackd, no display: it runs offscreen).
#include <QApplication>
#include <QComboBox>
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
#include "app/SoundPanel.h"
#include "audio/Generator.h"
#include "platform/OutputLimiter.h"
#include "tests/support/JackNoteProbe.h"
#include "tests/support/JackTestServer.h"

namespace {

constexpr int kNotes = 50;
constexpr double kSecondsHeld = 0.02;

void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The latencies of kNotes note-ons played through `probe` while the window's thread runs;
// empty when the notes were not all heard.
// Each note begins in silence: `secondsApart` is longer than a note.
std::vector<int64_t> measure(JackNoteProbe& probe, int period, std::mt19937& random, int firstNote,
                             int notes, double secondsApart) {
    const auto apart = static_cast<uint32_t>(secondsApart * 44100.0 / period) + 1;
    // Held long enough that the window thread takes the note-on and its note-off apart.
    const auto held = static_cast<uint32_t>(kSecondsHeld * 44100.0 / period) + 1;
    std::uniform_int_distribution<uint32_t> frameOf(0, static_cast<uint32_t>(period) - 1);
    std::vector<JackNoteProbe::Step> plan;
    for (uint32_t n = 0; n < kNotes; ++n) {
        const auto note = static_cast<unsigned char>(firstNote + static_cast<int>(n) % notes);
        plan.push_back({n * apart, frameOf(random), {0x90, note, 100}});
        plan.push_back({n * apart + held, 0, {0x80, note, 0}});
    }
    const std::size_t heardBefore = probe.onsets().size();
    std::atomic<bool> done{false};
    bool played = false;
    // The probe waits for its plan; the window's thread keeps running meanwhile.
    std::thread player([&] {
        played = probe.play(plan, 60000);
        done.store(true);
    });
    while (!done.load()) {
        runEventLoopFor(10);
    }
    player.join();
    runEventLoopFor(200);
    const std::vector<int64_t> onsets = probe.onsets();
    std::vector<int64_t> latencies;
    if (!played || onsets.size() != heardBefore + kNotes) {
        return latencies;
    }
    for (std::size_t n = 0; n < kNotes; ++n) {
        latencies.push_back(onsets[heardBefore + n] - probe.playedAt()[2 * n]);
    }
    return latencies;
}

void print(const char* path, int period, std::vector<int64_t> latencies) {
    if (latencies.empty()) {
        std::printf("%-30s period %4d: the notes were not all heard\n", path, period);
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%-30s period %4d: min %4lld, median %4lld, max %4lld frames\n", path, period,
                static_cast<long long>(latencies.front()),
                static_cast<long long>(latencies[latencies.size() / 2]),
                static_cast<long long>(latencies.back()));
    std::fflush(stdout);
}

// The port at one period, on a server of its own.
bool measureAt(int period) {
    JackTestServer server;
    if (!server.start(44100, period)) {
        std::fprintf(stderr, "jackd did not start\n");
        return false;
    }
    InstrumentWindow window;
    InstrumentControllers controllers(window);
    GlueAll& glue = controllers.glue();
    controllers.startUp();
    if (!controllers.midi().openMidiInput()) {
        std::fprintf(stderr, "the MIDI input did not open\n");
        return false;
    }
    glue.startAll(nullptr);
    if (!glue::running || !glue::gen) {
        std::fprintf(stderr, "the output did not start\n");
        return false;
    }
    std::mt19937 random(static_cast<unsigned>(period));
    using audio::voices::NoteMode;
    const struct {
        const char* name;
        NoteMode mode;
        facts::KeyboardMap map;
        int firstNote;
        int notes;
        double secondsApart;
    } paths[] = {
        {"midi_in, 40 keys", NoteMode::Held, facts::KeyboardMap::FirstNote, 36, 40, 0.1},
        {"midi_in, nearest key", NoteMode::Held, facts::KeyboardMap::NearestKey, 67, 15, 0.1},
        {"midi_in, harmonic chords", NoteMode::Held, facts::KeyboardMap::HarmonicChords, 36, 40,
         0.1},
        // A short note lasts 160 ms.
        {"midi_in, Short mode, 40 keys", NoteMode::Short, facts::KeyboardMap::FirstNote, 36, 40,
         0.25},
    };
    auto* chooser = window.findChild<QComboBox*>(QStringLiteral("keyboardMapChooser"));
    if (chooser == nullptr) {
        std::fprintf(stderr, "the window has no keyboard map\n");
        return false;
    }
    for (const auto& path : paths) {
        controllers.sound().chooseMode(path.mode);
        // Short ramps, so that each held note begins in silence (the mode's choice set the
        // panel's own).
        glue::gen->voices().setAttack(0.001);
        glue::gen->voices().setRelease(0.001);
        chooser->setCurrentIndex(static_cast<int>(path.map));
        JackNoteProbe probe;
        if (!probe.open("latency", "justkeys:midi_in", "justkeys:out_1")) {
            std::fprintf(stderr, "justkeys:midi_in could not be connected\n");
            return false;
        }
        runEventLoopFor(200);
        print(path.name, period,
              measure(probe, period, random, path.firstNote, path.notes, path.secondsApart));
    }
    glue.stopAll(nullptr);
    controllers.midi().closeMidiInput();
    return true;
}

}  // namespace

// Each period in a process of its own, as the instrument is one per process: with a period as
// its argument the program measures that one.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf(
            "MIDI note-on to first output sample, whole instrument, 44100 Hz. The output "
            "limiter delays every sample by %u frames and a note's first sample is 0.0: a note "
            "that starts at its note-on's own frame is heard %u frames after it.\n",
            platform::OutputLimiter::delayFrames(44100),
            1 + platform::OutputLimiter::delayFrames(44100));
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
    // The instrument's log goes to stderr; the figures alone to stdout.
    QApplication app(argc, argv);
    return measureAt(std::atoi(argv[1])) ? 0 : 1;
}
