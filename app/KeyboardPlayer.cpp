#include "app/KeyboardPlayer.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QWidget>

#include <utility>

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
    : QObject(parent), playKey_(std::move(playKey)), window_(window), playingArea_(playingArea) {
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
    const bool press = type == QEvent::KeyPress;
    if (!press && type != QEvent::KeyRelease && type != QEvent::MouseButtonPress &&
        type != QEvent::WindowDeactivate) {
        return false;
    }
    // A key event reaches the window's QWindow and then its widgets; take it once, at a widget.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != &window_) {
        return false;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::WindowDeactivate) {
        // A release may go elsewhere meanwhile; a key still held is told again by its repeats.
        forgetHeldKeys();
        return false;
    }
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (!press) {
        // Wherever the focus is: a key that went down while playing may come up in a field.
        released(*keyEvent);
        return false;
    }
    const int key = keyEvent->key();
    if (isNumberField(QApplication::focusWidget())) {
        // The keys type now; one held meanwhile is told again by its release and press pairs.
        forgetHeldKeys();
        if (key == Qt::Key_Escape) {
            givePlayingBack();
            return true;
        }
        if (isReturn(key)) {
            // The field commits its number on this key first; the keys play after it.
            QMetaObject::invokeMethod(this, &KeyboardPlayer::givePlayingBack, Qt::QueuedConnection);
        }
        return false;
    }
    // Shortcuts (Ctrl+R, Ctrl+Q) and the like keep their modifiers' meaning.
    if ((keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) !=
        Qt::NoModifier) {
        return false;
    }
    const auto position = keyForKeyEvent(keyEvent->nativeScanCode(), key);
    if (!position) {
        return false;
    }
    if (pressPlays(*keyEvent)) {
        playKey_(position->row, position->tag);
    }
    return true;
}

KeyboardPlayer::KeyId KeyboardPlayer::idOf(const QKeyEvent& event) {
    const quint32 scanCode = event.nativeScanCode();
    return scanCode != 0 ? static_cast<KeyId>(scanCode) : -static_cast<KeyId>(event.key());
}

// A held key plays once: a press of a key already down, a press with its release's timestamp
// (X11's repeat pair) and a press Qt calls a repeat are the key still held; so is a key whose
// release has its press's timestamp (the pair with the press first). A timestamp of 0 is none:
// events made by a program, which a window system never sends.
bool KeyboardPlayer::pressPlays(const QKeyEvent& event) {
    KeyTimes& times = keys_[idOf(event)];
    const std::uint64_t at = event.timestamp();
    const bool repeatPair = at != 0 && times.releasedAt == at;
    const bool wasUp = !times.held;
    times.held = true;
    times.pressedAt = at;
    return wasUp && !repeatPair && !event.isAutoRepeat();
}

void KeyboardPlayer::released(const QKeyEvent& event) {
    KeyTimes& times = keys_[idOf(event)];
    const std::uint64_t at = event.timestamp();
    if (at == 0 || times.pressedAt != at) {
        times.held = false;
    }
    times.releasedAt = at;
}

void KeyboardPlayer::forgetHeldKeys() {
    for (auto& [id, times] : keys_) {
        times.held = false;
    }
}

void KeyboardPlayer::givePlayingBack() {
    playingArea_.setFocus(Qt::OtherFocusReason);
}
