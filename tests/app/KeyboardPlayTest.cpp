/*
 * Sends key events to the focused widget and reads the outcome from the log, where a played note
 * leaves one line with its frequency, so comparing the lines checks both pitch and number of
 * notes. The fixture starts the output, gives the keyboard area the focus and clears the log, in
 * that order. press sends single presses for tests where only the key or its place matters;
 * sendStep adds releases and timestamps for those where the order of events decides. The remaining
 * tests cover refused presses, the pressed look of a key and the way the keys pass between playing
 * and typing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "tests/app/InstrumentFixture.h"

using Lines = std::vector<std::string>;

namespace {

Ui::InstrumentWindow& ui() {
    return Instrument::ui();
}

// A key press as the window system delivers it: to the widget with the focus.
void press(int key, quint32 scanCode = 0, bool autoRepeat = false, const QString& typed = {}) {
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) {
        target = &Instrument::window();
    }
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, scanCode, 0, 0, typed, autoRepeat);
    QApplication::sendEvent(target, &event);
}

// %f writes six decimals, so 242.0 ends the line as 242.000000.
std::string renderLine(double freq) {
    return QString::asprintf("gen render called with freq = %f", freq).toStdString();
}

class KeyboardPlayTest : public InstrumentTest {
  protected:
    void SetUp() override {
        InstrumentTest::SetUp();
        click(ui().startAll);
        ASSERT_TRUE(glue::running);
        // Clicked after the start button, so that the keyboard area has the focus last.
        QTest::mouseClick(ui().keyboardGroup, Qt::LeftButton, {}, QPoint(2, 2));
        ASSERT_EQ(QApplication::focusWidget(), ui().keyboardGroup);
        log.clear();
    }
};

// With the default keyboard (base 22 Hz, first partials 1, 11, 21, 31) a key sounds 22 Hz times
// its partial.
TEST_F(KeyboardPlayTest, EachRowOfTheComputerKeyboardPlaysItsRow) {
    struct Case {
        int key;
        int row;
        int tag;
    };
    const Case cases[] = {
        {Qt::Key_1, 1, 0}, {Qt::Key_5, 1, 4},     {Qt::Key_0, 1, 9},         {Qt::Key_Q, 2, 0},
        {Qt::Key_P, 2, 9}, {Qt::Key_A, 3, 0},     {Qt::Key_Semicolon, 3, 9}, {Qt::Key_Z, 4, 0},
        {Qt::Key_M, 4, 6}, {Qt::Key_Slash, 4, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(keyName(c.row, c.tag).toStdString());
        log.clear();
        press(c.key);
        // Row 3, tag 9 gives partial 10 * 3 - 9 + 9 = 30 and so 660 Hz.
        const double freq = 22.0 * (10 * c.row - 9 + c.tag);
        EXPECT_EQ(log.lines(), Lines{renderLine(freq)});
        EXPECT_EQ(glue::lastNote, freq);
        EXPECT_TRUE(button(keyName(c.row, c.tag))->isDown());
    }
}

// X keycodes of a French (AZERTY) keyboard: the key printed A sits where a US keyboard has Q.
TEST_F(KeyboardPlayTest, KeysPlayByTheirPlaceNotTheirLetter) {
    struct Case {
        int printedKey;
        quint32 scanCode;
        double freq;
    };
    // Scan code and letter disagree on purpose: A with code 24 must give 242 Hz, while the letter
    // alone would give row 3's first key at 462 Hz.
    const Case cases[] = {
        {Qt::Key_A, 24, 22.0 * 11},         // AZERTY A, US Q: row 2's first key
        {Qt::Key_Q, 38, 22.0 * 21},         // AZERTY Q, US A: row 3's first key
        {Qt::Key_W, 52, 22.0 * 31},         // AZERTY W, US Z: row 4's first key
        {Qt::Key_Ampersand, 10, 22.0 * 1},  // AZERTY &, US 1: row 1's first key
        {Qt::Key_M, 47, 22.0 * 30},         // AZERTY M, US ;: row 3's last key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scanCode);
        log.clear();
        press(c.printedKey, c.scanCode);
        EXPECT_EQ(log.lines(), Lines{renderLine(c.freq)});
    }
}

TEST_F(KeyboardPlayTest, AHeldKeyPlaysOnce) {
    press(Qt::Key_Q);
    press(Qt::Key_Q, 0, true);
    press(Qt::Key_Q, 0, true);
    EXPECT_EQ(log.lines(), Lines{renderLine(242.0)});
}

// One key event as X11 may deliver it: its kind, Qt's auto-repeat flag and the X timestamp.
struct KeyStep {
    char kind;  // 'p' press, 'r' release
    bool autoRepeat;
    quint64 timestamp;
};

void sendStep(quint32 scanCode, int key, const KeyStep& step) {
    QWidget* target = QApplication::focusWidget();
    const auto type = step.kind == 'p' ? QEvent::KeyPress : QEvent::KeyRelease;
    QKeyEvent event(type, key, Qt::NoModifier, scanCode, 0, 0, {}, step.autoRepeat);
    // The constructor of QKeyEvent takes no timestamp, so it is set before sending.
    event.setTimestamp(step.timestamp);
    QApplication::sendEvent(target, &event);
}

// A held key plays once whatever the flags and the order; one released and pressed again plays
// again. Q by its X keycode, as xcb delivers it.
TEST_F(KeyboardPlayTest, AKeyPlaysOncePerHoldWhateverTheOrderOfItsEvents) {
    struct Case {
        const char* name;
        std::vector<KeyStep> steps;
        std::size_t plays;
    };
    // The timestamps tell a repeat from a new press: a release at 50 with a press at 50 is the
    // same hold going on, while a release at 50 and a press at 60 plays again. In the last case
    // the pair at 50 is a repeat and the press at 80 follows the release at 60, which makes two
    // notes.
    const Case cases[] = {
        {"repeat pairs flagged",
         {{'p', false, 10},
          {'r', true, 50},
          {'p', true, 50},
          {'r', true, 70},
          {'p', true, 70},
          {'r', false, 90}},
         1},
        {"repeat pairs unflagged (press late at the release)",
         {{'p', false, 10},
          {'r', false, 50},
          {'p', false, 50},
          {'r', false, 70},
          {'p', false, 70},
          {'r', false, 90}},
         1},
        {"repeats as presses only",
         {{'p', false, 10}, {'p', false, 50}, {'p', true, 70}, {'r', false, 90}},
         1},
        {"repeated presses before their releases",
         {{'p', false, 10},
          {'p', false, 50},
          {'r', false, 50},
          {'p', false, 70},
          {'r', false, 70},
          {'r', false, 90}},
         1},
        {"released and pressed again",
         {{'p', false, 10}, {'r', false, 50}, {'p', false, 60}, {'r', false, 90}},
         2},
        {"pressed again after a repeat pair",
         {{'p', false, 10},
          {'r', false, 50},
          {'p', false, 50},
          {'r', false, 60},
          {'p', false, 80},
          {'r', false, 90}},
         2},
    };
    // Each case gets its own stretch of time: the first ends at 1090 and the next begins at 2010,
    // so a new press is not taken for a repeat of the old release.
    quint64 base = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        for (const KeyStep& step : c.steps) {
            sendStep(24, Qt::Key_Q, {step.kind, step.autoRepeat, base + step.timestamp});
        }
        // The round brackets build a list of c.plays equal lines, so a note too many fails as well
        // as one too few.
        EXPECT_EQ(log.lines(), Lines(c.plays, renderLine(242.0)));
        base += 1000;
    }
}

// Q's release and press at 40 are a repeat although W went down in between, so Q stays at one
// note. W is released at 50 and pressed at 60, so it plays twice.
TEST_F(KeyboardPlayTest, HeldKeysAreToldApart) {
    sendStep(24, Qt::Key_Q, {'p', false, 10});
    sendStep(25, Qt::Key_W, {'p', false, 20});
    sendStep(24, Qt::Key_Q, {'r', false, 40});
    sendStep(24, Qt::Key_Q, {'p', false, 40});
    sendStep(25, Qt::Key_W, {'r', false, 50});
    sendStep(25, Qt::Key_W, {'p', false, 60});
    EXPECT_EQ(log.lines(), (Lines{renderLine(242.0), renderLine(264.0), renderLine(264.0)}));
}

TEST_F(KeyboardPlayTest, EveryPressEndsInTheKeyAction) {
    // Set in glue::db directly, which leaves the focus on the keyboard area.
    glue::db->setBaseFreq(1000.0);  // row 2's last key now sounds 20000 Hz
    press(Qt::Key_P);
    EXPECT_EQ(log.lines(), Lines{"frequency exceeds cutoff"});
    EXPECT_FALSE(Instrument::row(2).key(9)->isDown());
    click(ui().stopAll);
    QTest::mouseClick(ui().keyboardGroup, Qt::LeftButton, {}, QPoint(2, 2));
    log.clear();
    // At 1000 Hz this key is below the cutoff, so only the stopped output can keep it silent.
    press(Qt::Key_1);
    EXPECT_EQ(log.lines(), Lines{"output unit not running"});
    // Neither refused press changed the last note: it is neither 20000 nor 1000.
    EXPECT_EQ(glue::lastNote, 22.0);
    EXPECT_FALSE(Instrument::row(1).key(0)->isDown());
}

TEST_F(KeyboardPlayTest, ThePlayedKeyShowsAsPressedWhileItsNoteSounds) {
    press(Qt::Key_A);
    EXPECT_TRUE(Instrument::row(3).key(0)->isDown());
    EXPECT_FALSE(Instrument::row(3).key(1)->isDown());
    // No release is sent, so the key has to come up by itself while the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([] { return !Instrument::row(3).key(0)->isDown(); }, 2000));
}

TEST_F(KeyboardPlayTest, KeysTypeIntoANumberFieldUntilEscapeEnterOrAClickGivesThemBack) {
    struct Case {
        const char* name;
        std::function<void()> giveBack;
    };
    const Case cases[] = {
        {"Escape", [] { press(Qt::Key_Escape); }},
        {"Enter", [] { press(Qt::Key_Return); }},
        {"click",
         [] {
             QTest::mouseClick(ui().keyboardGroup, Qt::LeftButton, {}, {2, 2});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSpinBox* field = Instrument::row(2).step(3);
        field->setFocus();
        // With the old value selected, the typed digit replaces it instead of joining it.
        field->selectAll();
        ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
        log.clear();
        press(Qt::Key_2, 0, false, QStringLiteral("2"));
        // Z would play row 4's first key if the keyboard area heard it.
        press(Qt::Key_Z, 0, false, QStringLiteral("z"));
        EXPECT_EQ(field->text(), "2");  // a spin box takes digits only
        EXPECT_EQ(log.lines(), Lines{});
        c.giveBack();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), ui().keyboardGroup);
        log.clear();
        press(Qt::Key_Q);
        // The 2 typed above changed an exponent of row 2, which Q plays, so only the number of
        // notes and the start of the line are compared, not the frequency.
        EXPECT_EQ(log.lines().size(), 1U);
        EXPECT_TRUE(log.lines()[0].starts_with("gen render called with freq = ")) << c.name;
    }
}

TEST_F(KeyboardPlayTest, KeysOutsideTheFourRowsAndShortcutsPlayNothing) {
    // Tab comes last because it can move the focus, and the keys after it would then reach another
    // widget.
    for (int key : {Qt::Key_Space, Qt::Key_Minus, Qt::Key_BracketLeft, Qt::Key_Apostrophe,
                    Qt::Key_F1, Qt::Key_Tab}) {
        press(key);
    }
    // Sent straight to the keyboard area, wherever the Tab above left the focus.
    QKeyEvent ctrl1(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier);
    QApplication::sendEvent(ui().keyboardGroup, &ctrl1);
    EXPECT_EQ(log.lines(), Lines{});
}

}  // namespace
