#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Plays the window's keys from the computer keyboard, by the keys' physical places. While the
// caret is in a number field the keys type into it; Escape, Enter or a click on the keyboard
// area gives them back to playing. Installed on the application, so that keys reach it
// whichever control has the focus. GUI thread only.
class KeyboardPlayer : public QObject {
    Q_OBJECT

  public:
    // Plays the window's key at row 1 ... 4 and key tag 0 ... 9.
    using PlayKey = std::function<void(int row, int tag)>;

    // `window` is the instrument's window, `playingArea` the widget that holds the focus while
    // the keys play; both must outlive the player, which `parent` owns.
    KeyboardPlayer(PlayKey playKey, QWidget& window, QWidget& playingArea, QObject* parent);
    ~KeyboardPlayer() override;
    KeyboardPlayer(const KeyboardPlayer&) = delete;
    KeyboardPlayer& operator=(const KeyboardPlayer&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void givePlayingBack();

    PlayKey playKey_;
    QWidget& window_;
    QWidget& playingArea_;
};
