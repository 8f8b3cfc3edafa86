#include <gtest/gtest.h>
#include <jack/jack.h>

#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "app/MidiOutputPanel.h"
#include "app/SoundPanel.h"
#include "audio/ShortNote.h"
#include "midiout/MidiMessages.h"
#include "platform/OutputLimiter.h"
#include "tests/support/JackMidiSink.h"
#include "tests/support/JackMidiSource.h"
#include "tests/support/JackNoteProbe.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/LogCapture.h"
#include "ui_InstrumentWindow.h"

namespace {

using audio::voices::NoteMode;

// A voice's first sample is 0.0, so sound is heard one frame after the note-on's own, and the
// output limiter's look-ahead later.
const int64_t kFirstSampleHeard = 1 + platform::OutputLimiter::delayFrames(44100);

// Whether a note heard `heardAfter` frames after its note-on (JackNoteProbe::heardAfter) started
// at the note-on's own frame: kFirstSampleHeard frames, or that within a period once the server
// was late, which the look-ahead outlasts at a period of 64.
bool startsAtItsFrame(const JackNoteProbe& probe, int64_t heardAfter) {
    const auto period = static_cast<int64_t>(probe.period());
    return heardAfter == kFirstSampleHeard ||
           (probe.xruns() > 0 && period > 0 && heardAfter == kFirstSampleHeard % period);
}

bool startOnJack(JackTestServer& server, int period) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    return server.start(44100, period);
}

// The whole instrument, offscreen, with its output on a JACK server of the test's own.
struct InstrumentOnJack {
    explicit InstrumentOnJack(int period = 256) : serverStarted(startOnJack(server, period)) {}

    JackTestServer server;
    const bool serverStarted;
    int argc = 1;
    char name[32] = "justkeys_output_midi_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    InstrumentWindow window;
    InstrumentControllers controllers{window};
};

// The whole instrument on JACK, played through its output's own MIDI port: a note-on is the
// key's last note and logs as it always did, in each mode; its voice, or in Short mode its
// short note, is started by the output's callback at the note-on's frame, and by no one else.
TEST(OutputMidi, ANoteOnIsTheLastNoteAndSoundsOnceInEachMode) {
    struct Case {
        NoteMode mode;
        const char* line;
        int lines;         // of the two note-ons, one for each that started a note
        int notesStarted;  // held notes, as told to other synthesizers
    };
    // Row 2's key 4 (note 50) on the default keyboard: 22 Hz x 15.
    const Case cases[] = {
        {NoteMode::Short, "gen render called with freq = 330.000000", 2, 0},
        {NoteMode::Held, "voice note on with freq = 330.000000, velocity 90", 2, 2},
        {NoteMode::Latch, "voice note on with freq = 330.000000, velocity 90", 1, 1},
    };
    InstrumentOnJack instrument;
    ASSERT_TRUE(instrument.serverStarted) << instrument.server.failure();
    InstrumentControllers& controllers = instrument.controllers;
    GlueAll& glue = controllers.glue();
    controllers.startUp();
    glue.startAll(nullptr);
    ASSERT_TRUE(glue::running);
    JackNoteProbe probe;
    ASSERT_TRUE(probe.open("notes", "justkeys:midi_in", "justkeys:out_1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        controllers.sound().chooseMode(c.mode);
        ASSERT_EQ(controllers.heldNotes().mode(), c.mode);
        glue::lastNote = 0.0;
        QSignalSpy started(&controllers.heldNotes(), &HeldNotes::noteStarted);
        LogCapture log;
        const std::size_t heardBefore = probe.onsets().size();
        // In Latch mode the second press lets the note go.
        ASSERT_TRUE(probe.play({{0, 100, {0x90, 50, 90}},
                                {2, 0, {0x80, 50, 0}},
                                {40, 0, {0x90, 50, 90}},
                                {42, 0, {0x80, 50, 0}}}));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto lines = log.lines();
                return std::find(lines.begin(), lines.end(), c.line) != lines.end();
            },
            5000));
        QTest::qWait(300);  // the notes' ends
        const auto lines = log.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), c.lines);
        EXPECT_EQ(glue::lastNote, 330.0);
        EXPECT_EQ(started.count(), c.notesStarted);
        const std::vector<int64_t> onsets = probe.onsets();
        ASSERT_GT(onsets.size(), heardBefore);
        // Its first sample is 0.0.
        EXPECT_EQ(probe.heardAfter(onsets[heardBefore], probe.playedAt()[0]), kFirstSampleHeard);
    }
    glue.stopAll(nullptr);
}

// Whether `line` was logged within `ms`.
bool logs(const LogCapture& log, const std::string& line, int ms = 5000) {
    return QTest::qWaitFor(
        [&] {
            const auto lines = log.lines();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        },
        ms);
}

class ShortNoteFromMidi : public ::testing::TestWithParam<int> {};

// In Short mode a note-on from MIDI sounds its key's short note at its own frame of the cycle
// it came in, the same samples as the window's key sounds a slice later through the ring; the
// window is told afterwards: the last note, the key shown pressed and the key action's line,
// once.
TEST_P(ShortNoteFromMidi, SoundsTheWindowsShortNoteAtItsFrame) {
    const int period = GetParam();
    InstrumentOnJack instrument(period);
    ASSERT_TRUE(instrument.serverStarted) << instrument.server.failure();
    InstrumentControllers& controllers = instrument.controllers;
    GlueAll& glue = controllers.glue();
    controllers.startUp();
    glue.startAll(nullptr);
    ASSERT_TRUE(glue::running);
    ASSERT_EQ(controllers.heldNotes().mode(), NoteMode::Short);
    glue::volume = 35.0;
    glue.showVolume();
    JackNoteProbe probe;
    ASSERT_TRUE(probe.open("notes", "justkeys:midi_in", "justkeys:out_1"));
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.connectTo("justkeys"));
    glue::lastNote = 0.0;
    QSignalSpy sounded(&glue, &GlueAll::noteSounded);
    LogCapture log;
    // Row 2's key 4 (note 50) on the default keyboard: 22 Hz x 15.
    const char* const line = "gen render called with freq = 330.000000";
    const auto frame = static_cast<uint32_t>(period / 2 + 5);
    // A note-on played in a cycle the server missed may reach no one: played again, up to
    // three times, and the test skips when the third was lost too.
    for (int play = 1;; ++play) {
        const uint64_t xruns = probe.xruns();
        ASSERT_TRUE(probe.play({{0, frame, {0x90, 50, 90}}}));
        if (logs(log, line, 20000)) {
            break;
        }
        ASSERT_GT(probe.xruns(), xruns) << "the note-on never reached the window";
        if (play == 3) {
            GTEST_SKIP() << "the server missed cycles as each of three note-ons played, and "
                            "none reached the instrument";
        }
    }
    EXPECT_EQ(log.lines(), std::vector<std::string>{line});
    EXPECT_EQ(glue::lastNote, 330.0);
    ASSERT_EQ(sounded.count(), 1);
    EXPECT_EQ(sounded[0], (QList<QVariant>{2, 4}));
    EXPECT_TRUE(glue.key(2, 4)->isDown());
    const std::vector<int64_t> onsets = probe.onsets();
    ASSERT_EQ(onsets.size(), 1U);
    const int64_t heardAfter = probe.heardAfter(onsets[0], probe.playedAt()[0]);
    EXPECT_TRUE(startsAtItsFrame(probe, heardAfter)) << heardAfter;

    // Once the note is over, the same key from the computer keyboard's path.
    const int64_t gap = audio::kShortNoteLength + 4 * period + JackNoteProbe::kQuietFrames;
    ASSERT_TRUE(recorder.recordUntil(recorder.framesSeen() + gap));
    glue.playKey(2, 4);
    ASSERT_TRUE(recorder.recordUntil(recorder.framesSeen() + gap));
    recorder.take();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{line, line}));
    const std::vector<float>& left = recorder.left();
    const std::vector<std::size_t> heard = capture::onsets(left, JackNoteProbe::kQuietFrames);
    if (heard.size() != 2U && recorder.xruns() > 0) {
        GTEST_SKIP() << "the server missed cycles, which may leave gaps in what was recorded";
    }
    ASSERT_EQ(heard.size(), 2U);
    // Each note's first sample is 0.0, a frame before it is heard; within float rounding.
    const int64_t differs =
        capture::firstDifference(left, heard[0] - 1, heard[1] - 1, audio::kShortNoteLength, 1e-6f);
    if (differs >= 0 && recorder.xruns() > 0) {
        GTEST_SKIP() << "the server missed cycles, which may leave gaps in what was recorded";
    }
    EXPECT_EQ(differs, -1);
    const std::vector<float> note(left.begin() + static_cast<std::ptrdiff_t>(heard[0]),
                                  left.begin() + static_cast<std::ptrdiff_t>(heard[1]));
    const float loudest = capture::peak(note);
    EXPECT_NEAR(loudest, 35.0f * platform::OutputLimiter::kGain, 1e-3f);  // at the volume
    glue.stopAll(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Periods, ShortNoteFromMidi, ::testing::Values(64, 256));

// A source chosen under MIDI input plays into the output's own port once the output started:
// every note starts at its own frame, once.
TEST(OutputMidi, TheChosenSourceMovesToTheOutputsOwnPort) {
    InstrumentOnJack instrument;
    ASSERT_TRUE(instrument.serverStarted) << instrument.server.failure();
    InstrumentWindow& window = instrument.window;
    InstrumentControllers& controllers = instrument.controllers;
    GlueAll& glue = controllers.glue();
    controllers.startUp();
    ASSERT_TRUE(controllers.midi().openMidiInput());
    controllers.sound().chooseMode(NoteMode::Held);
    JackNoteProbe keyboard;
    ASSERT_TRUE(keyboard.open("keyboard", "", ""));
    QComboBox* chooser = window.outlets().midiSourceChooser;
    chooser->showPopup();
    chooser->hidePopup();
    const int index = chooser->findText("keyboard-out:out");
    ASSERT_GT(index, 0);
    emit chooser->activated(index);
    glue.startAll(nullptr);
    ASSERT_TRUE(glue::running);
    ASSERT_TRUE(keyboard.hear("justkeys:out_1"));
    glue::gen->voices().setRelease(0.001);  // each note ends before the next begins
    QSignalSpy started(&controllers.heldNotes(), &HeldNotes::noteStarted);
    std::vector<JackNoteProbe::Step> plan;
    for (uint32_t n = 0; n < 8; ++n) {
        const auto note = static_cast<unsigned char>(40 + n);
        plan.push_back({8 * n, 31 * n, {0x90, note, 100}});
        plan.push_back({8 * n + 1, 0, {0x80, note, 0}});
    }
    ASSERT_TRUE(keyboard.play(plan));
    EXPECT_TRUE(QTest::qWaitFor([&] { return started.count() >= 8; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(started.count(), 8);
    const std::vector<int64_t> onsets = keyboard.onsets();
    ASSERT_EQ(onsets.size(), 8U);
    for (std::size_t n = 0; n < onsets.size(); ++n) {
        EXPECT_EQ(keyboard.heardAfter(onsets[n], keyboard.playedAt()[2 * n]), kFirstSampleHeard)
            << n;
    }
    glue.stopAll(nullptr);
    controllers.midi().closeMidiInput();
}

// The clients of the server whose names begin with "justkeys", from a client of the test's.
std::set<std::string> ourClients() {
    std::set<std::string> names;
    jack_client_t* client = jack_client_open("client-list", JackNoStartServer, nullptr);
    if (client == nullptr) {
        return names;
    }
    const char** ports = jack_get_ports(client, nullptr, nullptr, 0);
    for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i) {
        const std::string port = ports[i];
        if (port.starts_with("justkeys")) {
            names.insert(port.substr(0, port.find(':')));
        }
    }
    jack_free(static_cast<void*>(ports));
    jack_client_close(client);
    return names;
}

// Chooses the source under MIDI input as the window's user does.
void chooseSource(InstrumentWindow& window, const QString& port) {
    QComboBox* chooser = window.outlets().midiSourceChooser;
    chooser->showPopup();
    chooser->hidePopup();
    const int index = chooser->findText(port);
    ASSERT_GT(index, 0) << port.toStdString();
    emit chooser->activated(index);
}

constexpr const char* kNotRunning = "output unit not running";
constexpr const char* kRow2Key2 = "gen render called with freq = 264.000000";  // note 47

// With the output on JACK the instrument is one client: its MIDI input port is the output's
// own, from set-up on. A note from a source chosen in the window plays before Start (as a key
// pressed then does: not at all), while running and after Stop.
TEST(OutputMidi, OneClientServesAudioAndMidi) {
    InstrumentOnJack instrument;
    ASSERT_TRUE(instrument.serverStarted) << instrument.server.failure();
    InstrumentControllers& controllers = instrument.controllers;
    GlueAll& glue = controllers.glue();
    controllers.startUp();
    LogCapture log;
    ASSERT_TRUE(controllers.midi().openMidiInput());
    JackMidiSource keyboard;
    ASSERT_TRUE(keyboard.open("keyboard"));
    chooseSource(instrument.window, QStringLiteral("keyboard:out"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"MIDI input port justkeys opened on JACK",
                                                     "MIDI input connected to keyboard:out"}));
    EXPECT_EQ(ourClients(), std::set<std::string>{"justkeys"});

    const struct {
        const char* when;
        bool running;
        const char* line;
    } steps[] = {{"before Start", false, kNotRunning},
                 {"running", true, kRow2Key2},
                 {"after Stop", false, kNotRunning}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.when);
        if (step.running != glue::running) {
            step.running ? glue.startAll(nullptr) : glue.stopAll(nullptr);
        }
        ASSERT_EQ(glue::running, step.running);
        log.clear();
        keyboard.send({0x90, 47, 100});
        EXPECT_TRUE(logs(log, step.line)) << log.lines().size() << " lines";
    }
    EXPECT_EQ(ourClients(), std::set<std::string>{"justkeys"});
    controllers.midi().closeMidiInput();
}

// The server killed and started again: the MIDI input goes with the output's client and comes
// back on the client the next Start makes, with its source; quitting then lets it go.
TEST(OutputMidi, TheInputComesBackOnTheOutputsNextClient) {
    InstrumentOnJack instrument;
    ASSERT_TRUE(instrument.serverStarted) << instrument.server.failure();
    InstrumentControllers& controllers = instrument.controllers;
    GlueAll& glue = controllers.glue();
    controllers.startUp();
    ASSERT_TRUE(controllers.midi().openMidiInput());
    auto keyboard = std::make_unique<JackMidiSource>();
    ASSERT_TRUE(keyboard->open("keyboard"));
    chooseSource(instrument.window, QStringLiteral("keyboard:out"));
    glue.startAll(nullptr);
    ASSERT_TRUE(glue::running);

    LogCapture log;
    keyboard.reset();
    instrument.server.stop();
    EXPECT_TRUE(logs(log, "MIDI input: the JACK server went away"));
    EXPECT_TRUE(logs(log, "MIDI input port justkeys closed"));
    ASSERT_TRUE(instrument.server.start(44100, 256)) << instrument.server.failure();
    keyboard = std::make_unique<JackMidiSource>();
    ASSERT_TRUE(keyboard->open("keyboard"));
    glue.stopAll(nullptr);
    log.clear();
    glue.startAll(nullptr);
    ASSERT_TRUE(glue::running);
    const auto lines = log.lines();
    const auto opened =
        std::find(lines.begin(), lines.end(), "MIDI input port justkeys opened on JACK");
    ASSERT_NE(opened, lines.end());
    EXPECT_NE(std::find(opened, lines.end(), "MIDI input connected to keyboard:out"), lines.end());
    EXPECT_EQ(ourClients(), std::set<std::string>{"justkeys"});
    log.clear();
    keyboard->send({0x90, 47, 100});
    EXPECT_TRUE(logs(log, kRow2Key2));

    keyboard.reset();
    instrument.server.stop();
    EXPECT_TRUE(logs(log, "MIDI input port justkeys closed"));
    glue.stopAll(nullptr);
    controllers.midi().closeMidiInput();  // as quitting does
}

bool hasLine(const LogCapture& log, const std::string& line) {
    const std::vector<std::string> lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The server killed and started again while the output ran: Start, with no Stop first, opens
// the output on the new server, and a key sounds there.
TEST(OutputOnJack, StartAfterTheServerCameBackStartsWithoutStop) {
    InstrumentOnJack instrument;
    ASSERT_TRUE(instrument.serverStarted) << instrument.server.failure();
    InstrumentControllers& controllers = instrument.controllers;
    GlueAll& glue = controllers.glue();
    controllers.startUp();
    glue.startAll(nullptr);
    ASSERT_TRUE(glue::running);

    LogCapture log;
    instrument.server.stop();
    ASSERT_TRUE(QTest::qWaitFor([] { return glue::gen->outputStatus().lost; }, 10000));
    ASSERT_TRUE(instrument.server.start(44100, 256)) << instrument.server.failure();
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    QTest::mouseClick(instrument.window.outlets().startAll, Qt::LeftButton);
    EXPECT_TRUE(glue::running);
    EXPECT_TRUE(glue::gen->outputStatus().running);
    EXPECT_FALSE(glue::gen->outputStatus().lost);
    EXPECT_TRUE(hasLine(log, "In GlueAll startAll, gen startGen returned YES."));
    EXPECT_FALSE(hasLine(log, "GlueAll startAll called when output device already running."));
    ASSERT_TRUE(recorder.connectTo("justkeys"));
    glue.playKey(2, 4);
    const int64_t from = recorder.framesSeen();
    ASSERT_TRUE(recorder.recordUntil(from + 44100));
    recorder.take();
    EXPECT_GE(capture::firstAbove(recorder.left(), 0.01F), 0) << "nothing was heard";
    glue.stopAll(nullptr);
}

// The window's MIDI output on the output's own port, its server killed and started again: the
// port goes with the output's client, and the Start after comes with the destination connected
// and tuned again (in MTS, all the keys' tunings first), as when it was chosen.
TEST(OutputMidi, TheMidiOutputsDestinationIsTunedAgainAfterTheServerCameBack) {
    InstrumentOnJack instrument;
    ASSERT_TRUE(instrument.serverStarted) << instrument.server.failure();
    InstrumentControllers& controllers = instrument.controllers;
    GlueAll& glue = controllers.glue();
    controllers.startUp();
    MidiOutputPanel& midiOutput = controllers.midiOutput();
    ASSERT_TRUE(midiOutput.openMidiOutput());
    ASSERT_EQ(midiOutput.tuningMode(), MidiTuningMode::Mts);
    const std::size_t allTunings = midiout::singleNoteTuningSize(MidiMap::kKeyCount);
    auto synth = std::make_unique<JackMidiSink>();
    ASSERT_TRUE(synth->open("synth"));
    ASSERT_TRUE(midiOutput.connectTo(QStringLiteral("synth:in")));
    const auto prepared = synth->waitFor(1);
    ASSERT_FALSE(prepared.empty());
    EXPECT_EQ(prepared.front().bytes.size(), allTunings);
    glue.startAll(nullptr);
    ASSERT_TRUE(glue::running);

    LogCapture log;
    synth.reset();
    instrument.server.stop();
    // The tab looks every second.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return hasLine(log, "MIDI output port justkeys closed"); }, 5000));
    glue.stopAll(nullptr);
    glue.startAll(nullptr);  // without a server: the lost client goes
    EXPECT_FALSE(glue::running);
    ASSERT_TRUE(instrument.server.start(44100, 256)) << instrument.server.failure();
    synth = std::make_unique<JackMidiSink>();
    ASSERT_TRUE(synth->open("synth"));
    glue.startAll(nullptr);
    ASSERT_TRUE(glue::running);
    EXPECT_TRUE(hasLine(log, "MIDI output connected to synth:in"));
    const auto again = synth->waitFor(1);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front().bytes.size(), allTunings);
    glue.stopAll(nullptr);
}

}  // namespace
