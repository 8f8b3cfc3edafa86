#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "app/status/ElidedLabel.h"
#include "app/status/StatusArea.h"
#include "app/status/StatusMessages.h"
#include "platform/Log.h"
#include "tests/app/InstrumentFixture.h"
#include "tests/app/ThemePalettes.h"

namespace {

// A 1280 x 720 screen at 100 %, less a title bar and a desktop panel of 24 pixels each.
constexpr QSize kSmallestScreen{1280, 720 - 24 - 24};

// Laptop screens and the desktop scales they are often set to.
struct Screen {
    QSize pixels;
    double scale;
};
constexpr Screen kScreens[] = {
    {{1280, 720}, 1.0},  {{1280, 720}, 1.25}, {{1366, 768}, 1.0},
    {{1366, 768}, 1.25}, {{1920, 1080}, 1.5},
};
// A title bar and a desktop panel, each 24 pixels at 100 % and scaled with the rest.
constexpr int kDecorations = 24 + 24;

// The least a layout gives a widget: its minimum size where set, else its minimum size hint.
QSize leastSize(const QWidget& widget) {
    const QSize set = widget.minimumSize();
    const QSize hint = widget.minimumSizeHint();
    return {set.width() > 0 ? set.width() : hint.width(),
            set.height() > 0 ? set.height() : hint.height()};
}

QSize smallestWindow() {
    InstrumentWindow& window = Instrument::window();
    window.layout()->activate();
    return window.minimumSizeHint().expandedTo(window.minimumSize());
}

// After a change of font or style: each round of events carries the new sizes one level of
// widgets up (a splitter learns of its panes' by an event), until the window's stays the same.
void settleLayouts() {
    QSize last;
    for (int round = 0; round < 16 && smallestWindow() != last; ++round) {
        last = smallestWindow();
        QApplication::processEvents();
    }
}

TEST(WindowLayout, SmallestWindowFitsA1280By720Screen) {
    const QSize smallest = smallestWindow();
    std::printf("smallest window: %d x %d\n", smallest.width(), smallest.height());
    EXPECT_LE(smallest.width(), kSmallestScreen.width());
    EXPECT_LE(smallest.height(), kSmallestScreen.height());
}

// The window's smallest size in a screen's own pixels: Qt lays out in device-independent pixels
// and the scale multiplies them, so one window measured offscreen at 100 % stands for every
// scale.
TEST(WindowLayout, SmallestWindowFitsEachLaptopScreenAtItsScale) {
    const QSize smallest = smallestWindow();
    for (const Screen& screen : kScreens) {
        const QSize pixels = (QSizeF(smallest) * screen.scale).toSize();
        const QSize room = screen.pixels - QSize(0, qRound(kDecorations * screen.scale));
        std::printf("%d x %d at %.0f %%: smallest window %d x %d\n", screen.pixels.width(),
                    screen.pixels.height(), screen.scale * 100, pixels.width(), pixels.height());
        EXPECT_LE(pixels.width(), room.width()) << screen.pixels.width() << " at " << screen.scale;
        EXPECT_LE(pixels.height(), room.height())
            << screen.pixels.height() << " at " << screen.scale;
    }
}

// At its smallest the window still shows every control of the keyboard's rows and of the
// controls beside them whole; only the views' pane may scroll.
TEST(WindowLayout, EveryControlWholeInTheSmallestWindow) {
    InstrumentWindow& window = Instrument::window();
    const QSize before = window.size();
    window.resize(smallestWindow());
    QApplication::processEvents();
    window.layout()->activate();
    const QRect inside = window.centralWidget()->rect();
    int checked = 0;
    for (QWidget* area : {static_cast<QWidget*>(Instrument::ui().keyboardGroup),
                          static_cast<QWidget*>(Instrument::ui().playArea)}) {
        for (QWidget* control : area->findChildren<QWidget*>()) {
            if (control->focusPolicy() == Qt::NoFocus &&
                qobject_cast<QLabel*>(control) == nullptr) {
                continue;  // a group's frame, or a spin box's own line edit
            }
            if (control->parentWidget() != nullptr &&
                qobject_cast<QAbstractSpinBox*>(control->parentWidget()) != nullptr) {
                continue;
            }
            const QRect at(control->mapTo(window.centralWidget(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(inside.contains(at)) << control->objectName().toStdString();
            const QSize least = leastSize(*control);
            EXPECT_GE(control->width(), least.width()) << control->objectName().toStdString();
            EXPECT_GE(control->height(), least.height()) << control->objectName().toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);  // 4 rows of 18 controls, the headers, and the controls beside
    window.resize(before);
    QApplication::processEvents();
}

// A dark theme as Qt gets it here (Fusion with a dark palette), with a font a size up as
// Adwaita's: at the window's smallest, no settings tab hides behind scroll arrows, and no
// header or read-out of the rows is cut off.
TEST(WindowLayout, InADarkThemeWithALargerFontNothingIsCutOff) {
    InstrumentWindow& window = Instrument::window();
    const QSize before = window.size();
    const QString styleBefore = QApplication::style()->name();
    const QPalette paletteBefore = QApplication::palette();
    const QFont fontBefore = QApplication::font();
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(themePalettes(QApplication::style()->standardPalette()).at(1).palette);
    QFont larger = fontBefore;
    larger.setPointSizeF(fontBefore.pointSizeF() + 2);
    QApplication::setFont(larger);
    settleLayouts();
    window.resize(smallestWindow());
    QApplication::processEvents();
    window.layout()->activate();

    const QTabBar& tabs = *window.settingsTabs().tabBar();
    for (int i = 0; i < tabs.count(); ++i) {
        EXPECT_TRUE(tabs.rect().contains(tabs.tabRect(i))) << tabs.tabText(i).toStdString();
    }
    for (auto* header : Instrument::ui().keyboardGroup->findChildren<QLabel*>()) {
        EXPECT_GE(header->width(), header->sizeHint().width()) << header->text().toStdString();
    }
    const int frame = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    for (int row = 1; row <= 4; ++row) {
        const KeyboardRow& keys = Instrument::row(row);
        for (QLineEdit* field :
             {keys.ratioTextField(), keys.powersTextField(), keys.cummTextField()}) {
            const int room = field->width() - 2 * frame - 2 * 2;  // 2 pixels a side for the text
            EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), room)
                << field->objectName().toStdString() << ": " << field->text().toStdString();
        }
        for (QAbstractButton* key : keys.keys()) {
            EXPECT_GE(key->width(), key->minimumSizeHint().width())
                << key->objectName().toStdString();
            EXPECT_GE(key->height(), key->minimumSizeHint().height())
                << key->objectName().toStdString();
        }
    }
    EXPECT_LE(smallestWindow().width(), kSmallestScreen.width());

    QApplication::setFont(fontBefore);
    QApplication::setPalette(paletteBefore);
    QApplication::setStyle(styleBefore);
    settleLayouts();
    window.resize(before);
    QApplication::processEvents();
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
