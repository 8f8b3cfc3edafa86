#pragma once

#include <QDialog>

class QPlainTextEdit;

// Every log line since the panel was made, whole, for whoever wants the detail behind a
// message. Lines come from the log's sink in any thread and are appended in the GUI thread.
class MessagesPanel : public QDialog {
    Q_OBJECT

  public:
    explicit MessagesPanel(QWidget* parent = nullptr);
    ~MessagesPanel() override;
    MessagesPanel(const MessagesPanel&) = delete;
    MessagesPanel& operator=(const MessagesPanel&) = delete;

    QPlainTextEdit* lines() const { return lines_; }

  private:
    QPlainTextEdit* lines_;
    int logSink_ = 0;
};
