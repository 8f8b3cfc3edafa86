#include "app/ClickOnShortcut.h"

#include <QAbstractButton>
#include <QShortcutEvent>

void ClickOnShortcut::install(QAbstractButton* button) {
    button->installEventFilter(new ClickOnShortcut(button));
}

ClickOnShortcut::ClickOnShortcut(QAbstractButton* button) : QObject(button), button_(button) {}

bool ClickOnShortcut::eventFilter(QObject* watched, QEvent* event) {
    if (watched != button_ || event->type() != QEvent::Shortcut) {
        return false;
    }
    const auto* shortcut = static_cast<QShortcutEvent*>(event);
    if (shortcut->isAmbiguous()) {
        return false;  // the button's own handling says so
    }
    // A held key is one press, as before, not a click at every repeat of the keyboard.
    button_->setShortcutAutoRepeat(shortcut->shortcutId(), false);
    button_->click();
    return true;
}
