#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "app/MidiPanel.h"
#include "app/NoteLineBursts.h"
#include "app/SoundPanel.h"
#include "tests/app/InstrumentFixture.h"

using Lines = std::vector<std::string>;

namespace {

constexpr int kWaitMilliseconds = 60000;  // an event that must come; only a hang reaches it

std::string noteLine(int i) {
    return "note " + std::to_string(i);
}

Lines noteLines(int from, int to) {
    Lines lines;
    for (int i = from; i < to; ++i) {
        lines.push_back(noteLine(i));
    }
    return lines;
}

Lines operator+(Lines lines, const Lines& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// A short window: the notes of each step come in one go, as no timer fires between them.
TEST_F(InstrumentTest, NoteLinesPastTheFirstOfABurstAreSummedUp) {
    constexpr int first = NoteLineBursts::kFirstLines;
    struct Case {
        int notes;
        Lines lines;
    };
    const Case cases[] = {
        {1, noteLines(0, 1)},
        {5, noteLines(0, 5)},
        {first, noteLines(0, first)},
        {first + 1, noteLines(0, first) + Lines{"… and 1 more note"}},
        {10000, noteLines(0, first) + Lines{"… and 9,968 more notes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes);
        NoteLineBursts bursts(20);
        log.clear();
        for (int i = 0; i < c.notes; ++i) {
            bursts.write(noteLine(i));
        }
        EXPECT_EQ(log.lines(), noteLines(0, std::min(c.notes, first)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !bursts.bursting(); }, kWaitMilliseconds));
        EXPECT_EQ(log.lines(), c.lines);
        // After a quiet window the next note begins a burst of its own.
        log.clear();
        bursts.write("after");
        EXPECT_EQ(log.lines(), Lines{"after"});
    }
}

TEST_F(InstrumentTest, ALongFloodIsSummedUpWindowByWindowUntilItPauses) {
    NoteLineBursts bursts(20);
    for (int i = 0; i < 100; ++i) {
        bursts.write(noteLine(i));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.lines().size() == 33; }, kWaitMilliseconds));
    EXPECT_EQ(log.lines().back(), "… and 68 more notes");
    log.clear();
    for (int i = 100; i < 1100; ++i) {
        bursts.write(noteLine(i));  // the flood goes on: counted, none written
    }
    EXPECT_EQ(log.lines(), Lines{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bursts.bursting(); }, kWaitMilliseconds));
    EXPECT_EQ(log.lines(), Lines{"… and 1,000 more notes"});
}

// The window's own MIDI, as its input hands notes to the held notes, in Held mode.
TEST_F(InstrumentTest, AMidiFloodOfHeldNotesLogsItsFirstLinesAndASummary) {
    Ui::InstrumentWindow& ui = Instrument::ui();
    SoundPanel& sound = Instrument::controllers().sound();
    MidiPanel& midi = Instrument::controllers().midi();
    click(ui.startAll);
    ASSERT_TRUE(glue::running);
    sound.chooseMode(audio::voices::NoteMode::Held);
    log.clear();
    const std::string line = "voice note on with freq = 330.000000, velocity 100";
    constexpr int notes = 400;  // their ons and offs stay within the voices' queue
    for (int i = 0; i < notes; ++i) {
        emit midi.keyPlayed(2, 4, 100);
        emit midi.keyReleased(2, 4);
    }
    // A key played from the window meanwhile logs as ever.
    QTest::mouseClick(Instrument::glue().key(2, 4), Qt::LeftButton);
    const Lines firstLines(NoteLineBursts::kFirstLines + 1, line);
    EXPECT_EQ(log.lines(), firstLines);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return log.lines().size() > firstLines.size(); }, kWaitMilliseconds));
    EXPECT_EQ(log.lines(), firstLines + Lines{"… and 368 more notes"});
    sound.chooseMode(audio::voices::NoteMode::Short);
    click(ui.stopAll);
}

}  // namespace
