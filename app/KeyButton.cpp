#include "app/KeyButton.h"

#include <QPainter>

#include "app/pitch/ThemeColours.h"

namespace {

// How far the key cap's colour goes from the key's towards its title's.
constexpr double kKeyCapShade = 0.85;

}  // namespace

KeyButton::KeyButton(QWidget* parent) : QPushButton(parent) {}

void KeyButton::setKeyCap(const QString& keyCap) {
    if (keyCap_ != keyCap) {
        keyCap_ = keyCap;
        update();
    }
}

void KeyButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (keyCap_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    painter.setFont(small);
    // A shade lighter than the title, yet well readable on the key in any theme (a placeholder's
    // colour is too faint for that in some).
    painter.setPen(themeColours::mix(palette().color(QPalette::Button),
                                     palette().color(QPalette::ButtonText), kKeyCapShade));
    // The corner keeps the partial's title, in the middle, free.
    painter.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop, keyCap_);
}
