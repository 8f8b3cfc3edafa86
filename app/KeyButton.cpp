#include "app/KeyButton.h"

#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionButton>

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
// Up, down, and each with the focus or the pointer over it.
constexpr std::size_t kMostLooks = 6;

}  // namespace

KeyButton::KeyButton(QWidget* parent) : QPushButton(parent) {}

void KeyButton::setLooksKept(bool kept) {
    looksKept_ = kept;
    looks_.clear();
    update();
}

void KeyButton::setKeyCap(const QString& keyCap) {
    if (keyCap_ != keyCap) {
        keyCap_ = keyCap;
        looks_.clear();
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

void KeyButton::changeEvent(QEvent* event) {
    // What the look's key does not hold.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        looks_.clear();
    }
    QPushButton::changeEvent(event);
}

void KeyButton::paintEvent(QPaintEvent* /*event*/) {
    QStyleOptionButton option;
    initStyleOption(&option);
    QPainter painter(this);
    // The ratio of what is painted on, which a grab may choose.
    const qreal ratio = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    if (looksKept_) {
        painter.drawPixmap(0, 0, look(option, ratio));
    } else {
        paintKey(painter, option, ratio);
    }
}

const QPixmap& KeyButton::look(const QStyleOptionButton& option, qreal ratio) {
    const LookKey key{option.state,         option.features, size(),  ratio,
                      palette().cacheKey(), option.text,     keyCap_, backdrop_.generation()};
    for (const Look& kept : looks_) {
        if (kept.key == key) {
            return kept.image;
        }
    }
    if (looks_.size() >= kMostLooks) {
        looks_.erase(looks_.begin());
    }
    QPixmap image(size() * ratio);
    image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&image);
        paintKey(painter, option, ratio);
    }
    looks_.push_back({key, image});
    return looks_.back().image;
}

// The parents' painting under the key, its face, its key cap and its title.
void KeyButton::paintKey(QPainter& painter, QStyleOptionButton option, qreal ratio) {
    painter.drawPixmap(0, 0, backdrop_.image(ratio));
    // As a painter on the widget itself begins.
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const QString title = option.text;
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);  // face, focus frame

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
