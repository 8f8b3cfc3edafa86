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
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    // A key event reaches the window's QWindow and then its widgets; take it once, at a widget.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != &window_) {
        return false;
    }
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const int key = keyEvent->key();
    if (isNumberField(QApplication::focusWidget())) {
        if (isReturn(key) || key == Qt::Key_Escape) {
            // The field commits its number on Return, or gives its value back on Escape,
            // before it loses the focus; the keys play after it.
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
    // A held key plays once.
    if (!keyEvent->isAutoRepeat()) {
        playKey_(position->row, position->tag);
    }
    return true;
}

void KeyboardPlayer::givePlayingBack() {
    playingArea_.setFocus(Qt::OtherFocusReason);
}
