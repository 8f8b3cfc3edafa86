#pragma once

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <memory>

#include "app/KeyboardRow.h"
#include "facts/InstrumentFacts.h"
#include "ui_InstrumentWindow.h"

class MessagesPanel;
class QTabWidget;
class StatusArea;
class StatusMessages;

// The instrument's main window, built from InstrumentWindow.ui, with the keyboard's rows made
// in code under the headers the form lays out. Its status bar says in plain
// words whether the sound is on and what the user can do about what went wrong; the log's own
// lines are in the Messages panel.
class InstrumentWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit InstrumentWindow(QWidget* parent = nullptr);
    InstrumentWindow(const InstrumentWindow&) = delete;
    InstrumentWindow& operator=(const InstrumentWindow&) = delete;

    // The first size: what the window wants, but never more than its screen has, and on a
    // large screen most of it, so that the keys are large.
    void fitToScreen();

    // What the form lays out by hand; the keyboard's rows are keyboardRow()'s.
    Ui::InstrumentWindow& outlets() { return ui_; }
    // Row 1 ... 4 of the keyboard.
    KeyboardRow& keyboardRow(int32_t row) const {
        return *rows_[static_cast<std::size_t>(row - 1)];
    }
    StatusMessages& messages() const { return *messages_; }
    StatusArea& statusArea() const { return *statusArea_; }
    MessagesPanel& messagesPanel() const { return *messagesPanel_; }
    // The settings panels beside the pitch views share one place, one shown at a time, so that
    // the window stays small enough for a laptop's screen however many there are.
    QTabWidget& settingsTabs() const { return *settingsTabs_; }
    // At `index` among the tabs; -1 puts it last.
    void addSettingsPanel(QWidget* panel, const QString& title, int index = -1);

  private:
    // The volume takes its bounds and first value from the facts (the MIDI panel bounds its
    // first note, the Sound panel its times, each keyboard row its fields).
    void boundFields();
    void makeKeyboardRows();
    void addShortcuts();
    void makeSettingsTabs();
    void arrangeAreas();

    Ui::InstrumentWindow ui_;
    std::array<std::unique_ptr<KeyboardRow>, facts::kRowCount> rows_;
    StatusMessages* messages_;
    StatusArea* statusArea_;
    MessagesPanel* messagesPanel_;
    QTabWidget* settingsTabs_ = nullptr;
};
