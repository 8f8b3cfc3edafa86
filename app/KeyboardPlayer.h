#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>

class QKeyEvent;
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
    // True when the press is the first of a key that was up: the one that plays.
    bool pressPlays(const QKeyEvent& event);
    void released(const QKeyEvent& event);
    void forgetHeldKeys();

    // A key by its place: the scan code, or the Qt::Key where the platform gives none.
    using KeyId = std::int64_t;
    static KeyId idOf(const QKeyEvent& event);

    PlayKey playKey_;
    QWidget& window_;
    QWidget& playingArea_;
    // Held keys are told by the player itself: X11 sends a held key's repeats as release and
    // press pairs with one timestamp, and Qt's auto-repeat flag is wrong on such a pair when the
    // press has not arrived yet at the release.
    struct KeyTimes {
        bool held = false;
        std::uint64_t pressedAt = 0;
        std::uint64_t releasedAt = 0;
    };
    std::map<KeyId, KeyTimes> keys_;
};
