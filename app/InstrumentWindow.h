#pragma once

#include <QLabel>
#include <QMainWindow>

#include "ui_InstrumentWindow.h"

// The instrument's main window, built from InstrumentWindow.ui. Its status bar shows the latest
// log line, so that a musician who hears nothing reads why where they look.
class InstrumentWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit InstrumentWindow(QWidget* parent = nullptr);
    ~InstrumentWindow() override;
    InstrumentWindow(const InstrumentWindow&) = delete;
    InstrumentWindow& operator=(const InstrumentWindow&) = delete;

    Ui::InstrumentWindow& outlets() { return ui_; }
    QLabel* logLineLabel() const { return logLineLabel_; }

  private:
    void addShortcuts();

    Ui::InstrumentWindow ui_;
    QLabel* logLineLabel_ = nullptr;
    int logSink_ = 0;
};
