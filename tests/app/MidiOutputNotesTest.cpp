#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "app/MidiOutputPanel.h"
#include "app/SoundPanel.h"
#include "tests/audio/OutputClosedFirst.h"
#include "tests/audio/OutputCycles.h"
#include "tests/support/JackMidiSource.h"
#include "tests/support/JackNoteTally.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/LogCapture.h"

// Every note-on the window's MIDI output sends is ended at the synthesizer behind it, however
// the notes come in and whatever ends them: counted per channel and note at a JACK client of
// the test's own, connected as the destination. The notes come into the instrument's MIDI
// input on the same server and play in Held mode, as a keyboard's do.
namespace {

using audio::voices::NoteMode;

constexpr int kRate = 44100;
constexpr int kPeriod = 256;
constexpr const char* kInput = "justkeys:midi_in";
constexpr unsigned char kFirstNote = 36;  // the input's default: row 1's first key
constexpr int kKeys = 40;

bool startOnJack(JackTestServer& server) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    return server.start(kRate, kPeriod);
}

std::string describe(const std::vector<JackNoteTally::Left>& left) {
    std::string text;
    for (const JackNoteTally::Left& note : left) {
        text += " channel " + std::to_string(note.channel + 1) + " note " +
                std::to_string(note.note) + " (" + std::to_string(note.count) + ")";
    }
    return text;
}

// The whole instrument, offscreen, its audio and MIDI output on a JACK server of the test's
// own, playing into `synth`; notes come from `keyboard`.
struct Rig {
    JackTestServer server;
    const bool serverStarted = startOnJack(server);
    OutputClosedFirst closedFirst;
    int argc = 1;
    char name[32] = "justkeys_midi_notes_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    InstrumentWindow window;
    std::unique_ptr<InstrumentControllers> controllers =
        std::make_unique<InstrumentControllers>(window);
    JackNoteTally synth;
    JackNoteTally other;  // a second destination, opened by the test that needs it
    JackMidiSource keyboard;

    MidiOutputPanel& output() { return controllers->midiOutput(); }

    // Started, played into `synth` in `mode`, in Held mode.
    void setUp(MidiTuningMode mode) {
        ASSERT_TRUE(serverStarted) << "the test's JACK server did not start";
        controllers->startUp();
        controllers->glue().startAll(nullptr);
        ASSERT_TRUE(glue::running);
        controllers->sound().chooseMode(NoteMode::Held);
        ASSERT_TRUE(output().openMidiOutput());
        output().setTuningMode(mode);
        ASSERT_TRUE(synth.open("synth"));
        ASSERT_TRUE(output().connectTo(QString::fromStdString(synth.port())));
        ASSERT_TRUE(keyboard.open("keyboard"));
        ASSERT_TRUE(keyboard.connectTo(kInput));
    }

    // Queues a message for the keyboard, waiting while its queue is full.
    void play(JackMidiSource::Message message) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard.send(message); }, 5000));
    }

    // Waits `count` cycles of the server.
    void waitCycles(uint64_t count) {
        const uint64_t until = synth.cycles() + count;
        ASSERT_TRUE(QTest::qWaitFor([&] { return synth.cycles() >= until; }, 10000));
    }

    // Waits until the synthesizer has had nothing new for 40 cycles (a quarter of a second),
    // and returns what is left on there.
    std::vector<JackNoteTally::Left> settled() {
        uint64_t heard = synth.noteOns() + synth.noteOffs() + synth.allNotesOffs();
        uint64_t quietSince = synth.cycles();
        const bool quiet = QTest::qWaitFor(
            [&] {
                const uint64_t now = synth.noteOns() + synth.noteOffs() + synth.allNotesOffs();
                if (now != heard) {
                    heard = now;
                    quietSince = synth.cycles();
                }
                return synth.cycles() >= quietSince + 40;
            },
            20000);
        EXPECT_TRUE(quiet) << "the synthesizer never had a quarter of a second of quiet";
        return synth.left();
    }
};

unsigned char noteOf(int key) {
    return static_cast<unsigned char>(kFirstNote + key);
}

struct ModeCase {
    const char* what;
    MidiTuningMode mode;
};
const ModeCase kModes[] = {{"MTS", MidiTuningMode::Mts},
                           {"pitch bend per channel", MidiTuningMode::PitchBend}};

// A keyboard's random flood, about 2,000 note-ons and note-offs a second over the 40 keys, then
// a note-off for each: the voices steal notes and end them in ways no note-off tells, keys are
// struck again while they sound, and in pitch bend mode channels are taken from sounding notes.
TEST(MidiOutputNotes, AFloodLeavesNoNoteOn) {
    for (const ModeCase& c : kModes) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.setUp(c.mode);
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> key(0, kKeys - 1);
        std::uniform_int_distribution<int> velocity(1, 127);
        constexpr int kMessages = 6000;
        constexpr int kPerCycle = 12;  // 2,067 a second at 44100 Hz and 256 frames
        for (int sent = 0; sent < kMessages; sent += kPerCycle) {
            for (int i = 0; i < kPerCycle; ++i) {
                const unsigned char note = noteOf(key(random));
                if (random() % 2 == 0) {
                    rig.play({0x90, note, static_cast<unsigned char>(velocity(random))});
                } else {
                    rig.play({0x80, note, 0});
                }
            }
            rig.waitCycles(1);
        }
        for (int k = 0; k < kKeys; ++k) {
            rig.play({0x80, noteOf(k), 0});
        }
        const auto left = rig.settled();
        std::printf("%s: %llu note-ons, %llu note-offs, %llu all-notes-offs, %llu xruns\n", c.what,
                    static_cast<unsigned long long>(rig.synth.noteOns()),
                    static_cast<unsigned long long>(rig.synth.noteOffs()),
                    static_cast<unsigned long long>(rig.synth.allNotesOffs()),
                    static_cast<unsigned long long>(rig.synth.xruns()));
        if (!left.empty() && rig.synth.xruns() > 0) {
            GTEST_SKIP() << "the server missed " << rig.synth.xruns()
                         << " cycles, in which messages between clients may be lost: "
                         << left.size() << " notes do not match at the synthesizer";
        }
        EXPECT_TRUE(left.empty()) << left.size() << " left on:" << describe(left);
        EXPECT_GT(rig.synth.noteOns(), 500U);
        rig.controllers->glue().stopAll(nullptr);
    }
}

// What ends every note, each in a test of its own: each starts a server and a window.
struct Ending {
    const char* what;
    std::function<void(Rig&)> end;
};
const Ending kEndings[] = {
    {"Stop", [](Rig& rig) { rig.controllers->glue().stopAll(nullptr); }},
    {"Silence",
     [](Rig& rig) {
         auto* silence = rig.window.findChild<QPushButton*>(QStringLiteral("silenceButton"));
         ASSERT_NE(silence, nullptr);
         silence->click();
     }},
    {"note mode", [](Rig& rig) { rig.controllers->sound().chooseMode(NoteMode::Latch); }},
    {"tuning mode",
     [](Rig& rig) {
         rig.output().setTuningMode(rig.output().tuningMode() == MidiTuningMode::Mts
                                        ? MidiTuningMode::PitchBend
                                        : MidiTuningMode::Mts);
     }},
    {"new destination",
     [](Rig& rig) {
         ASSERT_TRUE(rig.other.open("other"));
         ASSERT_TRUE(rig.output().connectTo(QString::fromStdString(rig.other.port())));
     }},
    {"none as destination", [](Rig& rig) { ASSERT_TRUE(rig.output().connectTo({})); }},
    {"quitting", [](Rig& rig) { rig.controllers.reset(); }},
};

class WhatEndsEveryNote
    : public ::testing::TestWithParam<std::tuple<const ModeCase*, const Ending*>> {};

// Twenty keys held (more than pitch bend's 15 channels), then ended by what ends every note.
TEST_P(WhatEndsEveryNote, EndsItAtTheSynthesizer) {
    const auto [c, ending] = GetParam();
    Rig rig;
    rig.setUp(c->mode);
    constexpr int kHeld = 20;
    for (int k = 0; k < kHeld; ++k) {
        rig.play({0x90, noteOf(2 * k), 100});
    }
    if (!QTest::qWaitFor([&] { return rig.synth.noteOns() >= kHeld; }, 5000) &&
        rig.synth.xruns() > 0) {
        GTEST_SKIP() << "the server missed " << rig.synth.xruns() << " cycles, in which messages "
                     << "between clients may be lost: " << rig.synth.noteOns() << " of " << kHeld
                     << " note-ons came";
    }
    ASSERT_GE(rig.synth.noteOns(), kHeld);
    ending->end(rig);
    const auto left = rig.settled();
    if (!left.empty() && rig.synth.xruns() > 0) {
        GTEST_SKIP() << "the server missed " << rig.synth.xruns()
                     << " cycles, in which messages between clients may be lost: " << left.size()
                     << " notes do not match at the synthesizer";
    }
    EXPECT_TRUE(left.empty()) << left.size() << " left on:" << describe(left);
    if (rig.controllers) {
        rig.controllers->glue().stopAll(nullptr);
    }
}

std::string caseName(const ::testing::TestParamInfo<WhatEndsEveryNote::ParamType>& info) {
    std::string name =
        std::string(std::get<0>(info.param)->what) + "_" + std::get<1>(info.param)->what;
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    MidiOutputNotes, WhatEndsEveryNote,
    ::testing::Combine(::testing::Values(&kModes[0], &kModes[1]),
                       ::testing::Values(&kEndings[0], &kEndings[1], &kEndings[2], &kEndings[3],
                                         &kEndings[4], &kEndings[5], &kEndings[6])),
    caseName);

// Note-offs that find the output's queue full (its server stopped for a moment, the queue
// filled with tunings) go out once there is room, with the refusal logged as ever.
TEST(MidiOutputNotes, NoteOffsRefusedByAFullQueueGoOutLater) {
    Rig rig;
    rig.setUp(MidiTuningMode::Mts);
    constexpr int kHeld = 5;
    for (int tag = 0; tag < kHeld; ++tag) {
        rig.output().noteStarted(1, tag, 100);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.synth.noteOns() >= kHeld; }, 5000));
    LogCapture log;
    rig.server.suspend();
    // A cycle already under way, or already signalled to the output's client, would take
    // messages out of the queue as it fills.
    ASSERT_TRUE(outputCycles::waitUntilStopped(kPeriod))
        << "the output's cycles ran on with the server suspended";
    // 193 messages each: more than the queue's 4096 in all.
    for (int change = 0; change < 25; ++change) {
        rig.output().keyboardChanged();
    }
    for (int tag = 0; tag < kHeld; ++tag) {
        rig.output().noteEnded(1, tag);
    }
    rig.server.resume();
    const auto left = rig.settled();
    if (rig.synth.noteOffs() != static_cast<uint64_t>(kHeld) && rig.synth.xruns() > 0) {
        GTEST_SKIP() << "the server missed " << rig.synth.xruns()
                     << " cycles, in which messages between clients may be lost: "
                     << rig.synth.noteOffs() << " note-offs of " << kHeld
                     << " came to the synthesizer";
    }
    EXPECT_TRUE(left.empty()) << left.size() << " left on:" << describe(left);
    EXPECT_EQ(rig.synth.noteOffs(), static_cast<uint64_t>(kHeld));
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "MIDI output: the JACK output's queue is full; messages are dropped"),
              lines.end());
    rig.controllers->glue().stopAll(nullptr);
}

}  // namespace
