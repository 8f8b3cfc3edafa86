#include "app/KeyButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

#include "app/Backdrop.h"
#include "app/pitch/ThemeColours.h"

namespace {

// How far the key cap's colour goes from the key's towards its title's.
constexpr double kKeyCapShade = 0.85;
// Between the key's edge and what is written on it, past the style's frame.
constexpr int kInset = 3;
// The widest title a key has room for.
const char* const kWidestTitle = "888";

}  // namespace

KeyButton::KeyButton(QWidget* parent) : QPushButton(parent) {
    // A key pressed and released repaints itself alone, not the keyboard's group box.
    Backdrop::keepUnder(*this);
}

void KeyButton::setKeyCap(const QString& keyCap) {
    if (keyCap_ != keyCap) {
        keyCap_ = keyCap;
        update();
    }
}

QFont KeyButton::capFont() const {
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    return small;
}

QSize KeyButton::minimumSizeHint() const {
    const QFontMetrics title = fontMetrics();
    const QFontMetrics cap(capFont());
    const QSize written(title.horizontalAdvance(QString::fromLatin1(kWidestTitle)),
                        cap.height() + title.height());
    return (written + QSize(2 * kInset, 2 * kInset)).expandedTo(kSmallest);
}

void KeyButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString title = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);  // the face, and the focus frame

    const QRect inside = rect().adjusted(kInset, kInset, -kInset, -kInset);
    int capBottom = inside.top();
    if (!keyCap_.isEmpty()) {
        painter.setFont(capFont());
        // A shade lighter than the title, yet well readable on the key in any theme (a
        // placeholder's colour is too faint for that in some).
        painter.setPen(themeColours::mix(palette().color(QPalette::Button),
                                         palette().color(QPalette::ButtonText), kKeyCapShade));
        painter.drawText(inside, Qt::AlignLeft | Qt::AlignTop, keyCap_);
        capBottom += QFontMetrics(capFont()).height();
    }
    // In the middle, but never over the cap in its corner when the key is small.
    const int titleHeight = fontMetrics().height();
    const int top = std::max(inside.top() + (inside.height() - titleHeight) / 2, capBottom);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(QRect(inside.left(), top, inside.width(), titleHeight), Qt::AlignCenter,
                     title);
}
