#pragma once

#include <QMainWindow>

#include "ui_InstrumentWindow.h"

class MessagesPanel;
class QTabWidget;
class StatusArea;
class StatusMessages;

// The instrument's main window, built from InstrumentWindow.ui. Its status bar says in plain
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

    Ui::InstrumentWindow& outlets() { return ui_; }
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
    // first note, the Sound panel its times).
    void boundFields();
    void addShortcuts();
    void makeSettingsTabs();

    Ui::InstrumentWindow ui_;
    StatusMessages* messages_;
    StatusArea* statusArea_;
    MessagesPanel* messagesPanel_;
    QTabWidget* settingsTabs_ = nullptr;
};
