/*
 * Drives the instrument's window as a player would, by clicks, typed values and key presses, and
 * compares the outcome with what the window shows, with the state held in glue and with the log
 * lines written. Window, state, ring and presets are shared by the whole process, so expected
 * values presuppose the defaults: output stopped, base 22, volume 20, cascade off, stack and
 * presets empty. A key sounds base * row ratio * partial, where the partial is the row's first one
 * plus the key's tag. Tests that count log lines clear the log after their set-up, since starting
 * and playing write lines too.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/NumberText.h"
#include "app/status/MessagesPanel.h"
#include "tests/app/InstrumentFixture.h"
#include "tests/app/NothrowNewCountdown.h"

using Lines = std::vector<std::string>;

namespace {

Ui::InstrumentWindow& ui() {
    return Instrument::ui();
}

// Peak of the absolute sample values, so 0 means silence throughout. A NaN sample would go
// unnoticed, because std::max keeps its first argument when the comparison is false. Samples are
// loaded one at a time, so the result is no snapshot of one moment if the ring is written
// meanwhile.
float loudestInRing() {
    float loudest = 0.0F;
    for (const auto& sample : audio::loopQueue) {
        loudest = std::max(loudest, std::fabs(sample.load()));
    }
    return loudest;
}

// Pads the index to two digits to match the button names that key a window reading: 3 gives
// preset03, 11 gives preset11.
QString presetName(int i) {
    return QStringLiteral("preset%1").arg(i, 2, 10, QLatin1Char('0'));
}

// A failed ASSERT returns from this helper alone; the calling test is marked as failed but runs
// on.
void start() {
    click(ui().startAll);
    ASSERT_TRUE(glue::running);
}

}  // namespace

// ---- start-up and reset ----

TEST(StartUp, ShowsTheDefaultsWithTheOutputStopped) {
    EXPECT_EQ(Instrument::startUpReading(), defaultReading());
    const Lines& lines = Instrument::startUpLines();
    // Counted rather than compared with the full list, so other start-up lines may come and go
    // without failing the test.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "in awakeFromNib call to State mint failed"),
              0);
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "in awakeFromNib instantiation of Generator failed"),
        0);
    EXPECT_EQ(ui().volumeControl->minimum(), 5);
    EXPECT_EQ(ui().volumeControl->maximum(), 50);
    EXPECT_EQ(ui().volumeControl->pageStep(), 5);
    EXPECT_EQ(ui().volumeControl->value(), 20);
    EXPECT_EQ(glue::volume, 20.0);
    // The last note is 22 before any key has sounded, which is why taking it as the base straight
    // away gives 22.
    EXPECT_EQ(glue::lastNote, 22.0);
    ASSERT_TRUE(glue::db);
    ASSERT_TRUE(glue::gen);
}

// Moves state of many kinds off its default first, so that a part the reset missed would show up
// in the comparison.
TEST_F(InstrumentTest, ResetBringsBackTheDefaultsAndKeepsPresetsVolumeAndOutput) {
    start();
    // The first press on an empty preset stores; doing it before the edits leaves the keyboard as
    // it was.
    click(ui().preset05);
    typeInto(Instrument::row(2).step(3), "4");
    typeInto(Instrument::row(3).stepPartial(), "7");
    typeInto(ui().baseFreqTextField, "100");
    click(ui().pushBaseOntoStack);
    ui().cascadeCheckBox->click();
    click(ui().volumeIncrease);
    // Sounds the base of 100, so that the last note and the ring both have something to lose in
    // the reset.
    click(button(keyName(1, 0)));
    log.clear();

    click(ui().reset);

    // The whole window is compared at once, with the filled preset's title as the one difference
    // allowed from the defaults.
    auto expected = defaultReading();
    expected[presetName(5)] = "PRE";
    EXPECT_EQ(readWindow(), expected);
    EXPECT_TRUE(glue::running);
    // One step up from 20, made before the reset and left alone by it.
    EXPECT_EQ(glue::volume, 25.0);
    EXPECT_EQ(ui().volumeControl->value(), 25);
    EXPECT_EQ(glue::lastNote, 22.0);
    EXPECT_EQ(loudestInRing(), 0.0F);  // a sounding note falls silent
    EXPECT_EQ(glue::db->baseFreq(), 22.0);
    EXPECT_EQ(glue::db->depth(), 0);
    EXPECT_EQ(log.lines(), Lines{});
}

// ---- keys ----

TEST_F(InstrumentTest, KeyWhileStoppedLogsAndChangesNothing) {
    typeInto(ui().baseFreqTextField, "1000");  // row 4's keys now lie above the cutoff
    // Row 3's key 9 would sound 1000 * 30 = 30000, beyond the cutoff of 15000. The line logged is
    // still the one about the stopped output, so that check comes before the cutoff.
    for (const auto& [row, tag] : {std::pair{3, 9}, std::pair{4, 9}}) {
        click(button(keyName(row, tag)));
    }
    EXPECT_EQ(log.lines(), (Lines{"output unit not running", "output unit not running"}));
    EXPECT_EQ(glue::lastNote, 22.0);
    // The field stays empty until a note has sounded, although glue::lastNote already holds 22.
    EXPECT_EQ(text("lastNoteTextField"), "");
    EXPECT_EQ(loudestInRing(), 0.0F);
}

TEST_F(InstrumentTest, KeyWhileRunningRendersItsNoteAndShowsIt) {
    start();
    log.clear();
    // Row 3 starts at partial 21, so tag 9 is partial 30 and 22 * 30 = 660.
    click(Instrument::row(3).key(9));
    EXPECT_EQ(log.lines(), Lines{"gen render called with freq = 660.000000"});
    EXPECT_EQ(glue::lastNote, 660.0);
    EXPECT_EQ(shownLastNote(), "660.000000");
    const float loudest = loudestInRing();  // the sustain stands at the volume, 20
    // A range, since the samples need not fall exactly on the wave's crest. The ring must already
    // hold the sustain when the click returns, as nothing waits here.
    EXPECT_GT(loudest, 19.9F);
    EXPECT_LE(loudest, 20.0F);
}

// The cutoff itself still sounds. NaN and minus infinity are refused with the same line as a
// frequency that is too high, while finite values of zero or below are rendered.
TEST_F(InstrumentTest, KeyFrequenciesAtTheCutoffAndBeyond) {
    struct Case {
        double baseFreq;
        Lines lines;
    };
    // The smallest double above 15000, so the boundary is tested with no gap.
    const double justAbove = std::nextafter(15000.0, 20000.0);
    const Case cases[] = {
        {15000.0, {"gen render called with freq = 15000.000000"}},
        {justAbove, {"frequency exceeds cutoff"}},
        {std::numeric_limits<double>::quiet_NaN(), {"frequency exceeds cutoff"}},
        {-std::numeric_limits<double>::infinity(), {"frequency exceeds cutoff"}},
        {-22.0, {"gen render called with freq = -22.000000"}},
        {0.0, {"gen render called with freq = 0.000000"}},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baseFreq);
        // A marker that none of the cases plays: if it is still there after the click, the key
        // left the last note alone.
        glue::lastNote = 1.0;
        // Set on the state directly, past the text field; the key reads the base when it is
        // pressed.
        glue::db->setBaseFreq(c.baseFreq);  // row 1's first key sounds the base frequency
        log.clear();
        click(Instrument::row(1).key(0));
        EXPECT_EQ(log.lines(), c.lines);
        const bool played = c.lines[0].starts_with("gen render");
        // A refused case is compared with the marker, so the NaN base never enters a comparison,
        // where it would be unequal even to itself.
        EXPECT_EQ(glue::lastNote, played ? c.baseFreq : 1.0);
    }
}

TEST_F(InstrumentTest, MessagesPanelShowsTheLatestLogLine) {
    // Asked each time: the panel lays out the lines that came while it was hidden when asked.
    const auto lastLine = [] {
        return Instrument::window().messagesPanel().lines()->document()->lastBlock().text();
    };
    click(Instrument::row(1).key(0));
    // Waits with the event loop running, because the line need not be in the panel yet when the
    // click returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lastLine() == "output unit not running"; }));
    click(ui().stopAll);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return lastLine() == "GlueAll stopAll called when output device not running."; }));
}

// ---- first partials ----

TEST_F(InstrumentTest, TypedFirstPartialRetitlesTheKeys) {
    start();
    typeInto(Instrument::row(2).stepPartial(), "5");
    EXPECT_EQ(glue::db->firstPartialInRow(2), 5);
    // Titles run on from the typed partial: tag 0 shows 5 and tag 9 shows 14.
    for (int tag = 0; tag < 10; ++tag) {
        EXPECT_EQ(button(keyName(2, tag))->text(), QString::number(5 + tag));
    }
    log.clear();
    click(Instrument::row(2).key(0));  // tag 0 sounds partial 5
    EXPECT_EQ(log.lines(), Lines{"gen render called with freq = 110.000000"});
}

// Neither value is clamped to 1: the row goes back to its former first partial, 11, and nothing is
// logged.
TEST_F(InstrumentTest, FirstPartialBelowOneIsRefusedAndPutBack) {
    for (const char* typed : {"0", "-3"}) {
        SCOPED_TRACE(typed);
        typeInto(Instrument::row(2).stepPartial(), typed);
        EXPECT_EQ(glue::db->firstPartialInRow(2), 11);
        EXPECT_EQ(Instrument::row(2).stepPartial()->value(), 11);
        EXPECT_EQ(readWindow(), defaultReading());
    }
    EXPECT_EQ(log.lines(), Lines{});
}

// The highest first partial that leaves room for ten keys in an int: 2147483638 + 9 = 2147483647.
// One more would overflow on the last key.
TEST_F(InstrumentTest, HighestFirstPartialTitlesTheTopOfTheIntegerRange) {
    typeInto(Instrument::row(4).stepPartial(), "2147483638");
    EXPECT_EQ(glue::db->firstPartialInRow(4), 2147483638);
    EXPECT_EQ(Instrument::row(4).key(0)->text(), "2147483638");
    EXPECT_EQ(Instrument::row(4).key(9)->text(), "2147483647");
}

TEST_F(InstrumentTest, SteppingTheFirstPartialCommitsEachStep) {
    // One arrow press must reach the state by itself, without Return or a change of focus: 1
    // becomes 2, and tag 9 then shows 2 + 9 = 11.
    QTest::keyClick(Instrument::row(1).stepPartial(), Qt::Key_Up);
    EXPECT_EQ(glue::db->firstPartialInRow(1), 2);
    EXPECT_EQ(Instrument::row(1).key(9)->text(), "11");
}

// ---- exponents ----

TEST_F(InstrumentTest, ExponentBounds) {
    struct Case {
        const char* typed;
        int stored;
    };
    // The limits are -98 and 98. Anything outside them is stored as 0, neither clamped to the
    // limit nor put back to the earlier value.
    const Case cases[] = {{"98", 98}, {"-98", -98}, {"99", 0}, {"-99", 0}, {"12345", 0}, {"1", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        typeInto(Instrument::row(3).step(7), "5");  // a value to be replaced
        // With 5 in place beforehand, a stored 0 can only come from this entry and not from a
        // field that was never changed.
        typeInto(Instrument::row(3).step(7), c.typed);
        EXPECT_EQ(Instrument::row(3).step(7)->value(), c.stored);
        EXPECT_EQ(glue::db->primePowerInRow(3, 7), c.stored);
        EXPECT_EQ(text("row3PowersTextField"), QStringLiteral("2^0 3^0 5^0 7^%1").arg(c.stored));
    }
    EXPECT_EQ(log.lines(), Lines{});
}

TEST_F(InstrumentTest, EachExponentFieldSetsItsPrime) {
    struct Case {
        const char* field;
        const char* ratio;
        const char* powers;
        const char* quotient;
    };
    // The order matters, as the exponents pile up in row 2: 2, then 2 * 3 = 6, then 6 / 5 = 1.2,
    // then 42 / 5 = 8.4.
    const Case cases[] = {
        {"row2Step2", "2 / 1", "2^1 3^0 5^0 7^0", "2.000000"},
        {"row2Step3", "6 / 1", "2^1 3^1 5^0 7^0", "6.000000"},
        {"row2Step5", "6 / 5", "2^1 3^1 5^-1 7^0", "1.200000"},
        {"row2Step7", "42 / 5", "2^1 3^1 5^-1 7^1", "8.400000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // The string_view makes this compare characters; two const char pointers would be compared
        // by address. The exponent -1 puts the 5 into the denominator.
        typeInto(spinBox(c.field), std::string_view(c.field) == "row2Step5" ? "-1" : "1");
        EXPECT_EQ(text("row2RatioTextField"), c.ratio);
        EXPECT_EQ(text("row2PowersTextField"), c.powers);
        EXPECT_EQ(text("row2CummTextField"), c.quotient);
    }
}

TEST_F(InstrumentTest, ExponentChangeWithCascadeOffStillCascades) {
    typeInto(Instrument::row(1).step(2), "1");
    typeInto(Instrument::row(2).step(3), "1");
    // With the cascade off, the field shows the row's own quotient, so row 3 is untouched by rows
    // 1 and 2.
    EXPECT_EQ(text("row3CummTextField"), "1.000000");
    // No exponent is typed after this click, yet the edits made before it count: row 2 shows 2 * 3
    // = 6, and rows 3 and 4 carry the 6 on.
    ui().cascadeCheckBox->click();
    EXPECT_EQ(text("row1CummTextField"), "2 / 1");
    EXPECT_EQ(text("row2CummTextField"), "6 / 1");
    EXPECT_EQ(text("row3CummTextField"), "6 / 1");
    EXPECT_EQ(text("row4CummTextField"), "6 / 1");
    start();
    log.clear();
    click(Instrument::row(3).key(0));  // 22 * 6 * 21
    EXPECT_EQ(log.lines(), Lines{"gen render called with freq = 2772.000000"});
}

TEST_F(InstrumentTest, ExponentFieldWithAnotherTagChangesNoExponentButRecomputes) {
    glue::db->row3().simp().setx5(2);  // not yet cascaded
    // The tag property tells the handler which prime a field stands for, and 4 is none of 2, 3, 5
    // and 7.
    Instrument::row(3).step(5)->setProperty("tag", 4);
    typeInto(Instrument::row(3).step(5), "1");
    // Put back at once, so that later typing in this field reaches the exponent of 5 again.
    Instrument::row(3).step(5)->setProperty("tag", 5);
    EXPECT_EQ(glue::db->primePowerInRow(3, 5), 2);
    // The exponent 2 set directly on the state appears only now, as 5^2 = 25, which proves that
    // the refused entry still triggered a recompute.
    EXPECT_EQ(text("row3RatioTextField"), "25 / 1");
    EXPECT_EQ(log.lines(), Lines{});
}

// ---- base frequency ----

TEST_F(InstrumentTest, TypedBaseFrequencyIsTakenAsItComes) {
    for (const char* typed : {"330", "0", "-55.5", "1e3"}) {
        SCOPED_TRACE(typed);
        typeInto(ui().baseFreqTextField, typed);
        // Zero, negative and exponent forms are accepted too; 1e3 is stored as 1000 while the
        // field goes on showing 1e3.
        EXPECT_EQ(glue::db->baseFreq(), QString::fromLatin1(typed).toDouble());
        EXPECT_EQ(text("baseFreqTextField"), typed);  // the field keeps what was typed
    }
    EXPECT_EQ(glue::db->depth(), 0);
    EXPECT_EQ(glue::lastNote, 22.0);
    EXPECT_EQ(log.lines(), Lines{});
}

TEST_F(InstrumentTest, ReplaceBaseFreqRightAfterResetGives22) {
    typeInto(ui().baseFreqTextField, "100");
    click(ui().reset);
    typeInto(ui().baseFreqTextField, "100");
    // The reset set the last note back to 22, so that is what replaces the 100 just typed.
    click(ui().replaceBaseFreq);
    EXPECT_EQ(glue::db->baseFreq(), 22.0);
    EXPECT_EQ(text("baseFreqTextField"), "22");
}

TEST_F(InstrumentTest, ReplaceBaseFreqTakesTheLastNote) {
    start();
    click(Instrument::row(2).key(4));  // 22 * 15 = 330
    click(ui().replaceBaseFreq);
    EXPECT_EQ(glue::db->baseFreq(), 330.0);
    EXPECT_EQ(text("baseFreqTextField"), "330");
    EXPECT_EQ(glue::lastNote, 330.0);
    // The old base is overwritten, not pushed onto the stack.
    EXPECT_EQ(glue::db->depth(), 0);
}

// ---- cascade ----

TEST_F(InstrumentTest, CascadeBoxSwitchesTheCumulativeReadOut) {
    typeInto(Instrument::row(1).step(3), "1");
    ui().cascadeCheckBox->click();
    EXPECT_TRUE(glue::db->cascade());
    EXPECT_EQ(text("row2CummTextField"), "3 / 1");
    ui().cascadeCheckBox->click();
    EXPECT_FALSE(glue::db->cascade());
    EXPECT_EQ(text("row2CummTextField"), "1.000000");
    // Switched on first, so that the partial state below has something to turn off.
    ui().cascadeCheckBox->click();
    ui().cascadeCheckBox->setCheckState(Qt::PartiallyChecked);  // anything but on is off
    EXPECT_FALSE(glue::db->cascade());
    // Setting the partial state made the box tristate. Left so, later clicks would step through
    // three states instead of toggling.
    ui().cascadeCheckBox->setTristate(false);
}

// ---- stack ----

TEST_F(InstrumentTest, StackHolds128AndRefusesThe129th) {
    for (int i = 0; i < 128; ++i) {
        click(ui().pushBaseOntoStack);
    }
    EXPECT_EQ(text("stackDepthTextField"), "128");
    EXPECT_EQ(log.lines(), Lines{});
    click(ui().pushBaseOntoStack);
    // Two lines for one press: the stack reports the refusal and its caller reports it again.
    EXPECT_EQ(log.lines(), (Lines{"In Stack - push, stack is full.", "Stack pushed when full."}));
    EXPECT_EQ(text("stackDepthTextField"), "128");
    EXPECT_EQ(text("topOfStackTextField"), "22");
}

TEST_F(InstrumentTest, PopOnEmptyStackLogsAndKeepsTheBaseFrequency) {
    // A base other than the default 22, so that a kept base can be told from one that was reset.
    typeInto(ui().baseFreqTextField, "440");
    click(ui().popTopOfStack);
    EXPECT_EQ(log.lines(), (Lines{"In Stack - pop, stack is empty.", "Stack popped when empty."}));
    EXPECT_EQ(glue::db->baseFreq(), 440.0);
    EXPECT_EQ(text("baseFreqTextField"), "440");
    EXPECT_EQ(text("topOfStackTextField"), "stack empty");
}

TEST_F(InstrumentTest, PushChangePopReturnsToThePushedValue) {
    struct Case {
        const char* base;
        const char* top;
        const char* depth;
    };
    const Case pushes[] = {{"110", "110", "1"}, {"220.5", "220.5", "2"}};
    for (const Case& c : pushes) {
        typeInto(ui().baseFreqTextField, c.base);
        click(ui().pushBaseOntoStack);
        EXPECT_EQ(text("topOfStackTextField"), c.top);
        EXPECT_EQ(text("stackDepthTextField"), c.depth);
    }
    // Never pushed, so the first pop has to replace it visibly with 220.5.
    typeInto(ui().baseFreqTextField, "999");
    const Case pops[] = {{"220.5", "110", "1"}, {"110", "stack empty", "0"}};
    for (const Case& c : pops) {
        click(ui().popTopOfStack);
        EXPECT_EQ(text("baseFreqTextField"), c.base);
        EXPECT_EQ(glue::db->baseFreq(), QString::fromLatin1(c.base).toDouble());
        EXPECT_EQ(text("topOfStackTextField"), c.top);
        EXPECT_EQ(text("stackDepthTextField"), c.depth);
    }
    EXPECT_EQ(log.lines(), Lines{});
}

// A popped base of 0 stays out of the base, yet it has left the stack: the read-outs say so.
TEST_F(InstrumentTest, PopOfABaseOfZeroShowsTheStackAsItIs) {
    struct Case {
        const char* base;
        const char* top;
        const char* depth;
    };
    // Zeros are stacked like other values; two of them show that the depth counts entries and not
    // distinct values.
    const Case pushes[] = {{"0", "0", "1"}, {"0", "0", "2"}};
    for (const Case& c : pushes) {
        typeInto(ui().baseFreqTextField, c.base);
        click(ui().pushBaseOntoStack);
        EXPECT_EQ(text("topOfStackTextField"), c.top);
        EXPECT_EQ(text("stackDepthTextField"), c.depth);
    }
    typeInto(ui().baseFreqTextField, "440");
    const Case pops[] = {{"440", "0", "1"}, {"440", "stack empty", "0"}};
    for (const Case& c : pops) {
        click(ui().popTopOfStack);
        EXPECT_EQ(glue::db->depth(), QString::fromLatin1(c.depth).toInt());
        EXPECT_EQ(text("topOfStackTextField"), c.top);
        EXPECT_EQ(text("stackDepthTextField"), c.depth);
        EXPECT_EQ(text("baseFreqTextField"), c.base);  // the base kept
    }
    // Popping a stored 0 logs just the caller's line. The stack's own line joins it when there is
    // really nothing left to pop, as the next press shows.
    EXPECT_EQ(log.lines(), (Lines{"Stack popped when empty.", "Stack popped when empty."}));
    click(ui().popTopOfStack);
    EXPECT_EQ(log.lines(), (Lines{"Stack popped when empty.", "Stack popped when empty.",
                                  "In Stack - pop, stack is empty.", "Stack popped when empty."}));
    EXPECT_EQ(text("stackDepthTextField"), "0");
}

// ---- presets ----

TEST_F(InstrumentTest, PresetStoresThenRecallsEverything) {
    typeInto(Instrument::row(1).step(2), "1");
    typeInto(Instrument::row(4).stepPartial(), "3");
    typeInto(ui().baseFreqTextField, "55");
    click(ui().pushBaseOntoStack);
    ui().cascadeCheckBox->click();
    // Read before the press and called on the spot, so it records the keyboard about to be stored,
    // plus the title the button is to take on.
    const auto stored = [] {
        auto reading = readWindow();
        reading[presetName(3)] = "PRE";
        return reading;
    }();
    click(ui().preset03);
    EXPECT_EQ(ui().preset03->text(), "PRE");
    EXPECT_EQ(readWindow(), stored);

    start();
    // The second round shows that a recall hands out a copy: if the keyboard shared the preset's
    // state, the edits of the first round would have changed the preset.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        typeInto(Instrument::row(1).step(2), "-4");
        typeInto(Instrument::row(2).stepPartial(), "9");
        typeInto(ui().baseFreqTextField, "77");
        click(ui().pushBaseOntoStack);
        ui().cascadeCheckBox->click();
        click(ui().volumeDecrease);
        // Sounds 77 / 16 = 4.8125, because row 1 now has the ratio 2^-4. The recall must leave
        // this last note alone.
        click(Instrument::row(1).key(0));
        const double lastNote = glue::lastNote;
        log.clear();

        click(ui().preset03);

        // The last-note field keeps showing the note that "Use last note" takes.
        auto recalled = stored;
        recalled[QStringLiteral("lastNoteTextField")] = numberText::fixed(lastNote);
        EXPECT_EQ(readWindow(), recalled);
        // The 77 pushed in this round is gone again, and the 55 stored with the preset is back on
        // top.
        EXPECT_EQ(glue::db->depth(), 1);
        EXPECT_EQ(glue::db->topOfStack(), 55.0);
        EXPECT_TRUE(glue::db->cascade());
        EXPECT_EQ(glue::lastNote, lastNote);
        // Volume is no part of a preset, so the decreases add up over the rounds: 20 to 15, then
        // to 10.
        EXPECT_EQ(glue::volume, round == 0 ? 15.0 : 10.0);
        EXPECT_TRUE(glue::running);
        EXPECT_EQ(log.lines(), Lines{});
    }
}

TEST_F(InstrumentTest, ResetKeepsFilledPresetsAndTheirTitles) {
    typeInto(ui().baseFreqTextField, "123");
    click(ui().preset11);
    click(ui().reset);
    EXPECT_EQ(ui().preset11->text(), "PRE");
    // Had the reset emptied the slot, this press would store the default keyboard and the field
    // would still show 22.
    click(ui().preset11);
    EXPECT_EQ(text("baseFreqTextField"), "123");
}

TEST_F(InstrumentTest, PresetTagOutsideTheTableChangesNothing) {
    struct Case {
        QVariant tag;
        const char* line;
    };
    const Case cases[] = {
        {12, "GlueAll presetClicked called with tag 12, outside 0 to 11."},
        {-1, "GlueAll presetClicked called with tag -1, outside 0 to 11."},
        {QVariant(), "GlueAll presetClicked called with tag -1, outside 0 to 11."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // An invalid QVariant removes the dynamic property, and the handler reports a missing tag
        // as -1.
        ui().preset07->setProperty("tag", c.tag);
        log.clear();
        click(ui().preset07);
        EXPECT_EQ(log.lines(), Lines{c.line});
        EXPECT_EQ(readWindow(), defaultReading());
    }
    // The window outlasts the loop, so the button gets its own slot number back.
    ui().preset07->setProperty("tag", 7);
    for (const auto& slot : glue::preset) {
        EXPECT_FALSE(slot);
    }
}

TEST_F(InstrumentTest, PresetStoreThatCannotCopyLeavesTheSlotEmptyAndUntitled) {
    nothrowNew::failAfter(0);  // the new state itself
    click(ui().preset02);
    // Disarmed before the checks, so that the failure hits nothing but the press.
    nothrowNew::disarm();
    EXPECT_FALSE(glue::preset[2]);
    // An empty slot keeps its number, counted from 1, so slot 2 reads 3.
    EXPECT_EQ(ui().preset02->text(), "3");
    EXPECT_EQ(log.lines(), Lines{});
    click(ui().preset02);  // the next press stores
    EXPECT_TRUE(glue::preset[2]);
    EXPECT_EQ(ui().preset02->text(), "PRE");
}

TEST_F(InstrumentTest, PresetRecallThatCannotCopyKeepsTheKeyboard) {
    click(ui().preset01);
    typeInto(ui().baseFreqTextField, "99");
    typeInto(Instrument::row(1).step(5), "2");
    // Kept for its address alone: a recall that went through would put another State object in its
    // place.
    const State* before = glue::db.get();
    const auto window = readWindow();
    log.clear();

    nothrowNew::failAfter(0);
    // The copy has to succeed before the keyboard is given up, so a failed allocation leaves the
    // current state in use and logs a line.
    click(ui().preset01);
    nothrowNew::disarm();

    EXPECT_EQ(glue::db.get(), before);
    EXPECT_EQ(glue::db->baseFreq(), 99.0);
    EXPECT_EQ(readWindow(), window);
    EXPECT_EQ(log.lines(),
              Lines{"GlueAll presetClicked could not copy the preset; keyboard kept."});
    click(ui().preset01);  // a later recall works
    EXPECT_EQ(glue::db->baseFreq(), 22.0);
}

// ---- volume ----

TEST_F(InstrumentTest, VolumeSteps) {
    struct Case {
        int from;
        int up;
        int down;
    };
    // Steps of 5 held within 5 to 50: 47 + 5 = 52 stops at 50, and 8 - 5 = 3 stops at 5.
    const Case cases[] = {{20, 25, 15}, {44, 49, 39}, {45, 50, 40}, {47, 50, 42}, {50, 50, 45},
                          {11, 16, 6},  {10, 15, 5},  {8, 13, 5},   {5, 10, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        ui().volumeControl->setValue(c.from);  // as the slider sends it
        EXPECT_EQ(glue::volume, c.from);
        click(ui().volumeIncrease);
        EXPECT_EQ(glue::volume, c.up);
        EXPECT_EQ(ui().volumeControl->value(), c.up);
        // Back to the starting value, so that the step down is not measured from the result of the
        // step up.
        ui().volumeControl->setValue(c.from);
        click(ui().volumeDecrease);
        EXPECT_EQ(glue::volume, c.down);
        EXPECT_EQ(ui().volumeControl->value(), c.down);
    }
}

TEST_F(InstrumentTest, VolumeSliderSetsTheAmplitudeOfLaterNotes) {
    ui().volumeControl->setFocus();
    // A page is 5, taking 20 to 25; the arrow key then moves by a single 1 down to 24.
    QTest::keyClick(ui().volumeControl, Qt::Key_PageUp);
    EXPECT_EQ(glue::volume, 25.0);
    QTest::keyClick(ui().volumeControl, Qt::Key_Left);
    EXPECT_EQ(glue::volume, 24.0);
    start();
    click(Instrument::row(1).key(9));
    const float loudest = loudestInRing();
    EXPECT_GT(loudest, 23.9F);
    EXPECT_LE(loudest, 24.0F);
}

// ---- transport ----

TEST_F(InstrumentTest, StartAndStopEachLogOneLine) {
    struct Step {
        QAbstractButton* control;
        const char* line;
        bool running;
    };
    // The steps build on one another, starting from a stopped output. A press that does not fit
    // the current state logs its line and leaves running as it is.
    const Step steps[] = {
        {ui().stopAll, "GlueAll stopAll called when output device not running.", false},
        {ui().startAll, "In GlueAll startAll, gen startGen returned YES.", true},
        {ui().startAll, "GlueAll startAll called when output device already running.", true},
        {ui().stopAll, "In GlueAll stopAll, gen stopGen returned YES.", false},
        {ui().stopAll, "GlueAll stopAll called when output device not running.", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.line);
        log.clear();
        click(step.control);
        EXPECT_EQ(log.lines(), Lines{step.line});
        EXPECT_EQ(glue::running, step.running);
    }
}

TEST_F(InstrumentTest, ShortcutsStartStopAndReset) {
    // Reset's shortcut clicks its button as an animated click, which lands a moment later.
    QWidget& window = Instrument::window();
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor([] { return glue::running; }));
    // Moves the base off its default, so that the reset can be seen to arrive.
    typeInto(ui().baseFreqTextField, "50");
    QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return glue::db->baseFreq() == 22.0; }));
    QTest::keyClick(&window, Qt::Key_F6);
    EXPECT_TRUE(QTest::qWaitFor([] { return !glue::running; }));
}

TEST_F(InstrumentTest, QuittingStopsTheOutput) {
    start();
    log.clear();
    Instrument::glue().stopOutputBeforeExit();
    EXPECT_FALSE(glue::running);
    EXPECT_EQ(log.lines(), Lines{"In GlueAll stopAll, gen stopGen returned YES."});
    // A second call finds the output stopped and stays silent, whereas the Stop button logs a line
    // in that state.
    Instrument::glue().stopOutputBeforeExit();
    EXPECT_EQ(log.lines().size(), 1u);
}
