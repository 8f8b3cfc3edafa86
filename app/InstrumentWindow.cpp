#include "app/InstrumentWindow.h"

#include <QGridLayout>
#include <QKeySequence>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>

#include "app/ClickOnShortcut.h"
#include "app/status/MessagesPanel.h"
#include "app/status/StatusArea.h"
#include "app/status/StatusMessages.h"
#include "facts/InstrumentFacts.h"

InstrumentWindow::InstrumentWindow(QWidget* parent) : QMainWindow(parent) {
    ui_.setupUi(this);
    boundFields();
    makeKeyboardRows();
    addShortcuts();
    makeSettingsTabs();
    arrangeAreas();

    // Made with the window, so that the panel lists every line from start-up on.
    messages_ = new StatusMessages(this);
    messages_->setObjectName(QStringLiteral("statusMessages"));
    messagesPanel_ = new MessagesPanel(this);
    statusArea_ = new StatusArea(*messages_, this);
    ui_.statusBar->addWidget(statusArea_, 1);
    connect(statusArea_, &StatusArea::messagesPanelWanted, messagesPanel_,
            [panel = messagesPanel_] {
                panel->show();
                panel->raise();
                panel->activateWindow();
            });
}

void InstrumentWindow::boundFields() {
    constexpr auto lowestVolume = static_cast<int>(facts::kVolume.lowest);
    constexpr auto highestVolume = static_cast<int>(facts::kVolume.highest);
    ui_.volumeControl->setRange(lowestVolume, highestVolume);
    ui_.volumeControl->setValue(static_cast<int>(facts::kVolume.defaultValue));
    ui_.volumeControl->setToolTip(
        QStringLiteral("Note amplitude, %1 … %2").arg(lowestVolume).arg(highestVolume));
}

void InstrumentWindow::fitToScreen() {
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    const QSize room = screen->availableGeometry().size();
    // The frame's own size is only known once shown; a title bar's worth is kept free.
    const QSize inside = room - QSize(0, 32);
    resize(sizeHint().expandedTo(inside * 0.9).boundedTo(inside));
}

void InstrumentWindow::arrangeAreas() {
    QSplitter& splitter = *ui_.areaSplitter;
    // The keys and their controls are never closed; the views' pane can be, and scrolls when
    // the window leaves it less than it needs.
    splitter.setCollapsible(0, false);
    splitter.setCollapsible(1, true);
    splitter.setStretchFactor(0, 3);
    splitter.setStretchFactor(1, 2);
}

void InstrumentWindow::makeKeyboardRows() {
    QGridLayout& grid = *ui_.keyboardLayout;
    const int firstGridRow = grid.rowCount();  // below the headers
    // Made after the rest of the form, the rows are put back where they stand in the tab
    // order: right after the keyboard itself, which has the focus at start, and before the rest.
    QWidget* previous = ui_.keyboardGroup;
    for (int32_t row = 1; row <= facts::kRowCount; ++row) {
        auto& made = rows_[static_cast<std::size_t>(row - 1)];
        made = std::make_unique<KeyboardRow>(row, grid, firstGridRow + row - 1);
        previous = made->followInTabOrder(previous);
    }
}

void InstrumentWindow::makeSettingsTabs() {
    settingsTabs_ = new QTabWidget(ui_.settingsPanel);
    settingsTabs_->setObjectName(QStringLiteral("settingsTabs"));
    settingsTabs_->setDocumentMode(true);
    // Every tab in sight: a style with wide tabs widens the pane rather than hiding one.
    settingsTabs_->setUsesScrollButtons(false);
    ui_.settingsLayout->insertWidget(0, settingsTabs_);
    addSettingsPanel(ui_.midiGroup, QStringLiteral("MIDI in"));
    addSettingsPanel(ui_.latencyGroup, QStringLiteral("Audio"));
}

void InstrumentWindow::addSettingsPanel(QWidget* panel, const QString& title, int index) {
    settingsTabs_->insertTab(index, panel, title);
}

void InstrumentWindow::addShortcuts() {
    ui_.startAll->setShortcut(QKeySequence(Qt::Key_F5));
    ui_.stopAll->setShortcut(QKeySequence(Qt::Key_F6));
    // Start and Stop pressed fast: the last one pressed wins.
    ClickOnShortcut::install(ui_.startAll);
    ClickOnShortcut::install(ui_.stopAll);
    ui_.reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
}
