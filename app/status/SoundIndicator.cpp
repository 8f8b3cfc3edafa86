/*
 * Shows one of two fixed texts for the output's state and sizes itself for the wider of them.
 */
#include "app/status/SoundIndicator.h"

#include <algorithm>

SoundIndicator::SoundIndicator(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("soundIndicator"));
    setAccessibleName(QStringLiteral("Sound output"));
    setText(textFor(false));
}

QString SoundIndicator::textFor(bool running) {
    return running ? QStringLiteral("\u25cf Sound on") : QStringLiteral("\u25cb Sound off");
}

void SoundIndicator::setRunning(bool running) {
    if (running == running_) {
        return;
    }
    running_ = running;
    setText(textFor(running));
}

// Both texts are measured whatever the state: at 66 and 70 pixels, without margins, the width is
// 74 either way.
QSize SoundIndicator::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    const int width = std::max(metrics.horizontalAdvance(textFor(true)),
                               metrics.horizontalAdvance(textFor(false)));
    const QMargins margins = contentsMargins();
    return {width + 2 * margin() + margins.left() + margins.right() + 4,
            QLabel::sizeHint().height()};
}

// Keeps a layout from squeezing the label below the room for either text.
QSize SoundIndicator::minimumSizeHint() const {
    return sizeHint();
}
