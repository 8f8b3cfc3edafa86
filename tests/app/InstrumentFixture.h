#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "tests/support/LogCapture.h"

// Readable failures for readings of the window.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// One window and one controller per test process, started up once as main starts them.
struct Instrument {
    static InstrumentWindow& window();
    static InstrumentControllers& controllers();
    static GlueAll& glue() { return controllers().glue(); }
    static MidiPanel& midi() { return controllers().midi(); }
    static AudioOutputPanel& audioOutput() { return controllers().audioOutput(); }
    static Ui::InstrumentWindow& ui() { return window().outlets(); }
    // Row 1 ... 4 of the keyboard.
    static KeyboardRow& row(int row) { return window().keyboardRow(row); }
    // What start-up logged, and the window right after it.
    static const std::vector<std::string>& startUpLines();
    static const std::map<QString, QString>& startUpReading();
};

// Every text the window shows, by objectName: read-outs, fields, key and preset titles.
std::map<QString, QString> readWindow();
// The reading after start-up or a reset.
std::map<QString, QString> defaultReading();

// The objectName of row `row`'s key with key tag `tag`: row1Key1 ... row1Key9, row1KeyA.
QString keyName(int row, int tag);
QAbstractButton* button(const QString& objectName);
QSpinBox* spinBox(const QString& objectName);
QLineEdit* lineEdit(const QString& objectName);
QString text(const QString& objectName);
// The last-note field's text once it shows the notes played so far, at the window's next frame.
QString shownLastNote();

void click(QAbstractButton* button);
// Replaces the field's text as typed and commits it with Return.
void typeInto(QAbstractSpinBox* field, const QString& typed);
void typeInto(QLineEdit* field, const QString& typed);

// Each test starts from the defaults: output stopped, keyboard reset, volume 20, presets empty.
class InstrumentTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    LogCapture log;
};
