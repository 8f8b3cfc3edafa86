/*
 * Keeps one QApplication, window and set of controllers for the whole test process, and brings
 * them back to the defaults before each InstrumentTest instead of building new ones. A global
 * environment creates the shared session before the first test and destroys it after the last; the
 * accessors, find helpers and readings work only in between. readWindow collects the shown texts
 * by objectName, and defaultReading builds the same map from constants, so the two can be compared
 * whole.
 */
#include "tests/app/InstrumentFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QTest>

#include <cstdlib>
#include <memory>

namespace {

// QApplication keeps references to argc and argv, so both live here beside it and outlast it.
struct Session {
    int argc = 1;
    char name[16] = "justkeys_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    std::unique_ptr<InstrumentWindow> window;
    std::unique_ptr<InstrumentControllers> controllers;
    std::vector<std::string> startUpLines;
    std::map<QString, QString> startUpReading;
};

Session* session = nullptr;

class InstrumentEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Qt reads the platform as QApplication is constructed, so it has to be set first. The 1
        // overrides a value from outside, while the 0 below keeps one.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("JUSTKEYS_AUDIO", "null", 0);  // a test may name another output
        session = new Session;
        session->app = std::make_unique<QApplication>(session->argc, session->argv);
        session->window = std::make_unique<InstrumentWindow>();
        session->controllers = std::make_unique<InstrumentControllers>(*session->window);
        {
            // The inner scope ends the capture after startUp, so startUpLines holds nothing logged
            // by showing the window.
            LogCapture capture;
            session->controllers->startUp();
            session->startUpLines = capture.lines();
        }
        session->window->show();
        session->window->activateWindow();
        // Qt gives keyboard focus only within an active window, and typeInto relies on setFocus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(session->window.get()));
        session->startUpReading = readWindow();
    }
    void TearDown() override {
        // Output stops while everything still exists, then destruction reverses construction: the
        // controllers were built on the window, and widgets must go before their QApplication.
        session->controllers->glue().stopOutputBeforeExit();
        session->controllers.reset();
        session->window.reset();
        session->app.reset();
        delete session;
        session = nullptr;
    }
};

// The variable exists to make this call run during static initialisation, ahead of the tests;
// GoogleTest owns and deletes the environment.
[[maybe_unused]] const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new InstrumentEnvironment);

const char* const kTextFields[] = {
    "lastNoteTextField",   "baseFreqTextField",   "topOfStackTextField", "stackDepthTextField",
    "row1RatioTextField",  "row2RatioTextField",  "row3RatioTextField",  "row4RatioTextField",
    "row1PowersTextField", "row2PowersTextField", "row3PowersTextField", "row4PowersTextField",
    "row1CummTextField",   "row2CummTextField",   "row3CummTextField",   "row4CummTextField"};

}  // namespace

QString keyName(int row, int tag) {
    // Names count from 1 and tags from 0: in row 2, tag 0 gives row2Key1, tag 8 row2Key9 and tag 9
    // row2KeyA.
    return tag < 9 ? QStringLiteral("row%1Key%2").arg(row).arg(tag + 1)
                   : QStringLiteral("row%1KeyA").arg(row);
}

InstrumentWindow& Instrument::window() {
    return *session->window;
}
InstrumentControllers& Instrument::controllers() {
    return *session->controllers;
}
const std::vector<std::string>& Instrument::startUpLines() {
    return session->startUpLines;
}
const std::map<QString, QString>& Instrument::startUpReading() {
    return session->startUpReading;
}

std::map<QString, QString> readWindow() {
    std::map<QString, QString> reading;
    for (const char* name : kTextFields) {
        reading[QString::fromLatin1(name)] = text(QString::fromLatin1(name));
    }
    for (int row = 1; row <= 4; ++row) {
        for (int tag = 0; tag < 10; ++tag) {
            reading[keyName(row, tag)] = button(keyName(row, tag))->text();
        }
        for (int prime : {2, 3, 5, 7}) {
            const QString name = QStringLiteral("row%1Step%2").arg(row).arg(prime);
            reading[name] = QString::number(spinBox(name)->value());
        }
        const QString partial = QStringLiteral("row%1StepPartial").arg(row);
        reading[partial] = QString::number(spinBox(partial)->value());
    }
    for (int i = 0; i < glue::kPresetCount; ++i) {
        const QString name = QStringLiteral("preset%1").arg(i, 2, 10, QLatin1Char('0'));
        reading[name] = button(name)->text();
    }
    reading[QStringLiteral("cascadeCheckBox")] = Instrument::ui().cascadeCheckBox->isChecked()
                                                     ? QStringLiteral("on")
                                                     : QStringLiteral("off");
    return reading;
}

// Has to hold exactly the keys readWindow writes, since maps with different keys never compare
// equal: an entry added to one belongs in the other too.
std::map<QString, QString> defaultReading() {
    std::map<QString, QString> reading;
    reading[QStringLiteral("lastNoteTextField")] = QString();
    reading[QStringLiteral("baseFreqTextField")] = QStringLiteral("22");
    reading[QStringLiteral("topOfStackTextField")] = QStringLiteral("stack empty");
    reading[QStringLiteral("stackDepthTextField")] = QStringLiteral("0");
    reading[QStringLiteral("cascadeCheckBox")] = QStringLiteral("off");
    for (int row = 1; row <= 4; ++row) {
        reading[QStringLiteral("row%1RatioTextField").arg(row)] = QStringLiteral("1 / 1");
        reading[QStringLiteral("row%1PowersTextField").arg(row)] =
            QStringLiteral("2^0 3^0 5^0 7^0");
        reading[QStringLiteral("row%1CummTextField").arg(row)] = QStringLiteral("1.000000");
        // Numbering runs on through the rows: row 1 starts at 1, row 2 at 11, and row 4 covers 31
        // to 40. The row's StepPartial field defaults to the same first number.
        const int first = 10 * row - 9;
        for (int tag = 0; tag < 10; ++tag) {
            reading[keyName(row, tag)] = QString::number(first + tag);
        }
        for (int prime : {2, 3, 5, 7}) {
            reading[QStringLiteral("row%1Step%2").arg(row).arg(prime)] = QStringLiteral("0");
        }
        reading[QStringLiteral("row%1StepPartial").arg(row)] = QString::number(first);
    }
    for (int i = 0; i < glue::kPresetCount; ++i) {
        reading[QStringLiteral("preset%1").arg(i, 2, 10, QLatin1Char('0'))] =
            QString::number(i + 1);
    }
    return reading;
}

QAbstractButton* button(const QString& objectName) {
    // findChild searches all descendants and matches the type as well as the name. A miss fails
    // the test without ending it and returns null, so callers that use the result need an existing
    // name.
    auto* found = Instrument::window().findChild<QAbstractButton*>(objectName);
    EXPECT_NE(found, nullptr) << objectName.toStdString();
    return found;
}

QSpinBox* spinBox(const QString& objectName) {
    auto* found = Instrument::window().findChild<QSpinBox*>(objectName);
    EXPECT_NE(found, nullptr) << objectName.toStdString();
    return found;
}

QLineEdit* lineEdit(const QString& objectName) {
    auto* found = Instrument::window().findChild<QLineEdit*>(objectName);
    EXPECT_NE(found, nullptr) << objectName.toStdString();
    return found;
}

QString text(const QString& objectName) {
    return lineEdit(objectName)->text();
}

QString shownLastNote() {
    // qWaitFor runs the event loop while it waits, which lets the pending update happen. After a
    // timeout the failure is recorded and the text shown by then is returned.
    EXPECT_TRUE(QTest::qWaitFor([] { return !Instrument::glue().lastNoteWaiting(); }))
        << "the last note is still not shown";
    return text(QStringLiteral("lastNoteTextField"));
}

void click(QAbstractButton* target) {
    QTest::mouseClick(target, Qt::LeftButton);
}

void typeInto(QAbstractSpinBox* field, const QString& typed) {
    field->setFocus();
    // With everything selected, the first typed character replaces the old text; an empty `typed`
    // would leave that text and just commit it.
    field->selectAll();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
}

void typeInto(QLineEdit* field, const QString& typed) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, typed);
    QTest::keyClick(field, Qt::Key_Return);
}

void InstrumentTest::SetUp() {
    GlueAll& glue = Instrument::glue();
    Ui::InstrumentWindow& ui = Instrument::ui();
    glue.stopOutputBeforeExit();
    glue.reset(nullptr);
    glue::volume = 20.0;
    {
        // The volume is set in both glue::volume and the slider, and the blocker keeps setValue
        // from signalling the slider's listeners.
        const QSignalBlocker blocker(ui.volumeControl);
        ui.volumeControl->setValue(20);
    }
    for (int i = 0; i < glue::kPresetCount; ++i) {
        glue::preset[static_cast<std::size_t>(i)].reset();
        button(QStringLiteral("preset%1").arg(i, 2, 10, QLatin1Char('0')))
            ->setText(QString::number(i + 1));
    }
    // Events left pending by the reset run now, and clearing the log afterwards drops their lines
    // too, so a test starts with an empty log.
    QApplication::processEvents();
    log.clear();
}

void InstrumentTest::TearDown() {
    Instrument::glue().stopOutputBeforeExit();
}
