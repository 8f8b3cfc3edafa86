#include "app/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

void FramePacer::pace(QWidget& window) {
    new FramePacer(window);
}

FramePacer::FramePacer(QWidget& window) : QObject(&window), window_(window) {
    frameEnd_.setSingleShot(true);
    frameEnd_.setTimerType(Qt::PreciseTimer);
    connect(&frameEnd_, &QTimer::timeout, this, &FramePacer::paintDeferred);
    window_.installEventFilter(this);
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_ || event->type() != QEvent::UpdateRequest) {
        return false;
    }
    if (passing_) {
        passing_ = false;
    } else if (frameEnd_.isActive()) {
        return true;  // painted at the frame's end, with what else goes stale until then
    } else if (sinceLastPaint_.isValid()) {
        const auto since = std::chrono::milliseconds(sinceLastPaint_.elapsed());
        if (since < kFrame) {
            frameEnd_.start(kFrame - since);
            return true;
        }
    }
    sinceLastPaint_.start();
    return false;
}

void FramePacer::paintDeferred() {
    // Qt asks once and waits for the window's paint before it asks again: ask in its place.
    passing_ = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window_, &request);
}
