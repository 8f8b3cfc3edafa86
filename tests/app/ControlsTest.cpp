/*
 * Looks the instrument window's controls up by object name and checks what a controller or a user
 * needs of them: widget kind, tag, accessible name, spin box limits, focus order and shortcuts.
 * The expected controls are built as data by everyControl, fetched by find and judged by isKind,
 * so a renamed or added control is a change to that list and to the count checked beside it. The
 * tests share the window that the fixture hands out, and the focus test sets its own starting
 * point before it walks.
 */
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <vector>

#include "tests/app/InstrumentFixture.h"

namespace {

// TextField and NumberField are both a QLineEdit: the first must be read-only, the second must be
// writable and have a validator.
enum class Kind { Window, TextField, NumberField, CheckBox, Button, IntegerField, Slider };

struct Control {
    QString name;
    Kind kind;
    int tag;  // -1: carries no tag
};

// The casts yield null for a null object as well as for another class, so both give false.
bool isKind(QObject* object, Kind kind) {
    switch (kind) {
        case Kind::Window:
            return qobject_cast<QMainWindow*>(object) != nullptr;
        case Kind::TextField: {
            auto* field = qobject_cast<QLineEdit*>(object);
            return field != nullptr && field->isReadOnly();
        }
        case Kind::NumberField: {
            // A writable line edit without a validator is neither kind of field, so losing the
            // validator fails the check.
            auto* field = qobject_cast<QLineEdit*>(object);
            return field != nullptr && !field->isReadOnly() && field->validator() != nullptr;
        }
        case Kind::CheckBox:
            return qobject_cast<QCheckBox*>(object) != nullptr;
        case Kind::Button:
            return qobject_cast<QPushButton*>(object) != nullptr;
        case Kind::IntegerField:
            return qobject_cast<QSpinBox*>(object) != nullptr;
        case Kind::Slider:
            return qobject_cast<QSlider*>(object) != nullptr;
    }
    // Reached by no listed kind. With no default case, a compiler can still warn when a new kind
    // is left out of the switch.
    return false;
}

// Every control the controller relies on: the outlets, then the eight named by their action.
std::vector<Control> everyControl() {
    std::vector<Control> controls = {{"appWindow", Kind::Window, -1},
                                     {"lastNoteTextField", Kind::TextField, -1},
                                     {"baseFreqTextField", Kind::NumberField, -1},
                                     {"cascadeCheckBox", Kind::CheckBox, -1}};
    for (int i = 0; i < 12; ++i) {
        // Padded to two digits, as the object names are: 7 gives preset07 and 11 gives preset11.
        // The tag is the plain number.
        controls.push_back(
            {QStringLiteral("preset%1").arg(i, 2, 10, QLatin1Char('0')), Kind::Button, i});
    }
    for (int row = 1; row <= 4; ++row) {
        const QString r = QStringLiteral("row%1").arg(row);
        controls.push_back({r + "CummTextField", Kind::TextField, -1});
        for (int tag = 0; tag < 9; ++tag) {
            // Names count from one and tags from zero: row1Key1 has tag 0 and row1Key9 tag 8. The
            // tenth key breaks the pattern as KeyA, with tag 9.
            controls.push_back({r + QStringLiteral("Key%1").arg(tag + 1), Kind::Button, tag});
        }
        controls.push_back({r + "KeyA", Kind::Button, 9});
        controls.push_back({r + "PowersTextField", Kind::TextField, -1});
        controls.push_back({r + "RatioTextField", Kind::TextField, -1});
        for (int prime : {2, 3, 5, 7}) {
            // The prime serves twice, in the name and as the tag: row2Step5 carries tag 5.
            controls.push_back(
                {r + QStringLiteral("Step%1").arg(prime), Kind::IntegerField, prime});
        }
        controls.push_back({r + "StepPartial", Kind::IntegerField, -1});
    }
    controls.push_back({"stackDepthTextField", Kind::TextField, -1});
    controls.push_back({"topOfStackTextField", Kind::TextField, -1});
    controls.push_back({"volumeControl", Kind::Slider, -1});
    for (const char* action : {"reset", "startAll", "stopAll", "pushBaseOntoStack", "popTopOfStack",
                               "replaceBaseFreq", "volumeIncrease", "volumeDecrease"}) {
        controls.push_back({QString::fromLatin1(action), Kind::Button, -1});
    }
    return controls;
}

// findChild searches the descendants but not the window itself, so the window's own name is
// compared first. An unknown name gives null.
QObject* find(const QString& name) {
    InstrumentWindow& window = Instrument::window();
    return window.objectName() == name ? &window : window.findChild<QObject*>(name);
}

TEST(Controls, EveryControlHasItsNameKindTagAndAccessibleName) {
    const auto controls = everyControl();
    // A row has 18 controls: ten keys, three read-outs, four prime steps and the partial, which
    // makes 99 in all. The sum guards the list itself, since an entry dropped from it would
    // otherwise go unchecked without a failure.
    EXPECT_EQ(controls.size(), 4u + 12u + 4u * 18u + 3u + 8u);
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name.toStdString());
        QObject* object = find(control.name);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(isKind(object, control.kind));
        // A property that was never set comes back as an invalid QVariant, which tells "no tag"
        // from tag 0.
        const QVariant tag = object->property("tag");
        if (control.tag < 0) {
            EXPECT_FALSE(tag.isValid());
        } else {
            EXPECT_EQ(tag.toInt(), control.tag);
        }
        // The main window is left out here, as it is known by its title and not by an accessible
        // name.
        if (auto* widget = qobject_cast<QWidget*>(object); widget && !widget->isWindow()) {
            EXPECT_FALSE(widget->accessibleName().isEmpty());
        }
    }
}

TEST(Controls, IntegerFieldsLetTheRulesBeTyped) {
    for (int row = 1; row <= 4; ++row) {
        for (int prime : {2, 3, 5, 7}) {
            QSpinBox* step = spinBox(QStringLiteral("row%1Step%2").arg(row).arg(prime));
            // Strict on both sides, so that -99 and 99 can still be typed and reach the code that
            // judges them, instead of being stopped by the spin box.
            EXPECT_LT(step->minimum(), -98);
            EXPECT_GT(step->maximum(), 98);
            // Without keyboard tracking the value is reported when the edit is finished, not after
            // each digit: typing 12 does not pass through 1.
            EXPECT_FALSE(step->keyboardTracking());
        }
        QSpinBox* partial = spinBox(QStringLiteral("row%1StepPartial").arg(row));
        EXPECT_LT(partial->minimum(), 0);
        // A key's partial is the first partial plus its tag, at most 9, so the highest allowed
        // value, 2147483638, still gives a last key that fits an int.
        EXPECT_EQ(partial->maximum(), 2147483647 - 9);
        EXPECT_FALSE(partial->keyboardTracking());
    }
}

// The control with the focus, by name: a spin box's own, not its line edit's.
QString focusedControl() {
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && qobject_cast<QAbstractSpinBox*>(focused->parentWidget())) {
        focused = focused->parentWidget();
    }
    return focused != nullptr ? focused->objectName() : QString();
}

// Each row has 15 stops, four prime steps, the partial and ten keys, so 60 are expected in all.
TEST(Controls, TabWalksTheKeyboardRowByRowFromTheBaseFrequencyOn) {
    std::vector<QString> rowByRow;
    for (int row = 1; row <= 4; ++row) {
        for (int prime : {2, 3, 5, 7}) {
            rowByRow.push_back(QStringLiteral("row%1Step%2").arg(row).arg(prime));
        }
        rowByRow.push_back(QStringLiteral("row%1StepPartial").arg(row));
        for (int tag = 0; tag < 10; ++tag) {
            rowByRow.push_back(keyName(row, tag));
        }
    }
    // Start, Stop and the base frequency come between the keyboard area and its rows.
    Instrument::ui().baseFreqTextField->setFocus(Qt::OtherFocusReason);
    std::vector<QString> walked;
    // One press more than there are stops: the 61st shows where the focus goes after the last key,
    // and is taken off before the lists are compared.
    for (std::size_t i = 0; i <= rowByRow.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.push_back(focusedControl());
    }
    const QString afterTheKeyboard = walked.back();
    walked.pop_back();
    EXPECT_EQ(walked, rowByRow);
    EXPECT_FALSE(afterTheKeyboard.startsWith(QStringLiteral("row")));  // the read-outs are no stops
    // One step back from the first stop after the keyboard must land on row 4's tenth key, so the
    // order holds in both directions there.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(focusedControl(), rowByRow.back());
}

TEST(Controls, TransportAndResetHaveShortcutsNamedInTheirTooltips) {
    struct Case {
        const char* name;
        QKeySequence shortcut;
    };
    for (const Case& c :
         {Case{"startAll", QKeySequence(Qt::Key_F5)}, Case{"stopAll", QKeySequence(Qt::Key_F6)},
          Case{"reset", QKeySequence(Qt::CTRL | Qt::Key_R)}}) {
        SCOPED_TRACE(c.name);
        QAbstractButton* target = button(QString::fromLatin1(c.name));
        EXPECT_EQ(target->shortcut(), c.shortcut);
        // toString gives the portable spelling, such as "Ctrl+R", and the tooltip must contain
        // exactly that text.
        EXPECT_TRUE(target->toolTip().contains(c.shortcut.toString()));
    }
}

TEST(Controls, WindowTitleNamesTheInstrument) {
    // Just the beginning is fixed, so the title may go on after the name.
    EXPECT_TRUE(Instrument::window().windowTitle().startsWith(QStringLiteral("justkeys")));
}

}  // namespace
