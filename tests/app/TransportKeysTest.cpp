#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "app/GlueAll.h"
#include "audio/Generator.h"
#include "tests/app/InstrumentFixture.h"

// Start (F5) and Stop (F6) pressed as fast as the keyboard delivers them, on the null output:
// every press acts, in the order pressed, so the last one pressed wins.
namespace {

using Lines = std::vector<std::string>;

std::string repeated(const std::string& keys, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += keys;
    }
    return all;
}

// What each press says, from the state the one before it left.
Lines linesOf(const std::string& keys) {
    Lines lines;
    bool running = false;
    for (const char key : keys) {
        if (key == 'S') {
            lines.emplace_back(running
                                   ? "GlueAll startAll called when output device already running."
                                   : "In GlueAll startAll, gen startGen returned YES.");
        } else {
            lines.emplace_back(running ? "In GlueAll stopAll, gen stopGen returned YES."
                                       : "GlueAll stopAll called when output device not running.");
        }
        running = key == 'S';
    }
    return lines;
}

TEST_F(InstrumentTest, FastStartAndStopKeysEndAsTheLastPressed) {
    Ui::InstrumentWindow& ui = Instrument::ui();
    QWidget& window = Instrument::window();
    // S is Start (F5), T is Stop (F6).
    const std::string cases[] = {
        "S",
        "T",
        "ST",
        "TS",
        "TST",
        "STS",
        "SSTT",
        "TTSS",
        repeated("S", 200),
        repeated("T", 200),
        repeated("ST", 100) + "S",
        repeated("TS", 100),
        repeated("ST", 100),
        repeated("TS", 100) + "T",
        repeated("SST", 66) + "TS",
    };
    for (const std::string& keys : cases) {
        SCOPED_TRACE(keys.substr(0, 12) + (keys.size() > 12 ? "..." : ""));
        Instrument::glue().stopOutputBeforeExit();
        log.clear();
        for (const char key : keys) {
            QTest::keyClick(&window, key == 'S' ? Qt::Key_F5 : Qt::Key_F6);
        }
        // A click still to land shows as a button held down.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !ui.startAll->isDown() && !ui.stopAll->isDown(); }));
        const bool started = keys.back() == 'S';
        EXPECT_EQ(glue::running, started);
        EXPECT_EQ(glue::gen->outputStatus().running, started);
        EXPECT_EQ(log.lines(), linesOf(keys));
    }
    Instrument::glue().stopOutputBeforeExit();
}

}  // namespace
