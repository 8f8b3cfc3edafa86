#pragma once

#include <QObject>

#include <array>
#include <functional>

#include "audio/voices/NoteEvent.h"

class QKeyEvent;
class QWidget;

// Plays the window's keys from the computer keyboard, by the keys' physical places. While the
// caret is in a number field the keys type into it; Escape, Enter or a click on the keyboard
// area gives them back to playing; while the keyboard area has the focus, Escape silences.
// Installed on the application, so that keys reach it whichever control has the focus. A key
// that played is released when it comes up, wherever the focus is by then, or when the window
// loses the focus. GUI thread only.
class KeyboardPlayer : public QObject {
    Q_OBJECT

  public:
    // The window's key at row 1 ... 4 and key tag 0 ... 9 went down (`down`) or came up.
    using PlayKey = std::function<void(int row, int tag, bool down)>;

    // `window` is the instrument's window, `playingArea` the widget that holds the focus while
    // the keys play; both must outlive the player, which `parent` owns.
    KeyboardPlayer(PlayKey playKey, QWidget& window, QWidget& playingArea, QObject* parent);
    ~KeyboardPlayer() override;
    KeyboardPlayer(const KeyboardPlayer&) = delete;
    KeyboardPlayer& operator=(const KeyboardPlayer&) = delete;

    // Called for Escape while the keyboard area has the focus.
    void setSilence(std::function<void()> silence) { silence_ = std::move(silence); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void givePlayingBack();
    bool keyEvent(QKeyEvent& event, bool down);
    void releaseAll();

    PlayKey playKey_;
    std::function<void()> silence_;
    std::array<bool, audio::voices::kKeyCount> down_{};  // by keyIndex: keys whose press played
    QWidget& window_;
    QWidget& playingArea_;
};
