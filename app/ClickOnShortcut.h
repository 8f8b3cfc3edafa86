#pragma once

#include <QObject>

class QAbstractButton;

// A button whose shortcut clicks it at the key press. Qt's own shortcut clicks a button as an
// animated click that lands 100 ms later on a coarse timer, which may fire a few milliseconds
// early or late: Stop and Start pressed a moment apart could land in either order, and a press
// repeated within the 100 ms landed once. Here each press acts at once, in the order pressed.
// Main thread.
class ClickOnShortcut : public QObject {
  public:
    static void install(QAbstractButton* button);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit ClickOnShortcut(QAbstractButton* button);

    QAbstractButton* button_;
};
