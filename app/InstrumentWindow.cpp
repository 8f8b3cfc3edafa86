#include "app/InstrumentWindow.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QKeySequence>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>

#include "app/ClickOnShortcut.h"
#include "app/FramePacer.h"
#include "app/Shortcuts.h"
#include "app/status/MessagesPanel.h"
#include "app/status/StatusArea.h"
#include "app/status/StatusMessages.h"
#include "facts/InstrumentFacts.h"

namespace {

// The button's shortcut, named in its tooltip as Start's and Stop's are.
void giveShortcut(QAbstractButton& button, const shortcuts::Shortcut& shortcut) {
    const QKeySequence keys = shortcuts::keys(shortcut);
    button.setShortcut(keys);
    button.setToolTip(
        QStringLiteral("%1 (%2)").arg(button.toolTip(), keys.toString(QKeySequence::NativeText)));
}

}  // namespace

InstrumentWindow::InstrumentWindow(QWidget* parent) : QMainWindow(parent) {
    ui_.setupUi(this);
    FramePacer::pace(*this);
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
    // Made after the rest of the form, the rows are put back together in the tab order, after
    // the keyboard itself; the window's keyboard navigation then places them among the areas.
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
    settingsTabs_->setAccessibleName(QStringLiteral("Settings"));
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
    ui_.startAll->setShortcut(shortcuts::keys(shortcuts::kStart));
    ui_.stopAll->setShortcut(shortcuts::keys(shortcuts::kStop));
    // Start and Stop pressed fast: the last one pressed wins.
    ClickOnShortcut::install(ui_.startAll);
    ClickOnShortcut::install(ui_.stopAll);
    ui_.reset->setShortcut(shortcuts::keys(shortcuts::kReset));
    giveShortcut(*ui_.replaceBaseFreq, shortcuts::kUseLastNote);
    giveShortcut(*ui_.pushBaseOntoStack, shortcuts::kPush);
    giveShortcut(*ui_.popTopOfStack, shortcuts::kPop);
    giveShortcut(*ui_.cascadeCheckBox, shortcuts::kCascade);
    giveShortcut(*ui_.volumeIncrease, shortcuts::kVolumeUp);
    giveShortcut(*ui_.volumeDecrease, shortcuts::kVolumeDown);
    // On the window, not the buttons: a preset's new title would take its button's shortcut.
    for (QAbstractButton* preset :
         findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("^preset\\d\\d$")))) {
        auto* shortcut =
            new QShortcut(shortcuts::presetKeys(preset->property("tag").toInt()), this);
        connect(shortcut, &QShortcut::activated, preset, &QAbstractButton::click);
    }
    auto* quit = new QShortcut(shortcuts::keys(shortcuts::kQuit), this);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
}
