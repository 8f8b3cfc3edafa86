#pragma once

#include <QDialog>
#include <QString>

#include <deque>

class QPlainTextEdit;

// Every log line since the panel was made, whole, for whoever wants the detail behind a
// message. Lines come from the log's sink in any thread and are appended in the GUI thread;
// while the panel is hidden they wait and are laid out once it shows, so that playing costs no
// text layout in a window nobody sees.
class MessagesPanel : public QDialog {
    Q_OBJECT

  public:
    explicit MessagesPanel(QWidget* parent = nullptr);
    ~MessagesPanel() override;
    MessagesPanel(const MessagesPanel&) = delete;
    MessagesPanel& operator=(const MessagesPanel&) = delete;

    // The text, with every line logged so far.
    QPlainTextEdit* lines();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void take(const QString& line);
    void appendWaiting();

    QPlainTextEdit* lines_;
    std::deque<QString> waiting_;
    int logSink_ = 0;
};
