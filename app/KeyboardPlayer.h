#pragma once

#include <QObject>

class GlueAll;
class QWidget;

// Plays the window's keys from the computer keyboard, by the keys' physical places. While the
// caret is in a number field the keys type into it; Escape, Enter or a click on the keyboard
// area gives them back to playing. Installed on the application, so that keys reach it
// whichever control has the focus. GUI thread only.
class KeyboardPlayer : public QObject {
    Q_OBJECT

  public:
    // `window` is the instrument's window, `playingArea` the widget that holds the focus while
    // the keys play; both must outlive the player.
    KeyboardPlayer(GlueAll& glue, QWidget& window, QWidget& playingArea);
    ~KeyboardPlayer() override;
    KeyboardPlayer(const KeyboardPlayer&) = delete;
    KeyboardPlayer& operator=(const KeyboardPlayer&) = delete;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void givePlayingBack();

    GlueAll& glue_;
    QWidget& window_;
    QWidget& playingArea_;
};
