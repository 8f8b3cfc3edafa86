/*
 * Sends key events to whichever widget has the focus, then checks where the focus went or what the
 * controls, the held notes and the recorder show. Because the target is looked up anew for each
 * event, a series of Tabs walks on through the window, and a computer key plays only while the
 * keyboard area has the focus. The fixture therefore gives that area the focus before each test,
 * and puts the note mode and the shown tab back afterwards. Tests that need a sounding note start
 * the output first and choose Latch, so that the note is still on when it is silenced.
 */
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <vector>

#include "app/HeldNotes.h"
#include "app/KeyboardRow.h"
#include "app/NumberText.h"
#include "app/RecordPanel.h"
#include "app/Shortcuts.h"
#include "app/SoundPanel.h"
#include "tests/app/InstrumentFixture.h"

// The window played and set with the keyboard alone: the tab order, the areas, the window-wide
// shortcuts, and the keys given back to playing after a click.
namespace {

using audio::voices::NoteMode;

Ui::InstrumentWindow& ui() {
    return Instrument::ui();
}

HeldNotes& held() {
    return Instrument::controllers().heldNotes();
}

SoundPanel& sound() {
    return Instrument::controllers().sound();
}

QTabWidget& tabs() {
    return Instrument::window().settingsTabs();
}

// The control with the focus, by name: a spin box's own, not its line edit's.
QString focusedControl() {
    // No focus at all gives an empty name, which matches none of the expected controls. The cast
    // also copes with a focused widget that has no parent.
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && qobject_cast<QAbstractSpinBox*>(focused->parentWidget())) {
        focused = focused->parentWidget();
    }
    return focused != nullptr ? focused->objectName() : QString();
}

// Shortcuts of the window work without a focused widget, so the window itself is the fallback
// target.
void press(QKeySequence keys) {
    QWidget* target = QApplication::focusWidget();
    QTest::keySequence(target != nullptr ? target : &Instrument::window(), keys);
}

// A plain Qt::Key comes here and not to the overload above, since promotion to int ranks before
// the conversion to QKeySequence. There is no fallback target: some widget must have the focus.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
}

// A computer key as the window system delivers it: to the widget with the focus.
void computerKey(int key) {
    // Scan code 0 leaves the choice to the Qt key, so Qt::Key_X means row 4, tag 1. No release
    // follows the press.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, 0, 0, 0);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
}

// The Sound tab shown and the keyboard area holding the focus, as at start, in Short mode.
class KeyboardAloneTest : public InstrumentTest {
  protected:
    void SetUp() override {
        InstrumentTest::SetUp();
        // The tab and the mode come before the focus, because changing the page of a tab widget
        // can move the focus.
        tabs().setCurrentWidget(&sound());
        sound().chooseMode(NoteMode::Short);
        ui().keyboardGroup->setFocus(Qt::OtherFocusReason);
        // Without the focus here the key events of a test would go elsewhere, so the test stops at
        // once.
        ASSERT_EQ(QApplication::focusWidget(), ui().keyboardGroup);
    }
    void TearDown() override {
        sound().chooseMode(NoteMode::Short);
        tabs().setCurrentWidget(&sound());
        InstrumentTest::TearDown();
    }
};

TEST_F(KeyboardAloneTest, TabWalksTheWindowAreaByArea) {
    // The counts are running totals from the keyboard area. A row takes 15 stops, five number
    // fields and ten keys: row 1 covers 4 to 18, row 2 starts at 19 and row 4 ends at 63. A
    // control added to the window shifts the counts after it.
    const struct {
        int tabs;  // pressed from the keyboard area
        const char* focused;
    } cases[] = {
        {0, "keyboardGroup"},    {1, "startAll"},
        {2, "stopAll"},          {3, "baseFreqTextField"},
        {4, "row1Step2"},        {8, "row1StepPartial"},
        {9, "row1Key1"},         {18, "row1KeyA"},
        {19, "row2Step2"},       {63, "row4KeyA"},
        {64, "replaceBaseFreq"}, {66, "popTopOfStack"},
        {67, "cascadeCheckBox"}, {68, "preset00"},
        {79, "preset11"},        {80, "volumeDecrease"},
        {81, "volumeControl"},   {82, "volumeIncrease"},
        {83, "reset"},           {84, "qt_tabwidget_tabbar"},
        {85, "noteModeChooser"}, {86, "timbreChooser"},
        {89, "glideSetting"},
    };
    int pressed = 0;
    for (const auto& c : cases) {
        // Only the difference to the case before is pressed: after the case of 4, the case of 8
        // adds four Tabs.
        for (; pressed < c.tabs; ++pressed) {
            press(Qt::Key_Tab);
        }
        EXPECT_EQ(focusedControl(), QString::fromLatin1(c.focused)) << c.tabs << " Tabs";
    }
    // Silence is no stop in Short mode, where it is disabled; the read-outs are none either.
    EXPECT_NE(focusedControl(), QStringLiteral("silenceButton"));
}

TEST_F(KeyboardAloneTest, TabComesBackToTheKeyboardAndShiftTabGoesBack) {
    int tabs = 0;
    // The focus starts on the keyboard area, so one Tab has to come before the first check. The
    // limit ends the loop if the order never leads back.
    do {
        press(Qt::Key_Tab);
        ++tabs;
    } while (QApplication::focusWidget() != ui().keyboardGroup && tabs < 1000);
    EXPECT_LT(tabs, 1000) << "the keyboard area is no stop of the tab order";
    press(Qt::Key_Tab);
    EXPECT_EQ(focusedControl(), QStringLiteral("startAll"));
    // Qt reports Shift+Tab as Key_Backtab with Shift held, not as Key_Tab.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedControl(), QStringLiteral("keyboardGroup"));
}

TEST_F(KeyboardAloneTest, CtrlTabMovesBetweenTheAreas) {
    // From anywhere inside an area the focus goes to the first stop of the next one: preset05
    // skips the volume and reset buttons and lands on the tab bar. Both ends wrap round. The last
    // case sends the backward step as Key_Tab with Shift, which must work like Key_Backtab.
    const struct {
        const char* from;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* to;
    } cases[] = {
        {"keyboardGroup", Qt::Key_Tab, Qt::ControlModifier, "startAll"},
        {"stopAll", Qt::Key_Tab, Qt::ControlModifier, "baseFreqTextField"},
        {"baseFreqTextField", Qt::Key_Tab, Qt::ControlModifier, "row1Step2"},
        {"row3Key5", Qt::Key_Tab, Qt::ControlModifier, "replaceBaseFreq"},
        {"preset05", Qt::Key_Tab, Qt::ControlModifier, "qt_tabwidget_tabbar"},
        {"timbreChooser", Qt::Key_Tab, Qt::ControlModifier, "keyboardGroup"},
        {"keyboardGroup", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier,
         "qt_tabwidget_tabbar"},
        {"row1Step2", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier,
         "baseFreqTextField"},
        {"startAll", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, "keyboardGroup"},
    };
    for (const auto& c : cases) {
        auto* from = Instrument::window().findChild<QWidget*>(QString::fromLatin1(c.from));
        ASSERT_NE(from, nullptr) << c.from;
        from->setFocus(Qt::OtherFocusReason);
        // A hidden or disabled widget does not take the focus; timbreChooser can only because
        // SetUp shows the Sound tab.
        ASSERT_EQ(focusedControl(), QString::fromLatin1(c.from));
        press(c.key, c.modifiers);
        EXPECT_EQ(focusedControl(), QString::fromLatin1(c.to)) << "from " << c.from;
    }
}

TEST_F(KeyboardAloneTest, AClickOnSilenceGivesTheKeysBackSoThatEscapeSilences) {
    click(ui().startAll);
    sound().chooseMode(NoteMode::Latch);
    computerKey(Qt::Key_X);
    ASSERT_TRUE(held().noteOn(4, 1));
    QPushButton& silence = *sound().outlets().silenceButton;
    // A real mouse click is needed, because a button worked from the keyboard keeps the focus, as
    // the next test checks.
    QTest::mouseClick(&silence, Qt::LeftButton);
    EXPECT_FALSE(held().noteOn(4, 1));
    QApplication::processEvents();  // the click has landed first
    EXPECT_EQ(QApplication::focusWidget(), ui().keyboardGroup);
    // X sounds again only if the keyboard area really got the focus back, and the Escape below
    // takes the same way.
    computerKey(Qt::Key_X);
    ASSERT_TRUE(held().noteOn(4, 1));
    computerKey(Qt::Key_Escape);
    EXPECT_FALSE(held().noteOn(4, 1));
}

TEST_F(KeyboardAloneTest, AButtonPressedFromTheKeyboardKeepsTheFocus) {
    ui().pushBaseOntoStack->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    // Lets a queued change of focus happen before the check, which could otherwise pass too early.
    QApplication::processEvents();
    EXPECT_EQ(text(QStringLiteral("stackDepthTextField")), QStringLiteral("1"));
    EXPECT_EQ(focusedControl(), QStringLiteral("pushBaseOntoStack"));
}

TEST_F(KeyboardAloneTest, EveryButtonOfTheWindowHasItsShortcut) {
    // Each case starts from the state the one before left: the push makes the depth of 1 that the
    // pop takes back to 0, the volume goes up to 25 and down to 20, and the same cascade keys
    // switch it on and then off.
    const struct {
        shortcuts::Shortcut shortcut;
        const char* readOut;
        const char* reads;
    } cases[] = {
        {shortcuts::kPush, "stackDepthTextField", "1"},
        {shortcuts::kPop, "stackDepthTextField", "0"},
        {shortcuts::kVolumeUp, "volume", "25"},
        {shortcuts::kVolumeDown, "volume", "20"},
        {shortcuts::kCascade, "cascade", "on"},
        {shortcuts::kCascade, "cascade", "off"},
        {{"Ctrl+F1", ""}, "preset00", "PRE"},
        {{"Ctrl+F12", ""}, "preset11", "PRE"},
    };
    // Volume, cascade and presets have no text field to read, so their state is turned into a
    // string the table can compare.
    const auto reading = [](const QString& name) {
        if (name == QStringLiteral("volume")) {
            return QString::number(ui().volumeControl->value());
        }
        if (name == QStringLiteral("cascade")) {
            return ui().cascadeCheckBox->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
        }
        if (name.startsWith(QStringLiteral("preset"))) {
            return button(name)->text();
        }
        return text(name);
    };
    for (const auto& c : cases) {
        press(shortcuts::keys(c.shortcut));
        // A button's own shortcut clicks it as an animated click, a moment later.
        const QString readOut = QString::fromLatin1(c.readOut);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reading(readOut) == c.reads; }))
            << c.shortcut.keys << ": " << reading(readOut).toStdString();
        // Pressed again once it shows itself released: a shortcut of a button still down is lost.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ui().cascadeCheckBox->isDown(); }));
    }
    click(ui().startAll);
    click(button(QStringLiteral("row1Key3")));
    const QString lastNote = numberText::fromDouble(glue::lastNote);
    // The third key sounds partial 3, not the base itself as the first would, so the field can
    // match the last note only after the shortcut has worked.
    ASSERT_NE(text(QStringLiteral("baseFreqTextField")), lastNote);
    press(shortcuts::keys(shortcuts::kUseLastNote));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return text(QStringLiteral("baseFreqTextField")) == lastNote; }));
}

TEST_F(KeyboardAloneTest, TooltipsNameTheShortcuts) {
    const struct {
        const char* button;
        shortcuts::Shortcut shortcut;
        bool ownShortcut;  // the button's, not the window's
    } cases[] = {
        {"startAll", shortcuts::kStart, true},
        {"stopAll", shortcuts::kStop, true},
        {"reset", shortcuts::kReset, true},
        {"replaceBaseFreq", shortcuts::kUseLastNote, true},
        {"pushBaseOntoStack", shortcuts::kPush, true},
        {"popTopOfStack", shortcuts::kPop, true},
        {"cascadeCheckBox", shortcuts::kCascade, true},
        {"volumeIncrease", shortcuts::kVolumeUp, true},
        {"volumeDecrease", shortcuts::kVolumeDown, true},
        {"silenceButton", shortcuts::kSilence, false},
        {"recordButton", shortcuts::kRecord, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QAbstractButton* target = button(QString::fromLatin1(c.button));
        const QKeySequence keys = shortcuts::keys(c.shortcut);
        // Every string contains the empty one, so with empty keys the tooltip check below would
        // prove nothing.
        EXPECT_FALSE(keys.isEmpty());
        // Silence and Record must carry no shortcut of their own: a button's shortcut is dead
        // while its tab is hidden, and the same keys on both button and window would be ambiguous
        // to Qt, which then triggers neither.
        EXPECT_EQ(target->shortcut(), c.ownShortcut ? keys : QKeySequence());
        EXPECT_TRUE(target->toolTip().contains(keys.toString(QKeySequence::NativeText)))
            << target->toolTip().toStdString();
    }
}

// Pressed with each tab shown in turn, the Record tab's own too.
TEST_F(KeyboardAloneTest, RecordAndNoteModeShortcutsWorkWhicheverTabIsShown) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray homeBefore = qgetenv("HOME");
    // From here on the home directory is a temporary one, which is deleted with its contents when
    // the test ends. XDG_MUSIC_DIR is unset so that it cannot name a folder outside it.
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    unsetenv("XDG_MUSIC_DIR");
    RecordPanel& recording = Instrument::controllers().recording();
    // Short comes last, so on the next tab Held is again a real change of mode.
    const struct {
        shortcuts::Shortcut shortcut;
        NoteMode mode;
    } modes[] = {{shortcuts::kHeldNotes, NoteMode::Held},
                 {shortcuts::kLatchNotes, NoteMode::Latch},
                 {shortcuts::kShortNotes, NoteMode::Short}};
    for (int tab = 0; tab < tabs().count(); ++tab) {
        tabs().setCurrentIndex(tab);
        const std::string shown = tabs().tabText(tab).toStdString();
        press(shortcuts::keys(shortcuts::kRecord));
        EXPECT_TRUE(recording.recorder().recording()) << shown;
        // The same keys stop the recording, so the next tab starts with an idle recorder.
        press(shortcuts::keys(shortcuts::kRecord));
        EXPECT_FALSE(recording.recorder().recording()) << shown;
        for (const auto& m : modes) {
            press(shortcuts::keys(m.shortcut));
            EXPECT_EQ(held().mode(), m.mode) << shown << " " << m.shortcut.keys;
        }
    }
    qputenv("HOME", homeBefore);
}

TEST_F(KeyboardAloneTest, SilenceShortcutWorksFromAnotherTabAndAField) {
    click(ui().startAll);
    sound().chooseMode(NoteMode::Latch);
    tabs().setCurrentIndex(tabs().count() - 1);
    ASSERT_NE(tabs().currentWidget(), &sound());
    computerKey(Qt::Key_X);
    ASSERT_TRUE(held().noteOn(4, 1));
    // The focus moves only now: X has to be pressed while the keyboard area still has it, or the
    // field would receive the key.
    ui().baseFreqTextField->setFocus(Qt::OtherFocusReason);
    press(shortcuts::keys(shortcuts::kSilence));
    EXPECT_FALSE(held().noteOn(4, 1));
}

// Typed as the tooltip writes it, the lowest exponent is taken.
TEST_F(KeyboardAloneTest, ATooltipsBoundTypesAsWritten) {
    QSpinBox* step = Instrument::row(1).step(3);
    // Captures the run without spaces or an opening bracket that stands before the ellipsis, here
    // the lower bound with its sign.
    const QRegularExpressionMatch bound =
        QRegularExpression(QStringLiteral("([^\\s(]+) … ")).match(step->toolTip());
    ASSERT_TRUE(bound.hasMatch()) << step->toolTip().toStdString();
    const QString lowest = bound.captured(1);
    // The tooltip writes the true minus sign U+2212, not the ASCII hyphen, and the field has to
    // accept it.
    ASSERT_TRUE(lowest.startsWith(QChar(u'\u2212')));
    step->setFocus(Qt::OtherFocusReason);
    step->selectAll();
    for (const QChar c : lowest) {
        const auto key = c.isDigit() ? static_cast<Qt::Key>(Qt::Key_0 + c.digitValue())
                                     : static_cast<Qt::Key>(c.unicode());
        // The field inserts the text of the event, not its key code, so the character is passed
        // along as it stands in the tooltip.
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), key, QString(c),
                            Qt::NoModifier);
    }
    press(Qt::Key_Return);
    EXPECT_EQ(step->value(), -98);
}

}  // namespace
