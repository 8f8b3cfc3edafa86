/*
 * Raises the refusal dialog for real and reads what its message box holds. A timer set before the
 * call runs inside the dialog's event loop, records the box's text and format, and accepts it so
 * the call can return.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/session/SessionDialogs.h"
#include "tests/app/InstrumentFixture.h"

namespace {

// The refusal as the desktop shows it, read from the message box and then closed.
QString shownRefusal(const QString& message) {
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            format = box->textFormat();
            box->accept();
        }
    });
    reader.start(10);
    desktopDialogs(Instrument::window()).refusal(message);
    EXPECT_EQ(format, Qt::PlainText);
    return shown;
}

TEST_F(InstrumentTest, ARefusalShowsTheWholeMessageWithItsControlsEscaped) {
    // The tag stays as it is, while ESC turns into the four characters \x1B and NUL into \x00.
    EXPECT_EQ(shownRefusal(QStringLiteral("Cannot open \"<b>x\x1b[2J.justkeys\": presets[0].name") +
                           QChar(u'\0') + QStringLiteral(" at night: unknown field")),
              QStringLiteral("Cannot open \"<b>x\\x1B[2J.justkeys\": presets[0].name\\x00 at "
                             "night: unknown field"));
}

}  // namespace
