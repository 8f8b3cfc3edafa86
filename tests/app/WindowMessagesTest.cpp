// The status area's messages in the real window: what brings each and what takes it away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <functional>

#include "app/KeyButton.h"
#include "app/NumberField.h"
#include "app/status/ElidedLabel.h"
#include "app/status/SoundIndicator.h"
#include "app/status/StatusArea.h"
#include "app/status/StatusMessages.h"
#include "platform/Log.h"
#include "tests/app/InstrumentFixture.h"

namespace {

using Step = std::function<void()>;

// Looked up afresh on each call, so lambdas and tests alike act on the messages of the one window
// the fixture holds.
StatusMessages& messages() {
    return Instrument::window().messages();
}

// The second round delivers what handling the first one posted, so a check made right after this
// sees the final state.
void settle() {
    QApplication::processEvents();  // log lines reach the reports through the event queue
    QApplication::processEvents();
}

// Returns only after the events a start causes are handled, so a message it raises or takes away
// is already settled for the caller.
void start() {
    click(Instrument::ui().startAll);
    settle();
}

class WindowMessagesTest : public InstrumentTest {
  protected:
    // Runs after the base set-up, so that a message left by an earlier test or raised by the
    // set-up itself cannot pass for one the test brings about.
    void SetUp() override {
        InstrumentTest::SetUp();
        for (const MessageKindInfo& info : messageKinds()) {
            messages().clear(info.kind);
        }
    }
};

// Each case runs through the same round: bring the cause, check the kind and the exact text in the
// label, mend it, and check that the kind is gone. The steps act on the shared window, so the
// round ends by undoing what the next case must not inherit.
TEST_F(WindowMessagesTest, EachMessageComesWithItsCauseAndGoesWithItsMend) {
    struct Case {
        const char* what;
        MessageKind kind;
        Step bring;
        QString shown;
        Step mend;
    };
    Ui::InstrumentWindow& ui = Instrument::ui();
    const Case cases[] = {
        {"stop", MessageKind::SoundOff,
         [&] {
             start();
             click(ui.stopAll);
         },
         "Sound is off: press Start (F5)", [] { start(); }},
        {"bad variable", MessageKind::AudioVariableUnknown,
         [] {
             // The test writes the log line itself, so no wrong variable is needed: the message is
             // raised from the line's text, which therefore has to match what the window looks
             // for.
             platform::logLine(
                 "JUSTKEYS_AUDIO names no audio back end: use jack, pulse, alsa or null.");
         },
         QString::fromUtf8(
             "No sound output: JUSTKEYS_AUDIO names \u201cnull\u201d, not jack, pulse, "
             "alsa or null"),
         [] { start(); }},
        {"server lost", MessageKind::ServerLost,
         [] {
             // As with the variable, the logged text alone stands for the event, and no sound
             // server has to stop. The mend is a full stop and start, as the shown text tells the
             // player.
             platform::logLine(
                 "The audio output was lost: the sound server stopped or the device went away.");
         },
         "The sound server went away: press Stop, then Start when it is back",
         [&] {
             click(ui.stopAll);
             start();
         }},
        {"exponent beyond 98", MessageKind::ExponentZeroed,
         [&] { typeInto(Instrument::row(2).step(5), "99"); },
         QString::fromUtf8("Exponent 99 is beyond \u00b198: row 2's power of 5 set to 0"),
         [&] { typeInto(Instrument::row(2).step(5), "3"); }},
        {"refused base frequency", MessageKind::BaseFreqRefused,
         [&] { typeInto(ui.baseFreqTextField, "1e400"); },
         QString::fromUtf8(
             "Base frequency kept at 22 Hz: \u201c1e400\u201d is not a number it can be"),
         [&] { typeInto(ui.baseFreqTextField, "27.5"); }},
        {"key above the cutoff", MessageKind::KeyAboveCutoff,
         [&] {
             // The sound has to be on and the base high: at 2000 Hz this key's ratio of 40 gives
             // 80000 Hz, far above the cutoff of 15000. The mend plays another key at the same
             // base, so it is a note that sounds, not a lower base, that clears the message.
             start();
             typeInto(ui.baseFreqTextField, "2000");
             click(Instrument::row(4).key(9));
         },
         "Not played: 80000 Hz is above the 15000 Hz cutoff",
         [&] { click(Instrument::row(1).key(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.bring();
        settle();
        EXPECT_TRUE(messages().has(c.kind));
        EXPECT_EQ(Instrument::window().statusArea().messageLabel()->text(), c.shown);
        c.mend();
        settle();
        EXPECT_FALSE(messages().has(c.kind));
        // Back to silence and 22 Hz for the next case. Stopping brings the SoundOff message, as
        // the first case shows, so it is cleared last; left standing, it could take the label from
        // the message the next case expects there.
        click(ui.stopAll);
        typeInto(ui.baseFreqTextField, "22");
        messages().clear(MessageKind::SoundOff);
    }
}

// The four texts fail in different ways: too large for a double, empty, a sign without digits, and
// so small that it comes to zero. For each, both the field and the stored frequency must still be
// 22.
TEST_F(WindowMessagesTest, RefusedBaseFrequencyGivesTheFieldItsValueBack) {
    for (const char* typed : {"1e400", "", "-", "1e-400"}) {
        SCOPED_TRACE(typed);
        NumberField* field = Instrument::ui().baseFreqTextField;
        field->setFocus();
        field->clear();  // "" is the field with all its text deleted
        QTest::keyClicks(field, QString::fromLatin1(typed));
        // Return commits the entry; until then the text is only being edited and nothing is
        // refused.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(text("baseFreqTextField"), "22");
        EXPECT_EQ(glue::db->baseFreq(), 22.0);
        EXPECT_TRUE(messages().has(MessageKind::BaseFreqRefused));
    }
}

// No events are processed between the stop and the last check, so the indicator has to change
// within the click itself.
TEST_F(WindowMessagesTest, SoundIndicatorFollowsTheOutput) {
    SoundIndicator* indicator = Instrument::window().statusArea().soundIndicator();
    EXPECT_FALSE(indicator->running());
    start();
    EXPECT_TRUE(indicator->running());
    click(Instrument::ui().stopAll);
    EXPECT_FALSE(indicator->running());
}

TEST_F(WindowMessagesTest, MousePressSoundsAtOnceAndAClickPlaysOnce) {
    start();
    // Drops what the start logged, so the counts below are of played notes alone.
    log.clear();
    KeyButton* key = Instrument::row(3).key(9);
    QTest::mousePress(key, Qt::LeftButton);
    // Checked before the release, which proves that the press sounds the note. 660 is the base of
    // 22 times this key's 30. The release must then leave the count at one, and Space raises it to
    // two.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"gen render called with freq = 660.000000"});
    QTest::mouseRelease(key, Qt::LeftButton);
    EXPECT_EQ(log.lines().size(), 1U);
    key->setFocus();
    QTest::keyClick(key, Qt::Key_Space);  // a focused key pressed by Space plays once too
    EXPECT_EQ(log.lines().size(), 2U);
}

TEST_F(WindowMessagesTest, LastNoteStaysShownAfterARecall) {
    click(Instrument::ui().preset04);
    start();
    click(Instrument::row(2).key(4));  // 22 * 15
    // Recalling the same preset again must leave the read-out alone. The base frequency is then
    // taken from that read-out, 330, and only the reset empties it.
    click(Instrument::ui().preset04);
    EXPECT_EQ(text("lastNoteTextField"), "330.000000");
    click(Instrument::ui().replaceBaseFreq);
    EXPECT_EQ(text("baseFreqTextField"), "330");
    click(Instrument::ui().reset);
    EXPECT_EQ(text("lastNoteTextField"), "");
}

// Rows count from 1 and tags from 0, so row 2, tag 4 is looked up as rows[1][4], the letter T.
TEST_F(WindowMessagesTest, KeysNameTheComputerKeysThatPlayThem) {
    // Offscreen, the labels are a US layout's.
    const char* const rows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL;", "ZXCVBNM,./"};
    for (int row = 1; row <= 4; ++row) {
        for (int tag = 0; tag < 10; ++tag) {
            auto* key = qobject_cast<KeyButton*>(button(keyName(row, tag)));
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->keyCap(), QString(QLatin1Char(rows[row - 1][tag])));
        }
    }
}

TEST_F(WindowMessagesTest, EscapeGivesEveryNumberFieldItsValueBack) {
    Ui::InstrumentWindow& ui = Instrument::ui();
    ui.baseFreqTextField->setFocus();
    // With everything selected, the typed digits replace the old text instead of joining it, so
    // the field really holds 440 when Escape comes.
    ui.baseFreqTextField->selectAll();
    QTest::keyClicks(ui.baseFreqTextField, "440");
    QTest::keyClick(ui.baseFreqTextField, Qt::Key_Escape);
    settle();
    EXPECT_EQ(text("baseFreqTextField"), "22");
    EXPECT_EQ(glue::db->baseFreq(), 22.0);
    for (QSpinBox* field :
         {Instrument::row(1).step(3), Instrument::row(2).stepPartial(), ui.midiFirstNote}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // Read before any typing. A QSpinBox by default takes on its value while digits are typed,
        // so Escape has to restore the number as well as the text, and both are compared.
        const int before = field->value();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "5");
        QTest::keyClick(field, Qt::Key_Escape);
        settle();
        EXPECT_EQ(field->value(), before);
        EXPECT_EQ(field->text(), QString::number(before));
    }
}

}  // namespace
