#include "app/status/ElidedLabel.h"

#include <QPainter>

namespace {

// Room for a few words; the status bar gives the label whatever else is left.
constexpr int kHintCharacters = 24;

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    setToolTip(text);
    setAccessibleDescription(text);
    update();
}

QString ElidedLabel::shownText() const {
    // Line breaks would draw a second line the label has no room for.
    QString line = text_;
    line.replace(u'\n', u' ');
    return fontMetrics().elidedText(line, Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().averageCharWidth() * kHintCharacters, fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setPen(palette().windowText().color());
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
