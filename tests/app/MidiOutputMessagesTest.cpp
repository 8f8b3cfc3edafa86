#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/GlueAll.h"
#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "app/MidiOutputPanel.h"
#include "midiout/MidiMessages.h"
#include "tests/audio/OutputClosedFirst.h"
#include "tests/support/JackMidiSink.h"
#include "tests/support/JackNoteTally.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/LogCapture.h"

// The bytes the window's MIDI output sends in each way of tuning, as a synthesizer's input on a
// JACK server of the test's own receives them, and the channels its notes take.
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kRate = 44100;
constexpr int kPeriod = 256;
constexpr const char* kLost =
    "the server ran late, and messages between clients were lost in its late cycles";

bool startOnJack(JackTestServer& server) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    return server.start(kRate, kPeriod);
}

// The whole instrument, offscreen, its audio and MIDI output on the test's JACK server.
struct Rig {
    JackTestServer server;
    const bool serverStarted = startOnJack(server);
    OutputClosedFirst closedFirst;
    int argc = 1;
    char name[32] = "justkeys_midi_messages_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    InstrumentWindow window;
    std::unique_ptr<InstrumentControllers> controllers =
        std::make_unique<InstrumentControllers>(window);

    MidiOutputPanel& output() { return controllers->midiOutput(); }

    void setUp(MidiTuningMode mode) {
        ASSERT_TRUE(serverStarted) << "the test's JACK server did not start";
        controllers->startUp();
        controllers->glue().startAll(nullptr);
        ASSERT_TRUE(glue::running);
        ASSERT_TRUE(output().openMidiOutput());
        output().setTuningMode(mode);
    }
};

void append(Bytes& all, const midiout::ShortMessage& message) {
    all.insert(all.end(), message.view().begin(), message.view().end());
}
template <typename Sequence>
void append(Bytes& all, const Sequence& sequence) {
    for (const midiout::ShortMessage& message : sequence) {
        append(all, message);
    }
}

// What comes in, message by message: the sink keeps all it has had since it opened. In a cycle
// the server could not finish in time a client may miss what another wrote (ThreadSanitizer's
// slowdown brings many): messages missing after one are `lost`, and the test skips.
struct Received {
    JackMidiSink& sink;
    std::size_t seen = 0;
    bool lost = false;
    JackNoteTally late{};  // not connected: it counts the server's late cycles

    explicit Received(JackMidiSink& to) : sink(to) { EXPECT_TRUE(late.open("late-cycles")); }

    std::vector<JackMidiSink::Event> next(std::size_t messages) {
        auto events = sink.waitFor(seen + messages);
        if (events.size() < seen + messages && late.xruns() > 0) {
            lost = true;
        } else {
            EXPECT_EQ(events.size(), seen + messages) << "messages that did not come";
        }
        events.erase(events.begin(),
                     events.begin() + static_cast<std::ptrdiff_t>(std::min(seen, events.size())));
        seen += events.size();
        return events;
    }
    // The next messages as one run of bytes.
    Bytes bytes(std::size_t messages) {
        Bytes all;
        for (const auto& event : next(messages)) {
            all.insert(all.end(), event.bytes.begin(), event.bytes.end());
        }
        return all;
    }
};

// MPE: the zone on connecting, then each note on a member channel with its bend; leaving it
// ends the zone.
TEST(MidiOutputMessages, MpeSendsTheZoneAndEachNoteOnItsOwnMemberChannel) {
    Rig rig;
    rig.setUp(MidiTuningMode::Mpe);
    JackMidiSink synth;
    ASSERT_TRUE(synth.open("synth"));
    Received received(synth);
    ASSERT_TRUE(rig.output().connectTo(QString::fromStdString(synth.port())));
    Bytes zone;
    append(zone, midiout::mpeConfiguration(0, 15));
    for (int channel = 1; channel <= 15; ++channel) {
        append(zone, midiout::pitchBendRange(channel, 48));
    }
    const Bytes prepared = received.bytes(5 + 15 * 6);
    if (received.lost) {
        GTEST_SKIP() << kLost;
    }
    EXPECT_EQ(prepared, zone);

    struct Step {
        const char* what;
        std::function<void()> act;
        std::size_t messages;
        Bytes bytes;
    };
    const Step steps[] = {
        {"row 1, partial 10: 220 Hz, note 57 unbent on channel 2",
         [&] { rig.output().noteStarted(1, 9, 100); },
         2,
         {0xE1, 0x00, 0x40, 0x91, 57, 100}},
        {"row 1, partial 7: 154 Hz, note 51 bent down 17 cents on channel 3",
         [&] { rig.output().noteStarted(1, 6, 90); },
         2,
         {0xE2, 98, 63, 0x92, 51, 90}},
        {"the first ends", [&] { rig.output().noteEnded(1, 9); }, 1, {0x81, 57, 0}},
        {"leaving MPE ends the other and the zone",
         [&] { rig.output().setTuningMode(MidiTuningMode::None); },
         6,
         {0x82, 51, 0, 0xB0, 0x65, 0, 0xB0, 0x64, 6, 0xB0, 0x06, 0, 0xB0, 0x65, 0x7F, 0xB0, 0x64,
          0x7F}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const Bytes bytes = received.bytes(step.messages);
        if (received.lost) {
            GTEST_SKIP() << kLost;
        }
        EXPECT_EQ(bytes, step.bytes);
    }
}

// A synthesizer MTS retuned keeps its tuning until told: leaving MTS puts all 128 notes back.
TEST(MidiOutputMessages, LeavingMtsSendsEqualTemperament) {
    Rig rig;
    rig.setUp(MidiTuningMode::Mts);
    JackMidiSink synth;
    ASSERT_TRUE(synth.open("synth"));
    Received received(synth);
    ASSERT_TRUE(rig.output().connectTo(QString::fromStdString(synth.port())));
    received.next(1 + 16 * 12);
    rig.output().setTuningMode(MidiTuningMode::PitchBend);
    const auto events = received.next(4 + 14 * 6);
    if (received.lost) {
        GTEST_SKIP() << kLost;
    }
    ASSERT_EQ(events.size(), 4U + 14 * 6);
    for (int message = 0; message < 4; ++message) {
        std::vector<midiout::KeyTuning> notes;
        for (int note = 32 * message; note < 32 * (message + 1); ++note) {
            notes.push_back({note, {static_cast<uint8_t>(note), 0, 0}});
        }
        EXPECT_EQ(events[static_cast<std::size_t>(message)].bytes,
                  midiout::singleNoteTuning(0x7F, 0, notes))
            << message;
    }
}

// Row 1's partial 10 (13290 Hz) and row 2's 11 (14619 Hz) lie above what a tuning word says
// and below the cutoff: neither their tuning nor their note goes out, and one line says so.
TEST(MidiOutputMessages, KeysNoTuningWordCanSayAreLeftOut) {
    Rig rig;
    rig.setUp(MidiTuningMode::Mts);
    glue::db->setBaseFreq(1329.0);
    ASSERT_DOUBLE_EQ(glue::db->keyFreqInRow(1, 9), 13290.0);
    JackMidiSink synth;
    ASSERT_TRUE(synth.open("synth"));
    LogCapture log;
    Received received(synth);
    ASSERT_TRUE(rig.output().connectTo(QString::fromStdString(synth.port())));
    const auto tunings = received.next(1 + 16 * 12);
    if (received.lost) {
        GTEST_SKIP() << kLost;
    }
    ASSERT_FALSE(tunings.empty());
    const Bytes& change = tunings.front().bytes;
    // Row 1's partials 1 … 9; the rest of rows 2 … 4 lie above the cutoff and never play.
    ASSERT_EQ(change.size(), midiout::singleNoteTuningSize(9));
    EXPECT_EQ(change[6], 9);
    for (std::size_t at = 7; at + 4 < change.size(); at += 4) {
        EXPECT_NE(change[at], 45) << "row 1's partial 10 is note 45";
        EXPECT_NE(change[at], 46) << "row 2's partial 11 is note 46";
    }
    const std::string line =
        "2 keys are left out of the MIDI output: MIDI Tuning can say only 8.1758 Hz to 13289.66 Hz";
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1);

    rig.output().noteStarted(1, 9, 100);  // nothing
    rig.output().noteStarted(1, 8, 100);  // 11961 Hz: its tuning and note
    Bytes expected = midiout::singleNoteTuning(
        0x7F, 0, std::vector<midiout::KeyTuning>{{44, midiout::tuningWordFor(11961.0)}});
    append(expected, midiout::noteOn(0, 44, 100));
    const Bytes played = received.bytes(2);
    if (received.lost) {
        GTEST_SKIP() << kLost;
    }
    EXPECT_EQ(played, expected);
    rig.output().keyboardChanged();  // the same count: no second line
    received.next(1 + 16 * 12);
    const auto after = log.lines();
    EXPECT_EQ(std::count(after.begin(), after.end(), line), 1);
}

// Pitch bend per channel leaves out channel 10, General MIDI's drums, unless asked for:
// 15 keys held take 14 channels (the 15th the oldest note's) or 15.
TEST(MidiOutputMessages, ChannelTenOnlyWhenAskedFor) {
    struct Case {
        bool channel10;
        std::set<int> channels;  // MIDI's, 1 … 16
    };
    const Case cases[] = {{false, {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16}},
                          {true, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel10 ? "with channel 10" : "without");
        Rig rig;
        rig.setUp(MidiTuningMode::PitchBend);
        if (c.channel10) {
            rig.output().channel10Box().click();
        }
        ASSERT_EQ(rig.output().channel10Box().isChecked(), c.channel10);
        JackNoteTally synth;
        ASSERT_TRUE(synth.open("synth"));
        ASSERT_TRUE(rig.output().connectTo(QString::fromStdString(synth.port())));
        constexpr int kHeld = 15;
        for (int index = 0; index < kHeld; ++index) {
            rig.output().noteStarted(index / 10 + 3, index % 10, 100);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return synth.noteOns() >= kHeld; }, 5000));
        const uint64_t until = synth.cycles() + 4;
        ASSERT_TRUE(QTest::qWaitFor([&] { return synth.cycles() >= until; }, 5000));
        std::set<int> channels;
        bool once = true;
        for (const JackNoteTally::Left& note : synth.left()) {
            once = once && note.count == 1;
            channels.insert(note.channel + 1);
        }
        if ((channels != c.channels || !once) && synth.xruns() > 0) {
            GTEST_SKIP() << kLost;
        }
        EXPECT_TRUE(once) << "a note left on twice";
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(synth.left().size(), c.channels.size());
        rig.controllers->glue().stopAll(nullptr);
    }
}

}  // namespace
