#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>

#include <algorithm>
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
#include "model/ChordSolver.h"
#include "tests/audio/OutputClosedFirst.h"
#include "tests/support/FluidSynthServer.h"
#include "tests/support/JackMidiSource.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/PitchEstimate.h"

// The notes of the harmonic-chords map reach a real synthesizer at the pitches they sound
// here: FluidSynth on the test's JACK server, the MIDI output's destination, plays a chord
// played into the instrument's MIDI input, retuned as the chord is solved again and as the
// pitch bend moves, measured in its recorded sound.
namespace {

constexpr int kRate = 48000;
constexpr int kPeriod = 256;
// General MIDI's Lead 1 (square), counted from 0: TimGM6mb's best-tuned program. Its samples
// are off by up to 0.8 cent alone; in a chord, where the estimate also strays more, repeated
// runs heard notes up to 4.2 cents off (the note after the wheel is on another sample);
// a square wave has no even harmonics to blur the chord's notes. Equal temperament's E is 10
// cents from the triad's, and the B flat moves C by 7 cents.
constexpr unsigned char kProgram = 80;
constexpr double kToleranceCents = 5.0;

bool startOnJack(JackTestServer& server) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    return server.start(kRate, kPeriod);
}

struct Rig {
    JackTestServer server;
    const bool serverStarted = startOnJack(server);
    OutputClosedFirst closedFirst;
    int argc = 1;
    char name[32] = "justkeys_midi_forward_pitch";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    InstrumentWindow window;
    std::unique_ptr<InstrumentControllers> controllers =
        std::make_unique<InstrumentControllers>(window);
    FluidSynthServer synth;
    JackRecorder recorder;
    JackMidiSource programs;
    JackMidiSource keyboard;

    void setUp(MidiTuningMode mode) {
        ASSERT_TRUE(serverStarted) << "the test's JACK server did not start";
        controllers->startUp();
        auto* chooser = window.findChild<QComboBox*>(QStringLiteral("keyboardMapChooser"));
        ASSERT_NE(chooser, nullptr);
        chooser->setCurrentIndex(static_cast<int>(facts::KeyboardMap::HarmonicChords));
        controllers->glue().startAll(nullptr);
        ASSERT_TRUE(glue::running);
        ASSERT_TRUE(synth.start());
        ASSERT_TRUE(recorder.open());
        ASSERT_TRUE(recorder.connectTo(synth.audioClient()));
        ASSERT_TRUE(programs.open("programs"));
        ASSERT_TRUE(programs.connectTo(synth.midiInputPort()));
        for (unsigned char channel = 0; channel < 16; ++channel) {
            ASSERT_TRUE(programs.send({static_cast<unsigned char>(0xC0 | channel), kProgram}));
        }
        MidiOutputPanel& output = controllers->midiOutput();
        ASSERT_TRUE(output.openMidiOutput());
        output.setTuningMode(mode);
        ASSERT_TRUE(output.connectTo(QString::fromStdString(synth.midiInputPort())));
        ASSERT_TRUE(keyboard.open("keyboard"));
        ASSERT_TRUE(keyboard.connectTo("justkeys:midi_in"));
    }

    bool playTriad() {
        return keyboard.send({0x90, 60, 100}) && keyboard.send({0x90, 64, 100}) &&
               keyboard.send({0x90, 67, 100});
    }

    // Each frequency as FluidSynth plays it, from 1.2 s of sound after the notes settled: the
    // median of four quarters, so that a cycle the synthesizer missed bends none of them.
    std::vector<double> heard(const std::vector<double>& expected) {
        const int64_t from = recorder.framesSeen() + kRate / 2;
        constexpr int64_t kQuarter = kRate * 3 / 10;
        EXPECT_TRUE(recorder.recordUntil(from + 4 * kQuarter));
        std::vector<double> found;
        for (const double hz : expected) {
            std::vector<double> quarters;
            for (int64_t q = 0; q < 4; ++q) {
                const auto begin = static_cast<std::size_t>(from + q * kQuarter);
                quarters.push_back(capture::fundamental(recorder.left(), begin, begin + kQuarter,
                                                        kRate, hz, 20.0, 1));
            }
            std::sort(quarters.begin(), quarters.end());
            found.push_back((quarters[1] + quarters[2]) / 2.0);
        }
        return found;
    }

    // Each note's error in cents, as heard, printed.
    std::vector<double> errorsHeard(const std::vector<double>& expected, const char* what) {
        const std::vector<double> found = heard(expected);
        std::vector<double> errors;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            errors.push_back(capture::centsBetween(found[i], expected[i]));
            std::printf("%s: %.4f Hz heard at %.4f Hz: %+.3f cent\n", what, expected[i], found[i],
                        errors.back());
        }
        return errors;
    }

    static bool allNear(const std::vector<double>& errors) {
        return std::all_of(errors.begin(), errors.end(),
                           [](double error) { return std::fabs(error) < kToleranceCents; });
    }

    static void expectNear(const std::vector<double>& errors, const char* what) {
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_LT(std::fabs(errors[i]), kToleranceCents) << what << ", note " << i;
        }
    }

    void expectHeard(const std::vector<double>& expected, const char* what) {
        expectNear(errorsHeard(expected, what), what);
    }

    // Moves the wheel and expects the notes heard at `expected`. A message played in a cycle
    // the server missed may reach no one: a move heard wrong while the server told xruns is
    // sent again, as a wheel sends its position again when moved, up to three times; the test
    // skips when the third was spoiled too (the caller returns when IsSkipped()).
    void expectWheelHeard(const JackMidiSource::Message& wheel, const std::vector<double>& expected,
                          const char* what) {
        for (int move = 1;; ++move) {
            const int xruns = recorder.xruns();
            ASSERT_TRUE(keyboard.send(wheel));
            const std::vector<double> errors = errorsHeard(expected, what);
            const int missed = recorder.xruns() - xruns;
            if (allNear(errors) || missed == 0) {
                expectNear(errors, what);
                return;
            }
            if (move == 3) {
                GTEST_SKIP() << "the server missed " << missed << " cycles as the wheel moved "
                             << "the third time (" << what << "): its message may have reached "
                             << "no one";
            }
            std::printf("  the server missed %d cycles: the wheel moved again\n", missed);
        }
    }
};

std::vector<double> chordOf(const std::vector<int32_t>& notes) {
    const auto solver = std::make_unique<ChordSolver>();
    const Chord chord = solver->solve(notes, ChordSettings{});
    std::vector<double> hz;
    for (const int32_t note : notes) {
        hz.push_back(chord.frequencyOf(note));
    }
    return hz;
}

struct ModeCase {
    const char* what;
    MidiTuningMode mode;
};
const ModeCase kModes[] = {{"MTS", MidiTuningMode::Mts},
                           {"pitch bend per channel", MidiTuningMode::PitchBend}};

// C E G sounds 4:5:6 there; a B flat added solves the chord again as 4:5:6:7, and the notes
// that sounded glide to their new pitches there too.
TEST(MidiForwardPitch, AChordSoundsThereAsHereAndRetunesAsItIsSolvedAgain) {
    for (const ModeCase& mode : kModes) {
        SCOPED_TRACE(mode.what);
        Rig rig;
        rig.setUp(mode.mode);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(rig.playTriad());
        const std::vector<double> triad = chordOf({60, 64, 67});
        EXPECT_NEAR(triad[1] / triad[0], 5.0 / 4.0, 1e-12);
        EXPECT_NEAR(triad[2] / triad[0], 6.0 / 4.0, 1e-12);
        rig.expectHeard(triad, "C E G");
        ASSERT_TRUE(rig.keyboard.send({0x90, 70, 100}));
        const std::vector<double> seventh = chordOf({60, 64, 67, 70});
        EXPECT_NE(seventh[0], triad[0]);  // the notes that sounded move
        rig.expectHeard(seventh, "C E G B flat");
        ASSERT_TRUE(rig.keyboard.send({0xB0, 123, 0}));
        rig.controllers->glue().stopAll(nullptr);
    }
}

// The wheel at its top bends every note up the range (2 semitones) here, and there.
TEST(MidiForwardPitch, PitchBendMovesTheDestinationsPitches) {
    for (const ModeCase& mode : kModes) {
        SCOPED_TRACE(mode.what);
        Rig rig;
        rig.setUp(mode.mode);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(rig.playTriad());
        const std::vector<double> triad = chordOf({60, 64, 67});
        rig.expectHeard(triad, "C E G");
        std::vector<double> bent;
        for (const double hz : triad) {
            bent.push_back(hz * std::exp2(2.0 / 12.0));
        }
        rig.expectWheelHeard({0xE0, 0x7F, 0x7F}, bent, "C E G bent up 2 semitones");
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        rig.expectWheelHeard({0xE0, 0x00, 0x40}, triad, "C E G, the wheel back");
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        ASSERT_TRUE(rig.keyboard.send({0xB0, 123, 0}));
        rig.controllers->glue().stopAll(nullptr);
    }
}

}  // namespace
