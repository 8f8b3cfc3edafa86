#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLayout>
#include <QStatusBar>
#include <QTest>

#include "app/status/ElidedLabel.h"
#include "app/status/StatusArea.h"
#include "app/status/StatusMessages.h"
#include "platform/Log.h"
#include "tests/app/InstrumentFixture.h"

namespace {

// A 1280 x 720 screen at 100 %, less a title bar and a desktop panel of 24 pixels each.
constexpr QSize kSmallestScreen{1280, 720 - 24 - 24};

QSize smallestWindow() {
    InstrumentWindow& window = Instrument::window();
    window.layout()->activate();
    return window.minimumSizeHint().expandedTo(window.minimumSize());
}

TEST(WindowLayout, SmallestWindowFitsA1280By720Screen) {
    const QSize smallest = smallestWindow();
    std::printf("smallest window: %d x %d\n", smallest.width(), smallest.height());
    EXPECT_LE(smallest.width(), kSmallestScreen.width());
    EXPECT_LE(smallest.height(), kSmallestScreen.height());
}

TEST(WindowLayout, KeysGrowWithTheWindow) {
    InstrumentWindow& window = Instrument::window();
    const QSize before = window.size();
    window.resize(smallestWindow());
    QApplication::processEvents();
    const QSize smallKey = button(keyName(1, 0))->size();
    window.resize(1900, 1000);
    QApplication::processEvents();
    const QSize largeKey = button(keyName(1, 0))->size();
    EXPECT_GT(largeKey.width(), smallKey.width());
    EXPECT_GT(largeKey.height(), smallKey.height());
    window.resize(before);
    QApplication::processEvents();
}

TEST(WindowLayout, NoTextHoweverLongWidensTheWindow) {
    InstrumentWindow& window = Instrument::window();
    window.resize(smallestWindow());
    QApplication::processEvents();
    const int width = window.width();
    const QString longText(4000, QLatin1Char('w'));

    platform::logLine(longText.toStdString());
    window.messages().raise(MessageKind::OutputUnavailable, {longText});
    auto* chooser = Instrument::ui().midiSourceChooser;
    chooser->addItem(longText);
    chooser->setCurrentIndex(chooser->count() - 1);
    Instrument::ui().audioDeviceField->setText(longText);
    QApplication::processEvents();
    window.layout()->activate();

    EXPECT_EQ(window.width(), width);
    EXPECT_LE(smallestWindow().width(), kSmallestScreen.width());
    EXPECT_TRUE(window.statusArea().messageLabel()->text().endsWith(longText));
    window.messages().clear(MessageKind::OutputUnavailable);
    chooser->removeItem(chooser->count() - 1);
    Instrument::ui().audioDeviceField->clear();
}

}  // namespace
