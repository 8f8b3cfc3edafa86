#include "app/LastNoteField.h"

#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QTimer>

#include "facts/InstrumentFacts.h"

namespace {

// More than the keyboard has keys: a tune over all of them finds each note's look kept.
constexpr std::size_t kMostLooks = facts::kKeyCount + 8;

}  // namespace

LastNoteField::LastNoteField(QWidget* parent) : QLineEdit(parent) {
    // A number needs no shaping, which each new note's text would otherwise go through.
    // Only that is set: the rest follows the window's font.
    QFont unshaped;
    unshaped.setStyleStrategy(QFont::PreferNoShaping);
    setFont(unshaped);
}

void LastNoteField::setLooksKept(bool kept) {
    looksKept_ = kept;
    looks_.clear();
    update();
}

void LastNoteField::changeEvent(QEvent* event) {
    // What the look's key does not hold.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        looks_.clear();
    }
    QLineEdit::changeEvent(event);
}

LastNoteField::LookKey LastNoteField::lookKey(qreal ratio) const {
    return {text(), size(), ratio, palette().cacheKey(), isEnabled(), backdrop_.generation()};
}

const QPixmap* LastNoteField::keptLook(const LookKey& key) const {
    for (const Look& kept : looks_) {
        if (kept.key == key) {
            return &kept.image;
        }
    }
    return nullptr;
}

void LastNoteField::paintEvent(QPaintEvent* event) {
    const bool drawn = drawingLook_ || !looksKept_ || hasFocus();
    qreal ratio = 1.0;
    {
        QPainter painter(this);
        // The ratio of what is painted on, which a grab may choose.
        ratio = painter.paintEngine()->paintDevice()->devicePixelRatioF();
        const QPixmap* const kept = drawn ? nullptr : keptLook(lookKey(ratio));
        if (kept != nullptr) {
            painter.drawPixmap(0, 0, *kept);
            return;
        }
        painter.drawPixmap(0, 0, backdrop_.image(ratio));
    }
    QLineEdit::paintEvent(event);
    if (!drawn && !lookAsked_) {
        // Drawn again into an image once this paint is over, as a paint cannot hold another.
        lookAsked_ = true;
        QTimer::singleShot(0, this, [this, ratio] { keepLook(ratio); });
    }
}

void LastNoteField::keepLook(qreal ratio) {
    lookAsked_ = false;
    const LookKey key = lookKey(ratio);
    if (!looksKept_ || hasFocus() || !isVisible() || keptLook(key) != nullptr) {
        return;
    }
    if (looks_.size() >= kMostLooks) {
        looks_.erase(looks_.begin());
    }
    QPixmap image(size() * ratio);
    image.setDevicePixelRatio(ratio);
    drawingLook_ = true;
    render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    drawingLook_ = false;
    looks_.push_back({key, image});
}
