#include "app/KeyButton.h"

#include <QPainter>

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
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // The corner keeps the partial's title, in the middle, free.
    painter.drawText(rect().adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop, keyCap_);
}
