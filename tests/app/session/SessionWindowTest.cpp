/*
 * Drives the session controller through the window: menus, title, the question on closing, bad
 * files, preset menus, autosave, start-up, export and the sound settings. The tests type into
 * widgets, click buttons and trigger menu actions by position, with the fixture's answer fields
 * standing in for the dialogs. They then look at the widgets, the state in `glue`, the files
 * written, the log and the recorded questions and refusals. A restart is imitated by dropping the
 * controller, making another and calling `startUp`.
 */
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <string>
#include <vector>

#include "app/GlueAll.h"
#include "app/SoundPanel.h"
#include "session/SessionFile.h"
#include "session/SessionJson.h"
#include "tests/app/session/SessionFixture.h"

namespace {

const QString kAppTitle = QStringLiteral("justkeys — just intonation keyboard");

// Each action becomes its text, a tab and its shortcut, so one without a shortcut ends in the bare
// tab, as `Open &Recent\t` does. The ampersands of the mnemonics are kept.
QStringList menuTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        texts << (action->isSeparator()
                      ? QStringLiteral("---")
                      : action->text() + QLatin1Char('\t') + action->shortcut().toString());
    }
    return texts;
}

// A file that cannot be opened reads as empty, so a caller that compares two readings must first
// make sure one of them is not empty.
QByteArray contents(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Makes the folder first, since the autosave's folder need not exist yet in a new directory. The
// ASSERT macros need a void function, and a failed one returns from here without stopping the
// calling test.
void write(const QString& file, const QByteArray& text) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
}

// The event is sent straight to the window instead of calling `close()`, so the window is not
// hidden and can be asked again. The answer is read from the event, which starts out accepted: a
// refusal has to be set by a handler.
bool closeAccepted() {
    QCloseEvent event;
    QApplication::sendEvent(&Instrument::window(), &event);
    return event.isAccepted();
}

using SessionWindowTest = SessionTest;

TEST_F(SessionWindowTest, FileAndEditMenusComeFirstWithTheirShortcuts) {
    const QList<QAction*> bar = Instrument::window().menuBar()->actions();
    ASSERT_GE(bar.size(), 2);
    EXPECT_EQ(bar[0]->menu(), sessions->fileMenu());
    EXPECT_EQ(bar[1]->menu(), sessions->editMenu());
    // Separators count as actions, so the positions here are the ones other tests trigger: 0 New,
    // 1 Open, 4 Save, 7 Export Tuning. A new entry above them shifts them.
    EXPECT_EQ(
        menuTexts(*sessions->fileMenu()),
        QStringList({QStringLiteral("&New\tCtrl+N"), QStringLiteral("&Open…\tCtrl+O"),
                     QStringLiteral("Open &Recent\t"), QStringLiteral("---"),
                     QStringLiteral("&Save\tCtrl+S"), QStringLiteral("Save &As…\tCtrl+Shift+S"),
                     QStringLiteral("---"), QStringLiteral("&Export Tuning…\tCtrl+E")}));
    EXPECT_EQ(menuTexts(*sessions->editMenu()),
              QStringList({QStringLiteral("Undo\tCtrl+Z"), QStringLiteral("Redo\tCtrl+Shift+Z")}));
}

TEST_F(SessionWindowTest, RecentMenuListsSavedAndOpenedFilesNewestFirst) {
    EXPECT_EQ(menuTexts(*sessions->recentMenu()),
              QStringList({QStringLiteral("No recent sessions\t")}));
    ASSERT_TRUE(sessions->saveTo(path(QStringLiteral("a.justkeys"))));
    ASSERT_TRUE(sessions->saveTo(path(QStringLiteral("b.justkeys"))));
    // After the two saves the list is b, a. Opening a moves it to the front instead of adding it
    // again, which gives a, b.
    ASSERT_TRUE(sessions->open(path(QStringLiteral("a.justkeys"))));
    emit sessions->recentMenu()->aboutToShow();
    EXPECT_EQ(menuTexts(*sessions->recentMenu()),
              QStringList({QStringLiteral("&1 a.justkeys\t"), QStringLiteral("&2 b.justkeys\t")}));
}

TEST_F(SessionWindowTest, TitleNamesTheFileAndMarksUnsavedChanges) {
    // `windowTitle()` returns the `[*]` placeholder as it was set; Qt shows or hides the mark from
    // `isWindowModified()`, so the two are checked apart.
    EXPECT_EQ(Instrument::window().windowTitle(), kAppTitle + QStringLiteral(" — Untitled[*]"));
    EXPECT_FALSE(Instrument::window().isWindowModified());
    typeInto(spinBox(QStringLiteral("row1Step3")), QStringLiteral("1"));
    EXPECT_TRUE(Instrument::window().isWindowModified());
    saveAnswer = path(QStringLiteral("evening.justkeys"));
    sessions->fileMenu()->actions().at(4)->trigger();  // Save: no file yet, so Save As
    EXPECT_EQ(Instrument::window().windowTitle(),
              kAppTitle + QStringLiteral(" — evening.justkeys[*]"));
    EXPECT_FALSE(Instrument::window().isWindowModified());
    click(button(QStringLiteral("volumeIncrease")));  // the volume is part of the session
    EXPECT_TRUE(Instrument::window().isWindowModified());
    // Turning the volume back down clears the mark, so it follows a comparison with the saved
    // state and not a flag that stays up after a change.
    click(button(QStringLiteral("volumeDecrease")));
    EXPECT_FALSE(Instrument::window().isWindowModified());
    sessions->undoStack().undo();
    EXPECT_TRUE(Instrument::window().isWindowModified());
}

TEST_F(SessionWindowTest, CloseAsksOnlyWithUnsavedChangesAndFollowsTheAnswer) {
    EXPECT_TRUE(closeAccepted());
    EXPECT_TRUE(questions.isEmpty());

    typeInto(spinBox(QStringLiteral("row2Step5")), QStringLiteral("1"));
    // One unsaved change serves all four cases, so their order matters: the first three leave it
    // unsaved and the name Untitled, and the last one writes the file, which ends the questions.
    const struct {
        SessionDialogs::Unsaved answer;
        const char* savePath;  // what the save dialog answers
        bool accepted;
        bool saved;
    } cases[] = {
        {SessionDialogs::Unsaved::Cancel, "", false, false},
        {SessionDialogs::Unsaved::Save, "", false, false},  // the save dialog cancelled
        {SessionDialogs::Unsaved::Discard, "", true, false},
        {SessionDialogs::Unsaved::Save, "kept.justkeys", true, true},
    };
    for (const auto& c : cases) {
        questions.clear();
        unsavedAnswer = c.answer;
        // An empty name is passed on as an empty string, the sign of a cancelled dialog; `path()`
        // would turn it into the directory itself.
        saveAnswer = *c.savePath != '\0' ? path(QLatin1String(c.savePath)) : QString();
        EXPECT_EQ(closeAccepted(), c.accepted) << c.savePath;
        EXPECT_EQ(questions, QStringList({QStringLiteral("Untitled")}));
        EXPECT_EQ(QFileInfo::exists(path(QStringLiteral("kept.justkeys"))), c.saved);
    }
    EXPECT_FALSE(Instrument::window().isWindowModified());
    EXPECT_TRUE(closeAccepted());  // saved: no more question
}

TEST_F(SessionWindowTest, ABadFileChangesNothingAndSaysWhy) {
    // Leaves one step on the undo stack and one change in the autosave, so that the loop can tell
    // whether a refused file disturbed either.
    typeInto(spinBox(QStringLiteral("row2Step3")), QStringLiteral("1"));
    sessions->flushAutosave();
    const QString autosave = session::autosavePath();
    const QByteArray autosaved = contents(autosave);
    ASSERT_FALSE(autosaved.isEmpty());
    const std::map<QString, QString> before = fullReading();
    const QString title = Instrument::window().windowTitle();

    QString error;
    session::Session tooDeep;
    // One entry more than the 128 the reader allows. `sessionToJson` writes it all the same, so
    // the refusal has to come from reading.
    tooDeep.keyboard.stack.assign(129, 1.0);
    write(path(QStringLiteral("deep.justkeys")), session::sessionToJson(tooDeep));
    write(path(QStringLiteral("text.justkeys")), "not a session");
    const struct {
        const char* file;
        const char* fault;
    } cases[] = {
        {"text.justkeys", ": not JSON"},
        {"deep.justkeys", ": keyboard.stack: 129 entries, at most 128"},
        {"none.justkeys", ": the file cannot be read"},
    };
    for (const auto& c : cases) {
        refusals.clear();
        log.clear();
        openAnswer = path(QLatin1String(c.file));
        sessions->fileMenu()->actions().at(1)->trigger();
        ASSERT_EQ(refusals.size(), 1) << c.file;
        EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("Cannot open \"%1\"").arg(openAnswer)))
            << refusals[0].toStdString();
        EXPECT_TRUE(refusals[0].contains(QLatin1String(c.fault))) << refusals[0].toStdString();
        EXPECT_EQ(log.lines(), std::vector<std::string>({refusals[0].toStdString()}));
        EXPECT_EQ(fullReading(), before);
        EXPECT_EQ(Instrument::window().windowTitle(), title);
        EXPECT_EQ(sessions->undoStack().count(), 1);
        // Flushing again makes a write caused by the failed open show up at once, without waiting
        // for the timer.
        sessions->flushAutosave();
        EXPECT_EQ(contents(autosave), autosaved);
    }
}

TEST_F(SessionWindowTest, PresetContextMenuStoresRenamesAndClears) {
    // The index counts from 0 while the tooltip and the bare label count from 1, so button 5 is
    // preset 6.
    QPushButton* const preset = sessions->presets().button(5);
    EXPECT_EQ(preset->contextMenuPolicy(), Qt::CustomContextMenu);
    const QString emptyTip = preset->toolTip();
    {
        // `contextMenu` returns a menu the caller owns. Its actions are 0 store, 1 rename and 2
        // clear, and on an empty preset the last two are disabled.
        const std::unique_ptr<QMenu> menu(sessions->presets().contextMenu(5));
        EXPECT_EQ(menuTexts(*menu),
                  QStringList({QStringLiteral("Store the current keyboard here\t"),
                               QStringLiteral("Rename…\t"), QStringLiteral("Clear\t")}));
        EXPECT_TRUE(menu->actions()[0]->isEnabled());
        EXPECT_FALSE(menu->actions()[1]->isEnabled());
        EXPECT_FALSE(menu->actions()[2]->isEnabled());
        // Typed after the menu is made, so the store must take the keyboard as it is when the
        // action is triggered: 3^1 times 2^-1 is the 3 / 2 of row 2 in the tooltip.
        typeInto(spinBox(QStringLiteral("row2Step3")), QStringLiteral("1"));
        typeInto(spinBox(QStringLiteral("row2Step2")), QStringLiteral("-1"));
        menu->actions()[0]->trigger();
    }
    EXPECT_EQ(preset->text(), QStringLiteral("PRE"));
    EXPECT_EQ(preset->toolTip(),
              QStringLiteral("Preset 6: PRE\n"
                             "Row 1: 1 / 1 (2^0 3^0 5^0 7^0) from partial 1\n"
                             "Row 2: 3 / 2 (2^-1 3^1 5^0 7^0) from partial 11\n"
                             "Row 3: 1 / 1 (2^0 3^0 5^0 7^0) from partial 21\n"
                             "Row 4: 1 / 1 (2^0 3^0 5^0 7^0) from partial 31\n"
                             "Base 22 Hz, cascade off, stack depth 0\n"
                             "Click to recall; right-click to store, rename or clear"));

    // The blanks around the name are trimmed, and the 100 letters tried next are cut to
    // `kLongestPresetName`.
    nameAnswer = QStringLiteral("  Fifths  ");
    std::unique_ptr<QMenu>(sessions->presets().contextMenu(5))->actions()[1]->trigger();
    EXPECT_EQ(preset->text(), QStringLiteral("Fifths"));
    EXPECT_TRUE(preset->toolTip().startsWith(QStringLiteral("Preset 6: Fifths\n")));
    nameAnswer = QString(100, QLatin1Char('n'));
    std::unique_ptr<QMenu>(sessions->presets().contextMenu(5))->actions()[1]->trigger();
    EXPECT_EQ(preset->text().size(), session::kLongestPresetName);
    nameAnswer.reset();  // cancelled
    std::unique_ptr<QMenu>(sessions->presets().contextMenu(5))->actions()[1]->trigger();
    EXPECT_EQ(preset->text().size(), session::kLongestPresetName);

    // Overwriting keeps the name; a click still recalls.
    typeInto(spinBox(QStringLiteral("row2Step2")), QStringLiteral("0"));
    std::unique_ptr<QMenu>(sessions->presets().contextMenu(5))->actions()[0]->trigger();
    EXPECT_EQ(preset->text().size(), session::kLongestPresetName);
    EXPECT_TRUE(preset->toolTip().contains(QStringLiteral("Row 2: 3 / 1 (2^0 3^1 5^0 7^0)")));
    // Row 2 goes to 1 / 1 first, so the 3 / 1 read after the click can come only from the preset.
    typeInto(spinBox(QStringLiteral("row2Step3")), QStringLiteral("0"));
    click(preset);
    EXPECT_EQ(text(QStringLiteral("row2RatioTextField")), QStringLiteral("3 / 1"));

    std::unique_ptr<QMenu>(sessions->presets().contextMenu(5))->actions()[2]->trigger();
    EXPECT_EQ(preset->text(), QStringLiteral("6"));
    EXPECT_EQ(preset->toolTip(), emptyTip);
    EXPECT_FALSE(glue::preset[5]);
    click(preset);  // empty again: the first click stores
    EXPECT_EQ(preset->text(), QStringLiteral("PRE"));
}

TEST_F(SessionWindowTest, AutosaveFollowsEachChangeWithinASecond) {
    const QString autosave = session::autosavePath();
    EXPECT_TRUE(autosave.startsWith(path(QStringLiteral("data/justkeys/"))));
    EXPECT_LE(SessionController::kAutosaveDelayMs, 1000);
    // The exponent is typed before the click on the empty preset, so the stored preset holds it
    // too; the rename follows as a third change.
    typeInto(spinBox(QStringLiteral("row3Step7")), QStringLiteral("2"));
    nameAnswer = QStringLiteral("Sevens");
    click(button(QStringLiteral("preset02")));
    std::unique_ptr<QMenu>(sessions->presets().contextMenu(2))->actions()[1]->trigger();
    EXPECT_TRUE(sessions->autosaveTimer().isActive());
    // Runs the event loop until the file appears, since the timer cannot fire otherwise, and gives
    // up after a second.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(autosave), 1000);
    const session::ReadResult read = session::loadSession(autosave);
    ASSERT_TRUE(read.session) << read.error.toStdString();
    EXPECT_EQ(read.session->keyboard.rows[2].x7, 2);
    ASSERT_TRUE(read.session->presets[2]);
    EXPECT_EQ(read.session->presets[2]->name, QStringLiteral("Sevens"));
    EXPECT_EQ(read.session->presets[2]->keyboard.rows[2].x7, 2);
}

TEST_F(SessionWindowTest, TheAutosaveComesBackAtStartAfterTheDefaults) {
    session::Session left;
    left.keyboard.rows[0].x5 = -1;
    // Chosen so that the partials end at the top of a 32-bit int: 2147483638 + 9 is 2147483647,
    // which `row4KeyA` is expected to show below.
    left.keyboard.rows[3].firstPartial = 2147483638;
    left.keyboard.cascade = true;
    // This sum is 0.30000000000000004 as a double, not 0.3, so a file that rounded its numbers
    // would not give the same session back.
    left.keyboard.baseFreq = 0.1 + 0.2;
    left.keyboard.stack = {440.0, 27.5};
    left.presets[0] = session::Preset{left.keyboard, QStringLiteral("Evening")};
    left.presets[11] = session::Preset{session::Keyboard(), QString()};
    left.volume = 35.0;
    left.sound = session::SoundSettings{};  // the Sound panel's, which the session keeps
    QString error;
    ASSERT_TRUE(session::saveSession(left, session::autosavePath(), error)) << error.toStdString();

    // A start: the defaults first, then the session.
    sessions.reset();
    // With the old controller gone, this reset cannot be recorded as one of its steps or reach the
    // autosave just written.
    Instrument::glue().reset(nullptr);
    makeSession();
    log.clear();
    sessions->startUp();
    EXPECT_EQ(log.lines(), std::vector<std::string>({QStringLiteral("Session restored from \"%1\".")
                                                         .arg(session::autosavePath())
                                                         .toStdString()}));
    EXPECT_TRUE(sameSession(sessions->current(), left));
    EXPECT_EQ(text(QStringLiteral("row1PowersTextField")), QStringLiteral("2^0 3^0 5^-1 7^0"));
    EXPECT_EQ(button(QStringLiteral("row4KeyA"))->text(), QStringLiteral("2147483647"));
    EXPECT_EQ(text(QStringLiteral("stackDepthTextField")), QStringLiteral("2"));
    EXPECT_EQ(button(QStringLiteral("preset00"))->text(), QStringLiteral("Evening"));
    EXPECT_EQ(button(QStringLiteral("preset11"))->text(), QStringLiteral("PRE"));
    EXPECT_EQ(button(QStringLiteral("preset05"))->text(), QStringLiteral("6"));
    EXPECT_EQ(Instrument::ui().volumeControl->value(), 35);
    EXPECT_EQ(glue::volume, 35.0);
    EXPECT_FALSE(Instrument::window().isWindowModified());
    EXPECT_EQ(sessions->undoStack().count(), 0);
}

TEST_F(SessionWindowTest, ABadAutosaveIsRefusedAndTheDefaultsStay) {
    write(session::autosavePath(), "{\"format\": \"justkeys session\", \"version\": \"2.0\"}");
    sessions.reset();
    makeSession();
    log.clear();
    sessions->startUp();
    ASSERT_EQ(log.lines().size(), 1u);
    // `rfind` from position 0 can match nowhere but at the start, so this asks whether the line
    // begins with the text.
    EXPECT_EQ(
        log.lines()[0].rfind("Cannot open \"" + session::autosavePath().toStdString() + "\"", 0),
        0u)
        << log.lines()[0];
    EXPECT_EQ(readWindow(), defaultReading());
    EXPECT_TRUE(refusals.isEmpty());  // no dialog in the way of the start
}

TEST_F(SessionWindowTest, ASessionNamedAtStartWinsOverTheAutosave) {
    session::Session named;
    named.keyboard.rows[1].x2 = 3;
    QString error;
    ASSERT_TRUE(session::saveSession(named, path(QStringLiteral("named.justkeys")), error));
    // The autosave holds a default session, so an exponent of 3 and the file's name in the title
    // can come only from the named file.
    ASSERT_TRUE(session::saveSession(session::Session(), session::autosavePath(), error));
    sessions->startUp(path(QStringLiteral("named.justkeys")));
    EXPECT_EQ(spinBox(QStringLiteral("row2Step2"))->value(), 3);
    EXPECT_EQ(Instrument::window().windowTitle(),
              kAppTitle + QStringLiteral(" — named.justkeys[*]"));
    EXPECT_EQ(sessions->undoStack().count(), 0);
}

TEST_F(SessionWindowTest, ExportTuningWritesTheFourFilesForTheWindowsFirstNote) {
    Instrument::ui().midiFirstNote->setValue(48);
    exportAnswer = path(QStringLiteral("evening"));
    sessions->fileMenu()->actions().at(7)->trigger();
    for (const char* suffix : {".scl", ".kbm", ".tun", ".syx"}) {
        EXPECT_TRUE(QFileInfo::exists(exportAnswer + QLatin1String(suffix))) << suffix;
    }
    EXPECT_TRUE(contents(exportAnswer + QStringLiteral(".kbm")).contains("\n48\n"));
    exportAnswer = path(QStringLiteral("no/such/folder/evening"));
    EXPECT_FALSE(sessions->exportTuning());
    // One refusal for the missing folder, and so none for the export that worked.
    EXPECT_EQ(refusals.size(), 1);
}

}  // namespace

// The Sound panel's settings are the session's: a change marks it unsaved, the file keeps
// them, and opening it gives them back to the panel.
TEST_F(SessionWindowTest, TheSoundSettingsGoWithTheSession) {
    SoundPanel& panel = Instrument::controllers().sound();
    ASSERT_FALSE(sessions->isModified());
    panel.outlets().timbreChooser->setCurrentIndex(2);
    panel.outlets().noteModeChooser->setCurrentIndex(1);
    EXPECT_TRUE(sessions->isModified());
    ASSERT_TRUE(sessions->saveTo(path("sound.justkeys")));
    QFile file(path("sound.justkeys"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\"harmonics16\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"held\"")) << text.toStdString();

    // Puts the panel back to its defaults, so the values read after opening must come from the
    // file.
    panel.setSound(SoundSettings{});
    ASSERT_TRUE(sessions->open(path("sound.justkeys")));
    EXPECT_EQ(panel.sound().timbre, audio::voices::Timbre::Harmonics16);
    EXPECT_EQ(panel.sound().noteMode, audio::voices::NoteMode::Held);
    EXPECT_EQ(panel.outlets().timbreChooser->currentIndex(), 2);
    EXPECT_FALSE(sessions->isModified());
    // The panel belongs to the window, which outlives this test, so it is left at its defaults.
    panel.setSound(SoundSettings{});
}
