/*
 * Puts a status area into a main window's status bar and checks what the user would see there. The
 * fixture builds the area on one StatusMessages object, so a test raises or mends messages on that
 * object and reads the outcome from the area's label and button. The size test compares hints
 * before and after very long texts, and the last test follows log lines into a separate panel.
 */
#include "app/status/StatusArea.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolButton>

#include "app/status/ElidedLabel.h"
#include "app/status/MessagesPanel.h"
#include "app/status/SoundIndicator.h"
#include "app/status/StatusMessages.h"
#include "platform/Log.h"
#include "tests/app/OffscreenApp.h"

namespace {

class StatusAreaTest : public ::testing::Test {
  protected:
    // The status bar becomes the area's parent, and the stretch of 1 lets the area take the spare
    // width.
    StatusAreaTest() { window.statusBar()->addWidget(area, 1); }

    QApplication& app = offscreenApp();  // before the widgets
    // Declared before the window so that it is destroyed after it, and after the area in it that
    // was built on these messages.
    StatusMessages messages;
    QMainWindow window;
    StatusArea* area = new StatusArea(messages, &window);
};

TEST_F(StatusAreaTest, NoMessageHoweverLongWidensTheWindow) {
    messages.raise(MessageKind::SoundOff);
    // The sizes to keep are taken with a short message on show.
    const QSize areaHint = area->sizeHint();
    const QSize areaMinimum = area->minimumSizeHint();
    const QSize windowMinimum = window.minimumSizeHint();
    const QSize windowHint = window.sizeHint();
    // The line a key at a base of -1.79e308 once logged, and longer.
    const QString texts[] = {QString(20000, u'x'), QString(300, u'7') + QStringLiteral(" Hz"),
                             QStringLiteral("line one\nline two\n") + QString(5000, u'w')};
    for (const QString& text : texts) {
        messages.raise(MessageKind::OutputUnavailable, {text});
        EXPECT_EQ(area->sizeHint(), areaHint);
        EXPECT_EQ(area->minimumSizeHint(), areaMinimum);
        EXPECT_EQ(window.minimumSizeHint(), windowMinimum);
        EXPECT_EQ(window.sizeHint(), windowHint);
    }
    // Elision depends on the label's real width, which is settled only when the window has been
    // shown and its events have run.
    window.resize(800, 200);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.width(), 800);
    ElidedLabel* const label = area->messageLabel();
    EXPECT_TRUE(label->shownText().endsWith(QStringLiteral("\u2026")));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->shownText()), label->width());
    // The tool tip keeps the whole text, line breaks included, though the label shows a cut one.
    EXPECT_EQ(label->toolTip(), QStringLiteral("No sound output: ") + texts[2]);
    window.hide();
}

TEST_F(StatusAreaTest, ShowsTheMessageAndDismissesIt) {
    EXPECT_EQ(area->messageLabel()->text(), QString());
    EXPECT_FALSE(area->dismissButton()->isEnabled());
    messages.raise(MessageKind::SoundOff);
    messages.raise(MessageKind::OutputUnavailable, {"no JACK server is running"});
    EXPECT_EQ(area->messageLabel()->text(),
              QStringLiteral("No sound output: no JACK server is running"));
    area->dismissButton()->click();
    // Dismissing the error uncovers the hint raised before it, which was kept meanwhile.
    EXPECT_EQ(area->messageLabel()->text(), QStringLiteral("Sound is off: press Start (F5)"));
    messages.happened(StatusEvent::OutputStarted);
    EXPECT_EQ(area->messageLabel()->text(), QString());
    EXPECT_FALSE(area->dismissButton()->isEnabled());
}

TEST_F(StatusAreaTest, SoundIndicatorSaysWhetherTheOutputRuns) {
    SoundIndicator* const indicator = area->soundIndicator();
    const QSize hint = indicator->sizeHint();
    EXPECT_EQ(indicator->text(), QStringLiteral("\u25cb Sound off"));
    indicator->setRunning(true);
    EXPECT_EQ(indicator->text(), QStringLiteral("\u25cf Sound on"));
    // An equal size hint in both states keeps the area's layout still when the sound starts or
    // stops.
    EXPECT_EQ(indicator->sizeHint(), hint);
    indicator->setRunning(false);
    EXPECT_EQ(indicator->text(), QStringLiteral("\u25cb Sound off"));
    EXPECT_EQ(indicator->sizeHint(), hint);
}

TEST_F(StatusAreaTest, MessagesPanelListsTheLogsLinesWhole) {
    MessagesPanel panel;
    bool wanted = false;
    QObject::connect(area, &StatusArea::messagesPanelWanted, [&wanted] { wanted = true; });
    area->messagesButton()->click();
    EXPECT_TRUE(wanted);
    const std::string longLine =
        "In GlueAll startAll, gen startGen returned NO. " + std::string(400, 'z');
    platform::logLine("In GlueAll startAll, gen startGen returned YES.");
    platform::logLine(longLine);
    QApplication::processEvents();
    const QStringList lines = panel.lines()->toPlainText().split(u'\n');
    // The plain text breaks at real line ends and not where the view wraps, so a long line still
    // counts as one.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("In GlueAll startAll, gen startGen returned YES."));
    EXPECT_EQ(lines[1], QString::fromStdString(longLine));
}

}  // namespace
