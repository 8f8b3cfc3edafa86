/*
 * Keeps a minimum width that fits a typical text in the current font and style, while the height
 * stays the line edit's own.
 */
#include "app/ReadOutField.h"

#include <QStyle>
#include <QStyleOptionFrame>

ReadOutField::ReadOutField(const QString& typical, QWidget* parent)
    : QLineEdit(parent), typical_(typical) {
    setFocusPolicy(Qt::ClickFocus);
    setReadOnly(true);
}

QSize ReadOutField::minimumSizeHint() const {
    const QSize least = QLineEdit::minimumSizeHint();
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The line edit's own margins around the text (2 pixels a side), then the style's frame.
    const QMargins margins = textMargins() + contentsMargins();
    // Measured anew on each call, so a changed font or style is followed without any stored width.
    const int textWidth =
        fontMetrics().horizontalAdvance(typical_) + 2 * 2 + margins.left() + margins.right();
    const QSize framed = style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                   QSize(textWidth, least.height()), this);
    return {std::max(least.width(), framed.width()), least.height()};
}
