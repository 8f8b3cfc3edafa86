#pragma once

#include <QObject>

#include <array>
#include <cstdint>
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
    // Where the X server cannot send a held key's repeats as presses alone (detectable
    // auto-repeat), it sends release and press pairs with one timestamp, the press sometimes
    // late: a release is then taken as the key's end only when no such press came within this
    // time.
    static constexpr int kRepeatPairMilliseconds = 30;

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
    // Held keys are told by the player itself, not by Qt's auto-repeat flag, which is wrong on
    // X11's repeat pair when the press has not arrived yet at the release.
    struct KeyState {
        bool held = false;      // down, as far as its events tell
        bool sounding = false;  // its press played and its end was not played yet
        std::uint64_t pressedAt = 0;
        std::uint64_t releasedAt = 0;
    };

    void givePlayingBack();
    bool pressed(const QKeyEvent& event);
    bool released(const QKeyEvent& event);
    void settleRelease(int index);
    void end(int index);
    // Every key counts as up; one still held is told again by its repeats.
    void forgetHeldKeys();
    void releaseAll();

    PlayKey playKey_;
    std::function<void()> silence_;
    std::array<KeyState, audio::voices::kKeyCount> keys_{};  // by keyIndex
    QWidget& window_;
    QWidget& playingArea_;
    bool repeatsArePresses_ = false;  // every release is the key's end
};
