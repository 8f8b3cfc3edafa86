#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/MidiOutputPanel.h"
#include "app/MidiSourceBox.h"
#include "tests/app/InstrumentFixture.h"
#include "tests/support/FluidSynthServer.h"
#include "tests/support/JackMidiSource.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/PitchEstimate.h"

// The window's MIDI output plays a real synthesizer: FluidSynth on the test's own JACK server,
// connected from the output box's destination chooser. The instrument's audio output is on that
// server, so the window's messages go out of the output's own MIDI port in its cycle. Keys are
// pressed in the window and the pitch FluidSynth plays is measured against the key's frequency.
namespace {

constexpr int kRate = 48000;
constexpr int kPeriod = 256;
constexpr const char* kOutputPort = "justkeys:midi_out";

// Whether the program was asked only to list its tests (as the build does), from its command
// line: static initialisation comes before main() has the arguments.
bool listingTests() {
    std::ifstream cmdline("/proc/self/cmdline");
    std::string argument;
    while (std::getline(cmdline, argument, '\0')) {
        if (argument == "--gtest_list_tests") {
            return true;
        }
    }
    return false;
}

// The server of the whole run, started before the instrument's environment makes the
// instrument (at static initialisation), so that its audio output is found on it.
struct ServerForTheRun {
    ServerForTheRun() {
        if (listingTests()) {
            return;
        }
        setenv("JUSTKEYS_AUDIO", "jack", 1);
        started = server.start(kRate, kPeriod);
    }
    JackTestServer server;
    bool started = false;
};
ServerForTheRun serverForTheRun;

// Whether the output's own MIDI port plays into `port`.
bool outputPlaysInto(const std::string& port) {
    jack_client_t* client = jack_client_open("connection-check", JackNoStartServer, nullptr);
    if (client == nullptr) {
        return false;
    }
    jack_port_t* const ours = jack_port_by_name(client, kOutputPort);
    const bool connected = ours != nullptr && jack_port_connected_to(ours, port.c_str()) != 0;
    jack_client_close(client);
    return connected;
}
// General MIDI's Lead 1 (square), counted from 0: steady, and TimGM6mb's best-tuned program.
constexpr int kProgram = 80;
constexpr double kToleranceCents = 2.0;
// From the 160 ms of the window's short note (and its release) the estimate is off by up to
// 4 cents in either mode alike: too little steady tone after FluidSynth's attack. The pitch
// tests lengthen the note to 1.6 s, skip the attack and measure the rest of the note above a
// tenth of its peak, about 1.2 s of tone. ShortNotesEndAfterTheirTime keeps the real length.
constexpr int kMeasuredNoteMilliseconds = 1600;
constexpr double kSkipSeconds = 0.4;
constexpr double kRecordSeconds = 2.2;

Ui::InstrumentWindow& ui() {
    return Instrument::ui();
}

MidiOutputPanel& panel() {
    return Instrument::controllers().midiOutput();
}

struct Key {
    const char* what;
    int row;
    int tag;
};

class MidiOutputPanelTest : public InstrumentTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(serverForTheRun.started) << serverForTheRun.server.failure();
        InstrumentTest::SetUp();
        ASSERT_TRUE(synth_.start());
        ASSERT_TRUE(recorder_.open());
        ASSERT_TRUE(recorder_.connectTo(synth_.audioClient()));
        // The programs come from a controller of the test's own; the instrument sends notes.
        ASSERT_TRUE(programs_.open("programs"));
        ASSERT_TRUE(programs_.connectTo(synth_.midiInputPort()));
        for (unsigned char channel = 0; channel < 16; ++channel) {
            ASSERT_TRUE(programs_.send({static_cast<unsigned char>(0xC0 | channel), kProgram}));
        }
        ASSERT_TRUE(panel().openMidiOutput());
        click(ui().startAll);
        ASSERT_TRUE(glue::running);
        recordFor(0.2);
    }
    void TearDown() override {
        panel().setShortNoteLengthForTests(MidiOutputPanel::kShortNoteMilliseconds);
        panel().closeMidiOutput();
        programs_.close();
        InstrumentTest::TearDown();
    }

    // Connects the destination as a musician does: from the chooser's fresh list.
    void chooseSynth() {
        MidiSourceBox& chooser = panel().destinationChooser();
        chooser.showPopup();
        chooser.hidePopup();
        const int index = chooser.findText(QString::fromStdString(synth_.midiInputPort()));
        ASSERT_GT(index, 0) << synth_.midiInputPort();
        chooser.setCurrentIndex(index);
        emit chooser.activated(index);
        ASSERT_EQ(panel().destinationChooser().currentIndex(), index);
        ASSERT_TRUE(outputPlaysInto(synth_.midiInputPort()));
    }

    void chooseMode(MidiTuningMode mode) {
        QComboBox& chooser = panel().tuningModeChooser();
        const int index = static_cast<int>(mode);
        chooser.setCurrentIndex(index);
        emit chooser.activated(index);
        ASSERT_EQ(panel().tuningMode(), mode);
    }

    // Records while the window's event loop runs, so that its timers (the note-off) fire on
    // time; returns the frame where that time began.
    std::size_t recordFor(double seconds) {
        recorder_.take();
        const std::size_t from = recorder_.left().size();
        const auto until = from + static_cast<std::size_t>(seconds * kRate);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                recorder_.take();
                return recorder_.left().size() >= until;
            },
            10000))
            << "the recorder took " << recorder_.left().size() - from << " frames";
        return from;
    }

    // Presses the key in the window and measures the pitch of what the synthesizer played,
    // near `heardHz`; 0 when it played nothing.
    double playAndMeasure(const Key& key, double freq, double heardHz) {
        recorder_.take();
        const std::size_t start = recorder_.left().size();
        click(button(keyName(key.row, key.tag)));
        EXPECT_EQ(glue::lastNote, freq);
        recordFor(kRecordSeconds);
        std::vector<float> note(recorder_.left().begin() + static_cast<std::ptrdiff_t>(start),
                                recorder_.left().end());
        const float threshold = capture::peak(note) / 10.0f;
        const int64_t onset = capture::firstAbove(note, threshold);
        const int64_t end = capture::lastAbove(note, threshold);
        if (onset < 0) {
            return 0.0;
        }
        const auto begin =
            static_cast<std::size_t>(onset) + static_cast<std::size_t>(kSkipSeconds * kRate);
        std::printf("  %s: %.0f ms of tone measured\n", key.what,
                    1000.0 * static_cast<double>(static_cast<std::size_t>(end) - begin) / kRate);
        return capture::steadyFundamental(note, begin, static_cast<std::size_t>(end), kRate,
                                          heardHz);
    }

    // Plays the key and expects it heard at `heardHz` (the key's own frequency unless given).
    // In a cycle the server missed, the note or its tuning may not reach FluidSynth: a play
    // that came out wrong while the server missed cycles is played again, up to three plays,
    // and the test skips when the last one did too.
    void expectHeardAt(const std::string& what, const Key& key, double freq, double heardHz = 0.0) {
        const double expected = heardHz > 0.0 ? heardHz : freq;
        for (int play = 1;; ++play) {
            const int xruns = recorder_.xruns();
            const double heard = playAndMeasure(key, freq, expected);
            const double error = capture::centsBetween(heard, expected);
            std::printf("%s: %s, %.4f Hz, heard at %.4f Hz: %+.3f cent\n", what.c_str(), key.what,
                        expected, heard, error);
            const int missed = recorder_.xruns() - xruns;
            if (std::fabs(error) < kToleranceCents || missed == 0) {
                EXPECT_LT(std::fabs(error), kToleranceCents)
                    << what << ", " << key.what
                    << (heard > 0.0 ? "" : ": FluidSynth played nothing");
                return;
            }
            if (play == 3) {
                GTEST_SKIP() << "the server missed " << missed << " cycles as " << key.what
                             << " played, the third play of it, and its note or tuning may not "
                                "have reached FluidSynth";
            }
            std::printf("  the server missed %d cycles: played again\n", missed);
        }
    }

    void checkKeys(const char* mode) {
        panel().setShortNoteLengthForTests(kMeasuredNoteMilliseconds);
        // Row 4 with a 7 (4/7), rows 2 and 3 cascaded (3/2, then 15/8 in all), row 1 plain.
        spinBox(QStringLiteral("row2Step2"))->setValue(-1);
        spinBox(QStringLiteral("row2Step3"))->setValue(1);
        spinBox(QStringLiteral("row3Step2"))->setValue(-2);
        spinBox(QStringLiteral("row3Step5"))->setValue(1);
        spinBox(QStringLiteral("row4Step2"))->setValue(2);
        spinBox(QStringLiteral("row4Step7"))->setValue(-1);
        ui().cascadeCheckBox->click();
        ASSERT_TRUE(ui().cascadeCheckBox->isChecked());
        const Key keys[] = {{"row 1, partial 10", 1, 9},
                            {"row 2, 3/2, partial 13", 2, 2},
                            {"row 3, cascaded to 15/8, partial 21", 3, 0},
                            {"row 3, cascaded to 15/8, partial 25", 3, 4},
                            {"row 4 with a 7 (4/7, cascaded), partial 37", 4, 6}};
        for (const Key& key : keys) {
            expectHeardAt(mode, key, glue::db->keyFreqInRow(key.row, key.tag));
            if (IsSkipped()) {
                return;
            }
        }
    }

    FluidSynthServer synth_;
    JackRecorder recorder_;
    JackMidiSource programs_;
};

TEST_F(MidiOutputPanelTest, MtsPutsEachKeyOnItsFrequency) {
    chooseMode(MidiTuningMode::Mts);
    chooseSynth();
    checkKeys("MTS");
}

TEST_F(MidiOutputPanelTest, PitchBendPerChannelPutsEachKeyOnItsFrequency) {
    chooseMode(MidiTuningMode::PitchBend);
    chooseSynth();
    checkKeys("Bend");
}

TEST_F(MidiOutputPanelTest, MpePutsEachKeyOnItsFrequency) {
    chooseMode(MidiTuningMode::Mpe);
    chooseSynth();
    checkKeys("MPE");
}

// A run of keys walks the channels: the ninth, once on channel 10, a General MIDI
// synthesizer's drums, now goes to channel 11, and every key sounds at its pitch.
TEST_F(MidiOutputPanelTest, ARunOfKeysInPitchBendSoundsEveryKey) {
    ASSERT_FALSE(panel().channel10Box().isChecked());
    chooseMode(MidiTuningMode::PitchBend);
    chooseSynth();
    panel().setShortNoteLengthForTests(kMeasuredNoteMilliseconds);
    for (int tag = 0; tag < 10; ++tag) {
        const Key key{"row 4", 4, tag};
        expectHeardAt("run of keys, note " + std::to_string(tag + 1), key,
                      glue::db->keyFreqInRow(key.row, key.tag));
        if (IsSkipped()) {
            return;
        }
    }
}

// After MTS retuned the synthesizer, pitch bend plays a key on its own frequency (the nearest
// note, equal-tempered, and its bend), and None plays the note equal-tempered: note 69, which
// MTS gave row 4's partial 34 (748 Hz), is 440 Hz again. (Note 69's sample is one of the sound
// font's best tuned; its note 45 is 4 cents flat, MTS or not.)
TEST_F(MidiOutputPanelTest, LeavingMtsPlaysEqualTemperamentAgain) {
    struct Case {
        const char* what;
        MidiTuningMode mode;
        Key key;
        double heardHz;  // 0: the key's own frequency
    };
    const Case cases[] = {{"pitch bend", MidiTuningMode::PitchBend, {"row 2, partial 20", 2, 9}, 0},
                          {"none", MidiTuningMode::None, {"row 4, partial 34", 4, 3}, 440.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chooseMode(MidiTuningMode::Mts);
        chooseSynth();
        chooseMode(c.mode);
        panel().setShortNoteLengthForTests(kMeasuredNoteMilliseconds);
        expectHeardAt(std::string("after MTS, ") + c.what, c.key,
                      glue::db->keyFreqInRow(c.key.row, c.key.tag), c.heardHz);
        if (IsSkipped()) {
            return;
        }
    }
}

// A synthesizer connected to the output port from outside (a patchbay, jack_connect) and not
// chosen in the tab is tuned too: each note brings its channel's tuning select or bend range.
TEST_F(MidiOutputPanelTest, ASynthesizerConnectedFromOutsideIsTunedToo) {
    for (const MidiTuningMode mode : {MidiTuningMode::Mts, MidiTuningMode::PitchBend}) {
        SCOPED_TRACE(static_cast<int>(mode));
        chooseMode(mode);
        const std::string command = std::string("jack_connect ") + kOutputPort + " '" +
                                    synth_.midiInputPort() + "' >/dev/null 2>&1";
        static_cast<void>(std::system(command.c_str()));  // already connected the second time
        ASSERT_EQ(panel().destinationChooser().currentIndex(), 0);
        panel().setShortNoteLengthForTests(kMeasuredNoteMilliseconds);
        const Key key{"row 1, partial 7", 1, 6};
        const double freq = glue::db->keyFreqInRow(key.row, key.tag);
        spinBox(QStringLiteral("row1Step5"))->setValue(1);  // 770 Hz: 31 cents off the grid
        const double tuned = glue::db->keyFreqInRow(key.row, key.tag);
        ASSERT_NE(tuned, freq);
        expectHeardAt("connected from outside", key, tuned);
        if (IsSkipped()) {
            return;
        }
        spinBox(QStringLiteral("row1Step5"))->setValue(0);
    }
}

TEST_F(MidiOutputPanelTest, ShortNotesEndAfterTheirTime) {
    chooseMode(MidiTuningMode::None);
    chooseSynth();
    recorder_.take();
    const std::size_t start = recorder_.left().size();
    click(button(keyName(2, 9)));  // 440 Hz
    recordFor(1.0);
    const std::vector<float> note(recorder_.left().begin() + static_cast<std::ptrdiff_t>(start),
                                  recorder_.left().end());
    const float threshold = capture::peak(note) / 100.0f;
    const int64_t onset = capture::firstAbove(note, threshold);
    const int64_t end = capture::lastAbove(note, threshold);
    ASSERT_GE(onset, 0);
    const double seconds = static_cast<double>(end - onset) / kRate;
    std::printf("Short note heard for %.0f ms\n", 1000.0 * seconds);
    // 160 ms and the release; a note never ended would sound the whole second.
    EXPECT_GT(seconds, 0.15);
    EXPECT_LT(seconds, 0.8);
}

}  // namespace
