#pragma once

#include <QDialog>
#include <QString>

#include <deque>

#include "app/status/LogLineInbox.h"

class QPlainTextEdit;

// Every log line since the panel was made, whole, for whoever wants the detail behind a
// message. Lines come from the log's sink in any thread and are appended in the GUI thread;
// while the panel is hidden they wait and are laid out once it shows, so that playing costs no
// text layout in a window nobody sees.
class MessagesPanel : public QDialog {
    Q_OBJECT

  public:
    explicit MessagesPanel(QWidget* parent = nullptr);
    MessagesPanel(const MessagesPanel&) = delete;
    MessagesPanel& operator=(const MessagesPanel&) = delete;

    // The text, with every line logged so far.
    QPlainTextEdit* lines();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void take(const QStringList& lines);
    void appendWaiting();

    QPlainTextEdit* lines_;
    std::deque<QString> waiting_;
    LogLineInbox inbox_;  // last, so that it goes first
};
