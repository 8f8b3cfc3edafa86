#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "app/SoundPanel.h"
#include "tests/support/JackNoteProbe.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/LogCapture.h"

// The whole instrument on JACK, offscreen: while its output runs with nothing played no timer
// takes what the output's callback tells the window, and a note played into the output's own
// port reaches the window all the same, woken by the callback.
namespace {

using audio::voices::NoteMode;

bool startOnJack(JackTestServer& server) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    return server.start(44100, 256);
}

struct InstrumentOnJack {
    JackTestServer server;
    const bool serverStarted = startOnJack(server);
    int argc = 1;
    char name[32] = "justkeys_callback_wake_test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    InstrumentWindow window;
    InstrumentControllers controllers{window};
};

// The timers of `object` and its children that run at least every `fastest` ms, by the class
// of their parent and their interval.
std::vector<std::string> runningTimers(const QObject& object, int fastest = 1 << 30) {
    std::vector<std::string> running;
    for (const QTimer* timer : object.findChildren<QTimer*>()) {
        if (timer->isActive() && timer->interval() <= fastest) {
            running.push_back(std::string(timer->parent()->metaObject()->className()) + " every " +
                              std::to_string(timer->interval()) + " ms");
        }
    }
    return running;
}

bool logs(const LogCapture& log, const std::string& line) {
    return QTest::qWaitFor(
        [&] {
            const auto lines = log.lines();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        },
        5000);
}

TEST(CallbackWake, NoTimerTakesTheCallbacksMidiYetANoteReachesTheWindow) {
    struct Case {
        NoteMode mode;
        const char* line;  // the note-on's, as the window logs it
    };
    // Row 2's key 4 (note 50) on the default keyboard: 22 Hz x 15.
    const Case cases[] = {
        {NoteMode::Held, "voice note on with freq = 330.000000, velocity 90"},
        {NoteMode::Short, "gen render called with freq = 330.000000"},
    };
    InstrumentOnJack instrument;
    ASSERT_TRUE(instrument.serverStarted) << instrument.server.failure();
    InstrumentControllers& controllers = instrument.controllers;
    GlueAll& glue = controllers.glue();
    HeldNotes& held = controllers.heldNotes();
    controllers.startUp();
    glue.startAll(nullptr);
    ASSERT_TRUE(glue::running);
    JackNoteProbe probe;
    ASSERT_TRUE(probe.open("notes", "justkeys:midi_in", "justkeys:out_1"));
    QPushButton* const key = glue.key(2, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        controllers.sound().chooseMode(c.mode);
        QApplication::processEvents();
        EXPECT_EQ(runningTimers(held), std::vector<std::string>{}) << "idle";
        // Whatever else runs while the output is idle ticks at most twice a second.
        std::vector<std::string> fast;
        for (const QObject* object : std::vector<const QObject*>{
                 &instrument.window, &glue, &controllers.midi(), &controllers.audioOutput(),
                 &controllers.midiOutput(), &controllers.recording()}) {
            const std::vector<std::string> found = runningTimers(*object, 499);
            fast.insert(fast.end(), found.begin(), found.end());
        }
        EXPECT_EQ(fast, std::vector<std::string>{});

        glue::lastNote = 0.0;
        LogCapture log;
        ASSERT_TRUE(probe.play({{0, 100, {0x90, 50, 90}}}));
        EXPECT_TRUE(logs(log, c.line));
        EXPECT_EQ(glue::lastNote, 330.0);
        if (c.mode == NoteMode::Held) {
            // The engine's reports come by the same wake.
            EXPECT_TRUE(QTest::qWaitFor([&] { return key->isDown(); }, 5000));
            EXPECT_EQ(runningTimers(held), std::vector<std::string>{}) << "sounding";
        }
        ASSERT_TRUE(probe.play({{0, 0, {0x80, 50, 0}}}));
        if (c.mode == NoteMode::Held) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !held.sounding(2, 4); }, 5000));
            EXPECT_FALSE(key->isDown());
        }
    }
    glue.stopAll(nullptr);
}

}  // namespace
