// The keyboard maps chosen on the MIDI in tab of the whole instrument, offscreen, played on a
// JACK server of the test's own through the output's own MIDI port, and the sound recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "app/KeyboardEdit.h"
#include "app/SoundPanel.h"
#include "app/pitch/PitchView.h"
#include "model/State.h"
#include "tests/support/JackNoteProbe.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PitchEstimate.h"
#include "ui_InstrumentWindow.h"

namespace {

bool startOnJack(JackTestServer& server) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    return server.start(44100, 256);
}

struct InstrumentOnJack {
    JackTestServer server;
    const bool serverStarted = startOnJack(server);
    int argc = 1;
    char name[32] = "justkeys_midi_maps_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    InstrumentWindow window;
    InstrumentControllers controllers{window};

    // Started, with the map chosen as the user would, and a probe playing into its MIDI port.
    bool start(facts::KeyboardMap map, JackNoteProbe& probe) {
        controllers.startUp();
        auto* chooser = window.findChild<QComboBox*>(QStringLiteral("keyboardMapChooser"));
        if (chooser == nullptr) {
            return false;
        }
        chooser->setCurrentIndex(static_cast<int>(map));
        controllers.glue().startAll(nullptr);
        return glue::running && probe.open("notes", "justkeys:midi_in", "justkeys:out_1");
    }

    QString chordShown() { return window.findChild<QLabel*>(QStringLiteral("chordLabel"))->text(); }
};

// Done when: a C major triad sounds 4:5:6, each note measured in the recorded sound, and the
// window names it, its fundamental placed where the notes' deviations average zero.
TEST(MidiMaps, ACMajorTriadSoundsFourFiveSixAndTheWindowSaysSo) {
    InstrumentOnJack instrument;
    ASSERT_TRUE(instrument.serverStarted) << instrument.server.failure();
    JackNoteProbe probe;
    ASSERT_TRUE(instrument.start(facts::KeyboardMap::HarmonicChords, probe));
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open() && recorder.connectTo("justkeys"));
    ASSERT_TRUE(
        probe.play({{0, 10, {0x90, 60, 100}}, {0, 10, {0x90, 64, 100}}, {0, 10, {0x90, 67, 100}}}));
    const std::vector<int> notes{60, 64, 67};
    const std::vector<int> harmonics{4, 5, 6};
    double octaves = 0.0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        octaves += (notes[i] - 69) / 12.0 - std::log2(harmonics[i]);
    }
    const double fundamental = 440.0 * std::exp2(octaves / 3.0);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "4:5:6 on %.3f Hz", fundamental);
    EXPECT_TRUE(QTest::qWaitFor([&] { return instrument.chordShown() == expected; }, 5000))
        << instrument.chordShown().toStdString() << ", not " << expected;

    const std::vector<double> lit = instrument.window.outlets().pitchView->chord();
    ASSERT_EQ(lit.size(), 3U);  // the pitch view marks the chord's notes
    for (std::size_t i = 0; i < lit.size(); ++i) {
        EXPECT_NEAR(lit[i], fundamental * harmonics[i], 1e-9);
    }

    // A cycle the server missed leaves a gap in the recording, which bends the pitch measured
    // across it: the chord, held, is recorded again while it sounds out of tune and the server
    // told xruns, three seconds in all.
    std::vector<double> cents(notes.size());
    for (int take = 1;; ++take) {
        const int xruns = recorder.xruns();
        const int64_t from = recorder.framesSeen() + 4410;
        ASSERT_TRUE(recorder.recordUntil(from + 44100));
        const std::vector<float>& sound = recorder.left();
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const double hz = fundamental * harmonics[i];
            const double measured = capture::fundamental(sound, static_cast<std::size_t>(from),
                                                         sound.size(), 44100.0, hz, 20.0, 1);
            cents[i] = capture::centsBetween(measured, hz);
        }
        const bool inTune =
            std::all_of(cents.begin(), cents.end(), [](double c) { return std::abs(c) <= 0.1; });
        const int missed = recorder.xruns() - xruns;
        if (inTune || missed == 0 || take == 3) {
            break;
        }
        std::printf("%d xruns while the chord was recorded out of tune: recorded again\n", missed);
    }
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_NEAR(cents[i], 0.0, 0.1) << "note " << notes[i];
    }
    ASSERT_TRUE(probe.play({{0, 0, {0xB0, 123, 0}}}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return instrument.chordShown().isEmpty(); }, 5000));
    EXPECT_TRUE(instrument.window.outlets().pitchView->chord().empty());
    instrument.controllers.glue().stopAll(nullptr);
}

// The default keyboard, 22 Hz times partials 1 ... 40, in Short mode: a note plays the key of
// the partial nearest it, through the key action as a click would.
TEST(MidiMaps, NearestKeyPlaysTheNearestPartial) {
    struct Case {
        unsigned char note;
        const char* line;  // nullptr: nothing plays
    };
    const Case cases[] = {
        {69, "gen render called with freq = 440.000000"},  // partial 20, exact
        {70, "gen render called with freq = 462.000000"},  // partial 21, 15.5 cents flat
        {29, "gen render called with freq = 44.000000"},   // partial 2, 13.8 cents sharp
        {30, nullptr},                                     // 46.25 Hz: 44 and 66 too far
    };
    InstrumentOnJack instrument;
    ASSERT_TRUE(instrument.serverStarted) << instrument.server.failure();
    JackNoteProbe probe;
    ASSERT_TRUE(instrument.start(facts::KeyboardMap::NearestKey, probe));
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.note));
        LogCapture log;
        QSignalSpy sounded(&instrument.controllers.glue(), &GlueAll::noteSounded);
        ASSERT_TRUE(probe.play({{0, 0, {0x90, c.note, 90}},
                                {1, 0, {0x80, c.note, 0}},
                                {2, 0, {0x90, 69, 90}},
                                {3, 0, {0x80, 69, 0}}}));
        // Note 69 after it: once its key has played, the case's note was taken too.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sounded.count() >= (c.line ? 2 : 1); }, 5000));
        QTest::qWait(50);
        const auto lines = log.lines();
        if (c.line != nullptr) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
        }
        EXPECT_EQ(sounded.count(), c.line ? 2 : 1);
    }
    instrument.controllers.glue().stopAll(nullptr);
}

// Program change 0 ... 11 recalls presets 1 ... 12 as their clicks do; an empty one changes
// nothing and says so.
TEST(MidiMaps, ProgramChangeRecallsAStoredPreset) {
    InstrumentOnJack instrument;
    ASSERT_TRUE(instrument.serverStarted) << instrument.server.failure();
    JackNoteProbe probe;
    ASSERT_TRUE(instrument.start(facts::KeyboardMap::FirstNote, probe));
    glue::preset[2] = glue::db->copy();
    std::vector<KeyboardEdit> edits;
    QObject::connect(&instrument.controllers.glue(), &GlueAll::edited,
                     [&edits](KeyboardEdit edit) { edits.push_back(edit); });
    LogCapture log;
    ASSERT_TRUE(probe.play({{0, 0, {0xC0, 5, 0}}, {1, 0, {0xC4, 2, 0}}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !edits.empty(); }, 5000));
    EXPECT_EQ(edits[0].kind, KeyboardEdit::Kind::PresetRecall);
    EXPECT_EQ(edits[0].index, 2);
    const auto lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Program change 5: preset 6 is empty; the keyboard stays."),
              lines.end());
    glue::preset[2].reset();
    instrument.controllers.glue().stopAll(nullptr);
}

}  // namespace
