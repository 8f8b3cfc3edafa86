#pragma once

#include <QWidget>

class ElidedLabel;
class QToolButton;
class SoundIndicator;
class StatusMessages;

// The status bar's contents: the sound indicator, the shown message (elided), a button that
// dismisses it and one that opens the Messages panel. Follows its StatusMessages.
class StatusArea : public QWidget {
    Q_OBJECT

  public:
    StatusArea(StatusMessages& messages, QWidget* parent = nullptr);

    SoundIndicator* soundIndicator() const { return indicator_; }
    ElidedLabel* messageLabel() const { return label_; }
    QToolButton* dismissButton() const { return dismiss_; }
    QToolButton* messagesButton() const { return openLog_; }

  signals:
    void messagesPanelWanted();

  private:
    void show(const StatusMessages& messages);

    SoundIndicator* indicator_;
    ElidedLabel* label_;
    QToolButton* dismiss_;
    QToolButton* openLog_;
};
