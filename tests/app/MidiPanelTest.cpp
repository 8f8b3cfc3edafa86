#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MidiBatch.h"
#include "app/MidiLearn.h"
#include "app/Settings.h"
#include "app/SoundPanel.h"
#include "app/status/MessagesPanel.h"
#include "tests/app/InstrumentFixture.h"
#include "tests/support/JackMidiSource.h"
#include "tests/support/JackNoteTally.h"
#include "tests/support/JackTestServer.h"

using Lines = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

namespace {

Ui::InstrumentWindow& ui() {
    return Instrument::ui();
}

std::string renderLine(double freq) {
    return QString::asprintf("gen render called with freq = %f", freq).toStdString();
}

// A MIDI controller on the test's JACK server, playing into the instrument's port.
class Controller {
  public:
    Controller() {
        connected_ = out_.open("controller") && out_.connectTo("justkeys-midi:justkeys");
    }
    bool connected() const { return connected_; }
    void send(const Bytes& message) { out_.send(message); }
    void flood(const Bytes& message, std::size_t perCycle) { out_.flood(message, perCycle); }
    std::uint64_t flooded() const { return out_.flooded(); }
    std::uint64_t xruns() const { return out_.xruns(); }

  private:
    JackMidiSource out_;
    bool connected_ = false;
};

// The window with its MIDI input open on a private JACK server; audio on the null output.
class MidiPanelTest : public InstrumentTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start(44100, 256)) << server_.failure();
        InstrumentTest::SetUp();
        ui().midiFirstNote->setValue(36);
        ASSERT_TRUE(Instrument::midi().openMidiInput());
        click(ui().startAll);
        ASSERT_TRUE(glue::running);
        controller_ = std::make_unique<Controller>();
        ASSERT_TRUE(controller_->connected());
        log.clear();
    }
    void TearDown() override {
        // The input goes before its controller: libjack's notification thread walks a client's
        // ports without a lock as the server's graph changes (as when a client leaves), so
        // RtMidi's closing of the input's port at that moment crashed now and then.
        Instrument::midi().closeMidiInput();
        controller_.reset();
        InstrumentTest::TearDown();
    }

    // Once the log has taken no line for a while: the queued notes are played.
    void waitUntilQuiet() {
        std::size_t count = log.lines().size();
        QElapsedTimer quiet;
        quiet.start();
        QElapsedTimer limit;
        limit.start();
        while (quiet.elapsed() < 300 && limit.elapsed() < 60000) {
            QTest::qWait(20);
            const std::size_t now = log.lines().size();
            if (now != count) {
                count = now;
                quiet.restart();
            }
        }
    }

    // The log once `line` has come, or after ten seconds (a busy machine's JACK is slow).
    Lines linesUntil(const std::string& line) {
        static_cast<void>(QTest::qWaitFor(
            [&] {
                const Lines lines = log.lines();
                return std::find(lines.begin(), lines.end(), line) != lines.end();
            },
            10000));
        return log.lines();
    }

    // Sends `messages` from `source` until `arrived()` holds, waiting up to ten seconds each
    // time. A message played in a cycle the server missed can reach no one: while they have not
    // arrived and the server told xruns meanwhile, the messages are sent again from a cleared
    // log, three times in all.
    template <typename Source>
    bool sendUntil(Source& source, const std::vector<Bytes>& messages,
                   const std::function<bool()>& arrived) {
        for (int sent = 1;; ++sent) {
            const std::uint64_t xruns = source.xruns();
            for (const Bytes& message : messages) {
                source.send(message);
            }
            if (QTest::qWaitFor(arrived, 10000)) {
                return true;
            }
            const std::uint64_t missed = source.xruns() - xruns;
            if (missed == 0 || sent == 3) {
                return false;
            }
            std::printf("%llu cycles missed, and the messages did not arrive: sent again\n",
                        static_cast<unsigned long long>(missed));
            log.clear();
        }
    }

    // The log once it is `expected` after sending `messages` (see sendUntil).
    template <typename Source>
    Lines sendAndLog(Source& source, const std::vector<Bytes>& messages, const Lines& expected) {
        static_cast<void>(sendUntil(source, messages, [&] { return log.lines() == expected; }));
        return log.lines();
    }

    JackTestServer server_;
    std::unique_ptr<Controller> controller_;
};

// With the default keyboard (base 22 Hz, first partials 1, 11, 21, 31) and first note 36.
TEST_F(MidiPanelTest, NoteOnsPlayTheirKeysAcrossTheFourRows) {
    struct Case {
        unsigned char note;
        const char* key;
        double freq;
    };
    const Case cases[] = {
        {36, "row1Key1", 22.0},  {45, "row1KeyA", 220.0}, {46, "row2Key1", 242.0},
        {50, "row2Key5", 330.0}, {55, "row2KeyA", 440.0}, {56, "row3Key1", 462.0},
        {65, "row3KeyA", 660.0}, {66, "row4Key1", 682.0}, {75, "row4KeyA", 880.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        log.clear();
        EXPECT_EQ(sendAndLog(*controller_, {{0x90, c.note, 100}}, {renderLine(c.freq)}),
                  Lines{renderLine(c.freq)});
        EXPECT_EQ(glue::lastNote, c.freq);
        EXPECT_TRUE(button(QString::fromLatin1(c.key))->isDown());
    }
}

TEST_F(MidiPanelTest, NoteOffsOtherMessagesAndNotesOutsideTheFortyPlayNothing) {
    const std::vector<Bytes> messages = {
        {0x90, 40, 0},                     // velocity 0: a note-off
        {0x80, 40, 64},                    // note-off
        {0xB0, 7, 100},                    // control change
        {0x90, 35, 100},                   // below the first note
        {0x90, 76, 100},                   // above the fortieth
        {0x9F, 127, 100}, {0x90, 37, 90},  // plays, and shows that everything before it has arrived
    };
    EXPECT_EQ(sendAndLog(*controller_, messages, {renderLine(44.0)}), Lines{renderLine(44.0)});
}

// The same keyboard by the nearest key, on the null output, which plays the queued MIDI at the
// start of each slice: a note plays the partial nearest it within 50 cents, or nothing.
TEST_F(MidiPanelTest, TheNearestKeyMapPlaysTheNearestPartial) {
    auto* chooser =
        Instrument::window().findChild<QComboBox*>(QStringLiteral("keyboardMapChooser"));
    ASSERT_NE(chooser, nullptr);
    chooser->setCurrentIndex(static_cast<int>(facts::KeyboardMap::NearestKey));
    log.clear();
    const Lines played = {renderLine(880.0), renderLine(462.0)};
    EXPECT_EQ(sendAndLog(*controller_,
                         {
                             {0x90, 30, 100},  // 46.2 Hz: 44 and 66 Hz are too far
                             {0x90, 81, 100},  // 880 Hz, row 4's last key
                             {0x90, 70, 100},  // 466.2 Hz: 462 Hz, 15.5 cents flat
                         },
                         played),
              played);
    EXPECT_TRUE(button(QStringLiteral("row4KeyA"))->isDown());
    chooser->setCurrentIndex(static_cast<int>(facts::KeyboardMap::FirstNote));
}

TEST_F(MidiPanelTest, TheFirstNoteFieldMovesTheForty) {
    typeInto(ui().midiFirstNote, "60");
    log.clear();
    const Lines played = {renderLine(880.0), renderLine(22.0)};
    EXPECT_EQ(
        sendAndLog(*controller_,
                   {{0x90, 36, 100}, {0x90, 99, 100}, {0x90, 100, 100}, {0x90, 60, 100}}, played),
        played);
}

TEST_F(MidiPanelTest, ChoosesASourcePortAndPlaysOnWhenItGoes) {
    auto keyboard = std::make_unique<JackMidiSource>();
    ASSERT_TRUE(keyboard->open("keyboard"));
    QComboBox* chooser = ui().midiSourceChooser;
    chooser->showPopup();  // the list is made afresh as it opens
    chooser->hidePopup();
    ASSERT_EQ(chooser->itemText(0), "none");
    const int index = chooser->findText("keyboard:out");
    ASSERT_GT(index, 0);
    chooser->setCurrentIndex(index);
    emit chooser->activated(index);
    EXPECT_EQ(log.lines(), Lines{"MIDI input connected to keyboard:out"});
    log.clear();
    EXPECT_EQ(sendAndLog(*keyboard, {{0x90, 47, 100}}, {renderLine(264.0)}),
              Lines{renderLine(264.0)});

    log.clear();
    keyboard.reset();
    EXPECT_EQ(linesUntil("MIDI port keyboard:out disappeared"),
              Lines{"MIDI port keyboard:out disappeared"});
    EXPECT_EQ(chooser->currentText(), "none");
    // The instrument's own port plays on (made anew by the connection, so connected anew).
    controller_ = std::make_unique<Controller>();
    ASSERT_TRUE(controller_->connected());
    log.clear();
    EXPECT_EQ(sendAndLog(*controller_, {{0x90, 75, 100}}, {renderLine(880.0)}),
              Lines{renderLine(880.0)});
}

TEST_F(MidiPanelTest, ChoosingNoneDisconnectsTheSource) {
    auto keyboard = std::make_unique<JackMidiSource>();
    ASSERT_TRUE(keyboard->open("keyboard"));
    QComboBox* chooser = ui().midiSourceChooser;
    chooser->showPopup();
    chooser->hidePopup();
    const int index = chooser->findText("keyboard:out");
    ASSERT_GT(index, 0);
    emit chooser->activated(index);
    emit chooser->activated(0);
    EXPECT_EQ(chooser->currentIndex(), 0);
    controller_ = std::make_unique<Controller>();
    ASSERT_TRUE(controller_->connected());
    log.clear();
    keyboard->send({0x90, 47, 100});
    EXPECT_EQ(sendAndLog(*controller_, {{0x90, 36, 100}}, {renderLine(22.0)}),
              Lines{renderLine(22.0)});
}

// Names from outside reach the log, the terminal and the window with their control characters
// escaped; connecting still uses the name itself.
TEST_F(MidiPanelTest, ControlCharactersOfPortNamesAreEscaped) {
    const std::string red = "\x1b[31mred";
    auto keyboard = std::make_unique<JackMidiSource>();
    ASSERT_TRUE(keyboard->open(red));
    QComboBox* chooser = ui().midiSourceChooser;
    chooser->showPopup();
    chooser->hidePopup();
    const int index = chooser->findText("\\x1B[31mred:out");
    ASSERT_GT(index, 0);
    for (int i = 0; i < chooser->count(); ++i) {
        EXPECT_FALSE(chooser->itemText(i).contains(QChar(0x1B))) << i;
    }
    emit chooser->activated(index);
    EXPECT_EQ(log.lines(), Lines{"MIDI input connected to \\x1B[31mred:out"});
    log.clear();
    EXPECT_EQ(sendAndLog(*keyboard, {{0x90, 47, 100}}, {renderLine(264.0)}),
              Lines{renderLine(264.0)});
    emit chooser->activated(0);

    // A source stored with an escape sequence, as a settings file may hold it.
    static QTemporaryDir directory;  // the panel keeps the store, which saves there later
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, directory.path());
    static SettingsStore settings;
    settings.values().midiSource = QString::fromStdString(red + "\x1b[0m:out");
    log.clear();
    Instrument::midi().useSettings(settings);
    const std::string notFound = "MIDI port \\x1B[31mred\\x1B[0m:out not found";
    EXPECT_EQ(log.lines(), Lines{notFound});
    const auto panelText = [] {
        return Instrument::window().messagesPanel().lines()->toPlainText().toStdString();
    };
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return panelText().find(notFound) != std::string::npos; }, 2000))
        << panelText();
    controller_ = std::make_unique<Controller>();  // our port was made anew by the connection
}

// The process's resident memory, from /proc/self/statm.
long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// At 44100 Hz and 256 frames a cycle, 58 a cycle is some 10,000 note-ons a second.
constexpr std::size_t kFloodPerCycle = 58;

// What "memory stays flat" allows for a flood. AddressSanitizer keeps up to 256 MB of freed
// memory resident in its quarantine, so its builds allow for that too.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kFloodGrowthBytes = (64L + 256L) << 20;
#else
constexpr long kFloodGrowthBytes = 64L << 20;
#endif

// During a flood a call queued on the main thread still runs at once (after the batch of MIDI
// under way and the one queued before it, never after the flood's messages that came
// meanwhile: a count of lines, not a time, which a busy machine would stretch) and memory stays
// flat.
TEST_F(MidiPanelTest, AFloodOfNoteOnsLeavesTheWindowAnswering) {
    const long before = residentBytes();
    controller_->flood({0x90, 40, 100}, kFloodPerCycle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller_->flooded() > 1000; }, 5000));
    std::size_t mostLinesAhead = 0;
    bool flooding = true;
    while (flooding && controller_->flooded() < 20000) {
        const std::size_t linesBefore = log.lines().size();
        bool ran = false;
        std::size_t linesAhead = 0;
        QTimer::singleShot(0, [&] {
            ran = true;
            linesAhead = log.lines().size() - linesBefore;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
        mostLinesAhead = std::max(mostLinesAhead, linesAhead);
        // The next call once some more of the flood came.
        const std::uint64_t sent = controller_->flooded();
        flooding = QTest::qWaitFor([&] { return controller_->flooded() > sent + 500; });
    }
    controller_->flood({}, 0);
    const std::uint64_t sent = controller_->flooded();
    EXPECT_GT(sent, 15000U);
    EXPECT_LE(mostLinesAhead, 2U * midiBatch::kMessages + 2U) << sent << " note-ons sent";
    EXPECT_LT(residentBytes() - before, kFloodGrowthBytes) << sent << " note-ons sent";
    waitUntilQuiet();
}

// With the main thread held up, what does not fit in the queue is dropped and told, once a
// second at most; every message of the flood is played or told dropped.
TEST_F(MidiPanelTest, NoteOnsBeyondTheBoundAreDroppedAndTold) {
    JackNoteTally serverClock;  // not connected: the server's cycles, and those it missed
    ASSERT_TRUE(serverClock.open("server-cycles"));
    struct Told {
        std::uint64_t played = 0;
        std::uint64_t dropped = 0;
        std::uint64_t dropLines = 0;
        std::size_t linesRead = 0;
    };
    Told t;
    // Read again and again by the main thread, which is the one that plays the queue: each
    // reading takes only the lines that came since the last, each line made once.
    const std::string playedLine = renderLine(110.0);
    const std::string dropPrefix = "MIDI input: ";
    const auto readOn = [&] {
        for (const std::string& line : log.linesFrom(t.linesRead)) {
            ++t.linesRead;
            if (line == playedLine) {
                ++t.played;
            } else if (line.starts_with(dropPrefix) &&
                       line.ends_with(" messages dropped, more than could be played")) {
                ++t.dropLines;
                t.dropped += std::stoull(line.substr(dropPrefix.size()));
            }
        }
    };
    // The main thread held up until some 15,000 arrived; false when they did not come, or the
    // server stopped.
    const auto flood = [this, &serverClock] {
        const std::uint64_t before = controller_->flooded();
        controller_->flood({0x90, 40, 100}, kFloodPerCycle);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (controller_->flooded() < before + 15000 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        controller_->flood({}, 0);
        // The input takes the flood's last cycle only as the server runs that cycle on through
        // it, which on a busy machine may come after the main thread ran on and told the drops
        // so far: those of the last cycle would then wait a second for a line of their own. So
        // the main thread stays held until the server has run cycles past the flood's end.
        const std::uint64_t stopped = serverClock.cycles();
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (serverClock.cycles() < stopped + 3 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return controller_->flooded() >= before + 15000 && serverClock.cycles() >= stopped + 3;
    };
    std::uint64_t flooded = 0;
    // In a cycle the server missed, the input may miss what the controller played, or take it
    // after the hold: a flood that came out wrong then is played again, up to three floods.
    for (int play = 1;; ++play) {
        log.clear();
        t = Told{};
        const std::uint64_t xruns = serverClock.xruns();
        const std::uint64_t before = controller_->flooded();
        ASSERT_TRUE(flood()) << "the flood did not come, or the server stopped";
        flooded = controller_->flooded() - before;
        // Until each message is played or told dropped: a count, where a quiet spell in the log
        // might only be the main thread waiting for a busy machine's processor, and a time
        // would cut short a main thread that plays the queue slowly (under ThreadSanitizer on a
        // busy machine, 4,000 notes took longer than 25 s). After late cycles, which may have
        // lost some, a quiet second ends the wait; without, only ten quiet seconds do.
        Told last;
        QElapsedTimer quiet;
        quiet.start();
        static_cast<void>(QTest::qWaitFor(
            [&] {
                readOn();
                if (t.played + t.dropped >= flooded) {
                    return true;
                }
                if (t.played != last.played || t.dropLines != last.dropLines) {
                    last = t;
                    quiet.restart();
                }
                return quiet.elapsed() > (serverClock.xruns() > xruns ? 1000 : 10000);
            },
            120000));
        waitUntilQuiet();
        readOn();
        const bool right = t.played + t.dropped == flooded && t.dropLines == 1 &&
                           t.played >= 4000 && t.played <= 4096 + 2 * kFloodPerCycle;
        const std::uint64_t missed = serverClock.xruns() - xruns;
        if (right || missed == 0) {
            break;
        }
        if (play == 3) {
            GTEST_SKIP() << "the server missed " << missed
                         << " cycles in the third flood, in which the input may have missed or "
                            "taken late what the controller played: "
                         << t.dropLines << " lines told " << t.dropped << " of " << flooded
                         << " dropped, " << t.played << " played";
        }
        std::printf("the server missed %llu cycles: flooded again\n",
                    static_cast<unsigned long long>(missed));
    }
    EXPECT_EQ(t.played + t.dropped, flooded)
        << t.played << " played, " << t.dropped << " told dropped";
    EXPECT_EQ(t.dropLines, 1U);
    EXPECT_GE(t.played, 4000U);  // the queue's worth came through
    EXPECT_LE(t.played, 4096 + 2 * kFloodPerCycle);
}

// Start, the server killed, Stop, Start, quit: the MIDI input of the lost server is closed
// without a call into it (libjack crashed as RtMidi closed its port). The main thread tells
// the loss as it notices it (libjack's shutdown callback may only flag it), and lets the input
// go then.
TEST_F(MidiPanelTest, QuittingAfterTheServerWentAwayLetsTheInputGo) {
    controller_.reset();
    server_.stop();
    EXPECT_EQ(linesUntil("MIDI input port justkeys closed"),
              (Lines{"MIDI input: the JACK server went away", "MIDI input port justkeys closed"}));
    click(ui().stopAll);
    click(ui().startAll);
    log.clear();
    Instrument::midi().closeMidiInput();  // as quitting does
    EXPECT_EQ(log.lines(), Lines{});
}

// The server killed and started again: the input's port comes back by itself, and notes sent
// to it play again.
TEST_F(MidiPanelTest, TheInputComesBackWithTheJackServer) {
    controller_.reset();
    server_.stop();
    EXPECT_EQ(linesUntil("MIDI input port justkeys closed"),
              (Lines{"MIDI input: the JACK server went away", "MIDI input port justkeys closed"}));
    ASSERT_TRUE(server_.start(44100, 256)) << server_.failure();
    EXPECT_EQ(linesUntil("MIDI input port justkeys opened on JACK").back(),
              "MIDI input port justkeys opened on JACK");
    click(ui().stopAll);
    click(ui().startAll);
    ASSERT_TRUE(glue::running);
    controller_ = std::make_unique<Controller>();
    ASSERT_TRUE(controller_->connected());
    log.clear();
    EXPECT_EQ(sendAndLog(*controller_, {{0x90, 37, 100}}, {renderLine(44.0)}),
              Lines{renderLine(44.0)});
}

std::string voiceLine(double freq, int velocity) {
    return QString::asprintf("voice note on with freq = %f, velocity %d", freq, velocity)
        .toStdString();
}

// The input's controllers, channel and all, reach MIDI learn whether the output's callback plays
// the input's messages or the panel does.
TEST_F(MidiPanelTest, ALearntControllerMovesItsControlWithTheOutputPlayingOrStopped) {
    using midiLearn::Control;
    MidiLearn& learn = Instrument::controllers().midiLearn();
    learn.learn(Control::Volume);
    ASSERT_TRUE(sendUntil(*controller_, {{0xB4, 7, 0}},
                          [&] { return learn.bindingOf(Control::Volume).has_value(); }));
    EXPECT_EQ(*learn.bindingOf(Control::Volume), (midiLearn::Binding{Control::Volume, 7, 5}));
    EXPECT_TRUE(sendUntil(*controller_, {{0xB4, 7, 127}},
                          [] { return ui().volumeControl->value() == 50; }));
    click(ui().stopAll);
    EXPECT_TRUE(
        sendUntil(*controller_, {{0xB4, 7, 0}}, [] { return ui().volumeControl->value() == 5; }));
    learn.forget(Control::Volume);
}

// Held notes from the controller: each step ends with a note-on, whose line shows that the
// messages before it have arrived.
TEST_F(MidiPanelTest, HeldNotesTakeVelocityNoteOffsTheSustainPedalAndAllNotesOff) {
    SoundPanel& sound = Instrument::controllers().sound();
    HeldNotes& held = Instrument::controllers().heldNotes();
    sound.chooseMode(audio::voices::NoteMode::Held);
    struct Step {
        Bytes before;  // sent ahead of the note-on
        unsigned char note;
        unsigned char velocity;
        double freq;
        std::vector<int> on;  // keys of row 1 sounding after it, by tag
    };
    const Step steps[] = {
        {{}, 36, 64, 22.0, {0}},
        {{0x80, 36, 40}, 37, 127, 44.0, {1}},  // a note-off ends key 0
        {{0x90, 37, 0}, 38, 1, 66.0, {2}},     // so does a note-on of velocity 0
        {{0xB1, 64, 127}, 39, 90, 88.0, {2, 3}},
        {{0x80, 38, 0}, 40, 90, 110.0, {2, 3, 4}},  // the pedal holds key 2
        {{0xB0, 64, 0}, 41, 90, 132.0, {3, 4, 5}},  // and lets it go as it lifts
        {{0xB0, 123, 0}, 42, 90, 154.0, {6}},       // all notes off ends the rest
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.note);
        log.clear();
        std::vector<Bytes> messages = {{0x90, step.note, step.velocity}};
        if (!step.before.empty()) {
            messages.insert(messages.begin(), step.before);
        }
        const std::string line = voiceLine(step.freq, step.velocity);
        EXPECT_EQ(sendAndLog(*controller_, messages, {line}), Lines{line});
        for (int tag = 0; tag < 10; ++tag) {
            const bool on = std::find(step.on.begin(), step.on.end(), tag) != step.on.end();
            EXPECT_EQ(held.noteOn(1, tag), on) << "tag " << tag;
        }
    }
    EXPECT_EQ(glue::lastNote, 154.0);
    sound.chooseMode(audio::voices::NoteMode::Short);
}

}  // namespace
