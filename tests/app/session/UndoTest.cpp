/*
 * Runs a table of window actions through one undo and redo check and tests a few special cases
 * beside it. A case gives an optional preparation, the action and the name the Edit menu must
 * show; the test reads the window before and after the action, undoes it, redoes it, and compares
 * the readings each time. `fullReading` supplies those readings and also serves the window tests,
 * while `session::Session` copies cover the state behind the widgets.
 */
#include <QAction>
#include <QMenu>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "app/GlueAll.h"
#include "app/session/KeyboardSnapshot.h"
#include "session/SessionFile.h"
#include "session/SessionState.h"
#include "tests/app/session/SessionFixture.h"

// Defined outside the unnamed namespace because the fixture header declares it for other test
// files. Tooltips are added to the widget values since a preset's button text, such as PRE, does
// not tell what keyboard it holds.
std::map<QString, QString> fullReading() {
    std::map<QString, QString> reading = readWindow();
    for (int row = 1; row <= 4; ++row) {
        for (int tag = 0; tag < 10; ++tag) {
            reading[keyName(row, tag) + QStringLiteral(".toolTip")] =
                button(keyName(row, tag))->toolTip();
        }
    }
    for (int i = 0; i < glue::kPresetCount; ++i) {
        const QString name = QStringLiteral("preset%1").arg(i, 2, 10, QLatin1Char('0'));
        reading[name + QStringLiteral(".toolTip")] = button(name)->toolTip();
    }
    return reading;
}

namespace {

using Step = std::function<void(SessionTest&)>;

// `prepare` may be null. `act` must make exactly one undo step, because the test undoes once and
// expects the reading from before it; steps left by `prepare` lie below it on the stack.
struct UndoCase {
    const char* name;
    Step prepare;
    Step act;
    const char* undone;  // what the Edit menu names
};

void typeExponent(const char* field, const char* value) {
    typeInto(spinBox(QLatin1String(field)), QLatin1String(value));
}

void presetAction(SessionTest& test, int tag, int action);

// The steps in the table are free lambdas that cannot reach the fixture's protected members, so
// this class opens the few they need.
class UndoEveryAction : public SessionTest, public ::testing::WithParamInterface<UndoCase> {
  public:
    SessionController& controller() { return *sessions; }
    void setName(const char* name) { nameAnswer = QString::fromUtf8(name); }
    void setOpenAnswer(const QString& file) { openAnswer = file; }
    QString file(const char* name) const { return path(QLatin1String(name)); }
};

void presetAction(SessionTest& test, int tag, int action) {
    // The cast holds because the steps run from this fixture's own test, not on a plain
    // `SessionTest`. `action` is a position in the preset menu: 0 store, 1 rename, 2 clear.
    auto& self = static_cast<UndoEveryAction&>(test);
    const std::unique_ptr<QMenu> menu(self.controller().presets().contextMenu(tag));
    menu->actions().at(action)->trigger();
}

QAction* undoAction(SessionController& sessions) {
    return sessions.editMenu()->actions().at(0);
}

QAction* redoAction(SessionController& sessions) {
    return sessions.editMenu()->actions().at(1);
}

std::vector<std::string> lines(const char* line) {
    return {line};
}

const UndoCase kCases[] = {
    {"Exponent", nullptr, [](SessionTest&) { typeExponent("row2Step3", "2"); },
     "row 2 exponent of 3"},
    {"FirstPartial", nullptr, [](SessionTest&) { typeExponent("row3StepPartial", "7"); },
     "row 3 first partial"},
    {"BaseFrequency", nullptr,
     [](SessionTest&) { typeInto(lineEdit(QStringLiteral("baseFreqTextField")), "110"); },
     "base frequency"},
    {"BaseFrequencyFromLastNote", [](SessionTest&) { glue::lastNote = 330.0; },
     [](SessionTest&) { click(button(QStringLiteral("replaceBaseFreq"))); },
     "base frequency from the last note"},
    {"Cascade", [](SessionTest&) { typeExponent("row2Step3", "1"); },
     [](SessionTest&) { Instrument::ui().cascadeCheckBox->click(); }, "cascade"},
    {"Push", nullptr, [](SessionTest&) { click(button(QStringLiteral("pushBaseOntoStack"))); },
     "push onto the stack"},
    {"Pop",
     [](SessionTest&) {
         // An empty stack has nothing to pop and would make no step, so one entry is pushed first;
         // 55 then sets the base apart from it.
         click(button(QStringLiteral("pushBaseOntoStack")));
         typeInto(lineEdit(QStringLiteral("baseFreqTextField")), "55");
     },
     [](SessionTest&) { click(button(QStringLiteral("popTopOfStack"))); }, "pop off the stack"},
    {"PresetStore", nullptr, [](SessionTest&) { click(button(QStringLiteral("preset03"))); },
     "store preset 4"},
    {"PresetRecall",
     [](SessionTest&) {
         // The first click stores into the empty preset. Changing an exponent afterwards makes the
         // recall visible; without it the action would change nothing and the test would stop.
         click(button(QStringLiteral("preset03")));
         typeExponent("row1Step5", "1");
     },
     [](SessionTest&) { click(button(QStringLiteral("preset03"))); }, "recall preset 4"},
    {"PresetOverwrite",
     [](SessionTest&) {
         click(button(QStringLiteral("preset03")));
         typeExponent("row1Step5", "1");
     },
     [](SessionTest& t) { presetAction(t, 3, 0); }, "overwrite preset 4"},
    {"PresetRename",
     [](SessionTest& t) {
         click(button(QStringLiteral("preset03")));
         static_cast<UndoEveryAction&>(t).setName("Evening");
     },
     [](SessionTest& t) { presetAction(t, 3, 1); }, "rename preset 4"},
    {"PresetClear",
     [](SessionTest& t) {
         // Named as well as stored, so undoing the clear has to bring back the name together with
         // the keyboard.
         click(button(QStringLiteral("preset03")));
         static_cast<UndoEveryAction&>(t).setName("Evening");
         presetAction(t, 3, 1);
     },
     [](SessionTest& t) { presetAction(t, 3, 2); }, "clear preset 4"},
    {"Reset",
     [](SessionTest&) {
         typeExponent("row2Step3", "1");
         click(button(QStringLiteral("pushBaseOntoStack")));
         Instrument::ui().cascadeCheckBox->click();
     },
     [](SessionTest&) { click(button(QStringLiteral("reset"))); }, "reset"},
    {"NewSession",
     [](SessionTest&) {
         typeExponent("row2Step3", "1");
         click(button(QStringLiteral("preset05")));
     },
     [](SessionTest& t) {
         static_cast<UndoEveryAction&>(t).controller().fileMenu()->actions().at(0)->trigger();
     },
     "new session"},
    {"OpenSession",
     [](SessionTest& t) {
         auto& self = static_cast<UndoEveryAction&>(t);
         // Differs from the defaults in the keyboard, stack and presets, so opening it changes
         // them together and one undo must put them all back.
         session::Session other;
         other.keyboard.rows[1].x3 = 2;
         other.keyboard.rows[2].firstPartial = 100;
         other.keyboard.cascade = true;
         other.keyboard.stack = {11.0, 33.0};
         other.presets[6] = session::Preset{other.keyboard, QStringLiteral("Other")};
         QString error;
         ASSERT_TRUE(session::saveSession(other, self.file("other.justkeys"), error))
             << error.toStdString();
         self.setOpenAnswer(self.file("other.justkeys"));
         click(button(QStringLiteral("preset01")));
     },
     [](SessionTest& t) {
         static_cast<UndoEveryAction&>(t).controller().fileMenu()->actions().at(1)->trigger();
     },
     "open other.justkeys"},
};

TEST_P(UndoEveryAction, UndoPutsBackWidgetsModelAndPresetsAndRedoMakesItAgain) {
    const UndoCase& c = GetParam();
    if (c.prepare) {
        c.prepare(*this);
    }
    const std::map<QString, QString> before = fullReading();
    const session::Session beforeSession = sessions->current();
    const double lastNote = glue::lastNote;
    log.clear();

    c.act(*this);
    const std::map<QString, QString> after = fullReading();
    const session::Session afterSession = sessions->current();
    // Without this, an action that did nothing would pass the comparisons of readings below.
    ASSERT_NE(after, before) << "the action changed nothing";
    const QString undone = QString::fromUtf8(c.undone);
    EXPECT_EQ(undoAction(*sessions)->text(), QStringLiteral("Undo ") + undone);
    EXPECT_TRUE(undoAction(*sessions)->isEnabled());

    log.clear();
    undoAction(*sessions)->trigger();
    EXPECT_EQ(fullReading(), before);
    ASSERT_TRUE(glue::db);
    // The model is compared apart from the widgets, as fields could show the old values while
    // `glue::db` still held the new ones.
    EXPECT_TRUE(sameKeyboard(session::keyboardOf(*glue::db), beforeSession.keyboard));
    EXPECT_TRUE(sameSnapshot(snapshotOf(sessions->current()), snapshotOf(beforeSession)));
    // One line in the log: setting the widgets back must not be logged as if the user had changed
    // them.
    EXPECT_EQ(log.lines(), lines(qPrintable(QStringLiteral("Undo ") + undone)));
    EXPECT_EQ(redoAction(*sessions)->text(), QStringLiteral("Redo ") + undone);
    EXPECT_EQ(glue::lastNote, lastNote);

    log.clear();
    redoAction(*sessions)->trigger();
    EXPECT_EQ(fullReading(), after);
    EXPECT_TRUE(sameSnapshot(snapshotOf(sessions->current()), snapshotOf(afterSession)));
    EXPECT_EQ(log.lines(), lines(qPrintable(QStringLiteral("Redo ") + undone)));
}

INSTANTIATE_TEST_SUITE_P(Actions, UndoEveryAction, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UndoCase>& param) {
                             // Google Test takes only letters, digits and underscores in this
                             // name, and no name twice.
                             return std::string(param.param.name);
                         });

using UndoTest = SessionTest;

TEST_F(UndoTest, NothingToUndoAtFirstAndAnUnchangedValueIsNoStep) {
    EXPECT_EQ(undoAction(*sessions)->text(), QStringLiteral("Undo"));
    EXPECT_FALSE(undoAction(*sessions)->isEnabled());
    EXPECT_FALSE(redoAction(*sessions)->isEnabled());
    click(button(QStringLiteral("popTopOfStack")));  // refused: the stack is empty
    // 22 is the base frequency already set, so entering it again makes no step.
    typeInto(lineEdit(QStringLiteral("baseFreqTextField")), "22");
    EXPECT_EQ(sessions->undoStack().count(), 0);
}

TEST_F(UndoTest, ShortcutsUndoAndRedoFromThePlayingArea) {
    typeExponent("row4Step7", "-3");
    // Focus moves out of the spin box, whose editor has its own Ctrl+Z, so the keys reach the
    // window's shortcuts.
    Instrument::ui().keyboardGroup->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&Instrument::window(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(spinBox(QStringLiteral("row4Step7"))->value(), 0);
    EXPECT_EQ(text(QStringLiteral("row4PowersTextField")), QStringLiteral("2^0 3^0 5^0 7^0"));
    QTest::keyClick(&Instrument::window(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(spinBox(QStringLiteral("row4Step7"))->value(), -3);
    EXPECT_EQ(text(QStringLiteral("row4PowersTextField")), QStringLiteral("2^0 3^0 5^0 7^-3"));
}

TEST_F(UndoTest, UndoLeavesTheLastNoteFieldAsItWas) {
    // Set in the model and shown in the field by hand, so the undo below has a note it could
    // wrongly change; 330.000000 must still be there afterwards.
    glue::lastNote = 330.0;
    Instrument::glue().updateLastNoteTextField(1);
    typeExponent("row1Step2", "1");
    undoAction(*sessions)->trigger();
    EXPECT_EQ(text(QStringLiteral("lastNoteTextField")), QStringLiteral("330.000000"));
}

}  // namespace
