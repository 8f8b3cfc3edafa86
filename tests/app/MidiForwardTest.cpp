#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/GlueAll.h"
#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "app/MidiOutputPanel.h"
#include "app/SoundPanel.h"
#include "midiout/ChannelBend.h"
#include "midiout/MidiMessages.h"
#include "tests/audio/OutputClosedFirst.h"
#include "tests/support/JackMidiSink.h"
#include "tests/support/JackNoteProbe.h"
#include "tests/support/JackTestServer.h"

// A note played into the instrument's MIDI input goes on to the MIDI output's destination in
// the same cycle, at its own frame, its tuning or bend first at that frame: on the test's JACK
// server, a probe plays into "justkeys:midi_in" at chosen frames and a sink connected as the
// destination notes the server's frame of each message it gets.
namespace {

using Bytes = std::vector<uint8_t>;
using audio::voices::NoteMode;

constexpr int kRate = 44100;
constexpr unsigned char kNote = 45;  // row 1's tenth key, 220 Hz: partial 10 of 22 Hz
constexpr double kHz = 220.0;
constexpr const char* kLate = "the server ran late, and a client heard a message a cycle late";

bool startOnJack(JackTestServer& server, int period) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    return server.start(kRate, period);
}

Bytes bytesOf(const midiout::ShortMessage& message) {
    return {message.bytes.begin(),
            message.bytes.begin() + static_cast<std::ptrdiff_t>(message.size)};
}

struct Rig {
    explicit Rig(int period) : serverStarted(startOnJack(server, period)) {}
    JackTestServer server;
    const bool serverStarted;
    OutputClosedFirst closedFirst;
    int argc = 1;
    char name[32] = "justkeys_midi_forward_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    InstrumentWindow window;
    std::unique_ptr<InstrumentControllers> controllers =
        std::make_unique<InstrumentControllers>(window);
    JackMidiSink synth;
    JackNoteProbe keyboard;

    MidiOutputPanel& output() { return controllers->midiOutput(); }

    void setUp() {
        ASSERT_TRUE(serverStarted) << "the test's JACK server did not start";
        controllers->startUp();
        controllers->glue().startAll(nullptr);
        ASSERT_TRUE(glue::running);
        controllers->sound().chooseMode(NoteMode::Held);
        ASSERT_TRUE(output().openMidiOutput());
        ASSERT_TRUE(synth.open("synth"));
        ASSERT_TRUE(output().connectTo(QString::fromStdString(synth.port())));
        ASSERT_TRUE(keyboard.open("keyboard", "justkeys:midi_in", ""));
    }

    // The messages that came at the server's frame `at`, in order.
    std::vector<Bytes> cameAt(int64_t at, std::size_t atLeast) {
        std::vector<Bytes> found;
        // What has not come within the time is reported by the caller.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                found.clear();
                for (const JackMidiSink::Event& event : synth.waitFor(SIZE_MAX, 0)) {
                    if (static_cast<int64_t>(event.cycleStart + event.frame) == at) {
                        found.push_back(event.bytes);
                    }
                }
                return found.size() >= atLeast;
            },
            5000));
        return found;
    }
};

struct ModeCase {
    const char* what;
    MidiTuningMode mode;
};

// The note-on at frame f of a cycle, the note-off at frame g two cycles later: each at its own
// frame of the cycle it was played in, for every way of tuning and two periods.
TEST(MidiForward, ANoteFromTheInputLeavesInItsCycleAtItsFrameTuningFirst) {
    const ModeCase modes[] = {{"MTS", MidiTuningMode::Mts},
                              {"pitch bend per channel", MidiTuningMode::PitchBend},
                              {"MPE", MidiTuningMode::Mpe}};
    for (const int period : {64, 256}) {
        SCOPED_TRACE("period " + std::to_string(period));
        Rig rig(period);
        rig.setUp();
        if (HasFatalFailure()) {
            return;
        }
        const auto on = static_cast<uint32_t>(period / 4 + 3);
        const auto off = static_cast<uint32_t>(period - 5);
        for (const ModeCase& mode : modes) {
            SCOPED_TRACE(mode.what);
            rig.output().setTuningMode(mode.mode);
            ASSERT_TRUE(
                rig.keyboard.play({{10, on, {0x90, kNote, 100}}, {12, off, {0x80, kNote, 0}}}));
            const int64_t onAt = rig.keyboard.playedAt()[0];
            const int64_t offAt = rig.keyboard.playedAt()[1];
            const std::vector<Bytes> started = rig.cameAt(onAt, 2);
            const std::vector<Bytes> ended = rig.cameAt(offAt, 1);
            if ((started.size() != 2 || ended.size() != 1) && rig.keyboard.xruns() > 0) {
                GTEST_SKIP() << kLate;
            }
            ASSERT_EQ(started.size(), 2U) << "the note and its tuning, at frame " << on;
            ASSERT_EQ(ended.size(), 1U) << "the note-off, at frame " << off;
            const int channel = started[1][0] & 0x0F;
            if (mode.mode == MidiTuningMode::Mts) {
                const midiout::KeyTuning key{kNote, midiout::tuningWordFor(kHz)};
                EXPECT_EQ(started[0], midiout::singleNoteTuning(0x7F, 0, {&key, 1}));
                EXPECT_EQ(channel, 1) << "MIDI channel 2: the window's notes take channel 1";
                EXPECT_EQ(started[1], bytesOf(midiout::noteOn(1, kNote, 100)));
                EXPECT_EQ(ended[0], bytesOf(midiout::noteOff(1, kNote)));
            } else {
                const midiout::BentNote bent = midiout::bentNoteFor(kHz);
                EXPECT_EQ(started[0], bytesOf(midiout::pitchBend(channel, bent.bend)));
                EXPECT_EQ(started[1], bytesOf(midiout::noteOn(channel, bent.note, 100)));
                EXPECT_EQ(ended[0], bytesOf(midiout::noteOff(channel, bent.note)));
            }
        }
        rig.controllers->glue().stopAll(nullptr);
    }
}

// The wheel bends the note sent on by the callback at the bend's own frame, and the window's
// own note (sent by the main thread) after it: every note the voices bend, bent there too.
TEST(MidiForward, APitchBendFromTheInputBendsEveryNoteSent) {
    Rig rig(256);
    rig.setUp();
    rig.output().setTuningMode(MidiTuningMode::PitchBend);
    rig.output().noteStarted(1, 9, 100);     // the window's: 220 Hz, note 57 unbent
    constexpr unsigned char kMidiNote = 48;  // row 2's third key
    const double midiHz = glue::db->keyFreqInRow(2, 2);
    ASSERT_TRUE(
        rig.keyboard.play({{10, 20, {0x90, kMidiNote, 100}}, {12, 100, {0xE0, 0x7F, 0x7F}}}));
    const double ratio = std::exp2(2.0 / 12.0);  // the wheel's top, 2 semitones up
    const std::vector<Bytes> started = rig.cameAt(rig.keyboard.playedAt()[0], 2);
    const std::vector<Bytes> bent = rig.cameAt(rig.keyboard.playedAt()[1], 1);
    if ((started.size() != 2 || bent.size() != 1) && rig.keyboard.xruns() > 0) {
        GTEST_SKIP() << kLate;
    }
    ASSERT_EQ(started.size(), 2U);
    ASSERT_EQ(bent.size(), 1U) << "the callback's note, bent at the bend's frame";
    const int channel = started[1][0] & 0x0F;
    const midiout::BentNote note = midiout::bentNoteFor(midiHz);
    EXPECT_EQ(bent[0], bytesOf(midiout::pitchBend(
                           channel, midiout::bendOnto(midiHz * ratio, note.note, 48))));
    int windowChannel = -1;
    const bool windowBent = QTest::qWaitFor(
        [&] {
            for (const JackMidiSink::Event& event : rig.synth.waitFor(SIZE_MAX, 0)) {
                if (event.bytes == bytesOf(midiout::noteOn(event.bytes[0] & 0x0F, 57, 100))) {
                    windowChannel = event.bytes[0] & 0x0F;
                }
                if (windowChannel >= 0 &&
                    event.bytes == bytesOf(midiout::pitchBend(
                                       windowChannel, midiout::bendOnto(220.0 * ratio, 57, 48)))) {
                    return true;
                }
            }
            return false;
        },
        5000);
    EXPECT_GE(windowChannel, 0) << "the window's note went out";
    EXPECT_NE(windowChannel, channel) << "the two notes on channels of their own";
    EXPECT_TRUE(windowBent) << "the window's note bent there too";
    rig.controllers->glue().stopAll(nullptr);
}

}  // namespace
