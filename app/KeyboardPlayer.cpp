#include "app/KeyboardPlayer.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <utility>

#include "app/DetectableRepeat.h"
#include "app/KeyboardMap.h"

namespace {

// Fields the user types numbers into; read-only read-outs do not take keys from the keyboard.
bool isNumberField(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox*>(w) != nullptr) {
            return true;
        }
        if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
            return !edit->isReadOnly();
        }
    }
    return false;
}

bool isReturn(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

KeyboardPlayer::KeyboardPlayer(PlayKey playKey, QWidget& window, QWidget& playingArea,
                               QObject* parent)
    : QObject(parent),
      playKey_(std::move(playKey)),
      window_(window),
      playingArea_(playingArea),
      repeatsArePresses_(askForDetectableAutoRepeat()) {
    // A click on the keyboard area, between the keys, takes the focus there.
    playingArea_.setFocusPolicy(Qt::ClickFocus);
    qApp->installEventFilter(this);
}

KeyboardPlayer::~KeyboardPlayer() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

bool KeyboardPlayer::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::MouseButtonPress && type != QEvent::WindowDeactivate) {
        return false;
    }
    // A key event reaches the window's QWindow and then its widgets; take it once, at a widget.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != &window_) {
        return false;
    }
    if (type == QEvent::WindowDeactivate) {
        releaseAll();  // its key-up events go to another window
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        forgetHeldKeys();  // a release may go elsewhere meanwhile
        return false;
    }
    const auto& keyEvent = *static_cast<QKeyEvent*>(event);
    return type == QEvent::KeyPress ? pressed(keyEvent) : released(keyEvent);
}

bool KeyboardPlayer::pressed(const QKeyEvent& event) {
    const int key = event.key();
    const QWidget* const focus = QApplication::focusWidget();
    if (isNumberField(focus)) {
        forgetHeldKeys();  // the keys type now
        if (isReturn(key) || key == Qt::Key_Escape) {
            // The field commits its number on Return, or gives its value back on Escape,
            // before it loses the focus; the keys play after it.
            QMetaObject::invokeMethod(this, &KeyboardPlayer::givePlayingBack, Qt::QueuedConnection);
        }
        return false;
    }
    // Shortcuts (Ctrl+R, Ctrl+Q) and the like keep their modifiers' meaning.
    if ((event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) !=
        Qt::NoModifier) {
        return false;
    }
    if (key == Qt::Key_Escape && silence_ &&
        (focus == &playingArea_ || playingArea_.isAncestorOf(focus))) {
        silence_();
        return true;
    }
    const auto position = keyForKeyEvent(event.nativeScanCode(), key);
    if (!position) {
        return false;
    }
    // A held key plays once: a press of a key already down, a press with its release's
    // timestamp (X11's repeat pair) and a press Qt calls a repeat are the key still held. A
    // timestamp of 0 is none: events made by a program, which a window system never sends.
    const int index = audio::voices::keyIndex(position->row, position->tag);
    KeyState& state = keys_[static_cast<std::size_t>(index)];
    const std::uint64_t at = event.timestamp();
    const bool repeatPair = at != 0 && state.releasedAt == at;
    const bool wasUp = !state.held;
    state.held = true;
    state.pressedAt = at;
    if (!wasUp || repeatPair || event.isAutoRepeat()) {
        return true;
    }
    end(index);  // a release not settled yet was a real one
    state.sounding = true;
    playKey_(position->row, position->tag, true);
    return true;
}

// Wherever the focus is: a key that went down while playing may come up in a field. A release
// with its press's timestamp is the pair with the press first, where X11 sends pairs: the key
// is still held.
bool KeyboardPlayer::released(const QKeyEvent& event) {
    const auto position = keyForKeyEvent(event.nativeScanCode(), event.key());
    if (!position) {
        return false;
    }
    const int index = audio::voices::keyIndex(position->row, position->tag);
    KeyState& state = keys_[static_cast<std::size_t>(index)];
    const std::uint64_t at = event.timestamp();
    if (repeatsArePresses_ || at == 0 || state.pressedAt != at) {
        state.held = false;
    }
    state.releasedAt = at;
    if (!state.sounding) {
        return false;
    }
    if (repeatsArePresses_ || at == 0) {
        end(index);
    } else if (!state.held) {
        QTimer::singleShot(kRepeatPairMilliseconds, this, [this, index] { settleRelease(index); });
    }
    return true;
}

void KeyboardPlayer::settleRelease(int index) {
    if (!keys_[static_cast<std::size_t>(index)].held) {
        end(index);
    }
}

void KeyboardPlayer::end(int index) {
    KeyState& state = keys_[static_cast<std::size_t>(index)];
    if (state.sounding) {
        state.sounding = false;
        playKey_(index / audio::voices::kKeysPerRow + 1, index % audio::voices::kKeysPerRow, false);
    }
}

void KeyboardPlayer::forgetHeldKeys() {
    for (KeyState& state : keys_) {
        state.held = false;
    }
}

void KeyboardPlayer::releaseAll() {
    forgetHeldKeys();
    for (int index = 0; index < audio::voices::kKeyCount; ++index) {
        end(index);
    }
}

void KeyboardPlayer::givePlayingBack() {
    playingArea_.setFocus(Qt::OtherFocusReason);
}
