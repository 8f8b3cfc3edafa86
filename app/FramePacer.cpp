#include "app/FramePacer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

#include "app/FrameTimer.h"

void FramePacer::pace(QWidget& window) {
    new FramePacer(window);
}

FramePacer* FramePacer::of(const QWidget& widget) {
    return widget.window()->findChild<FramePacer*>(QString(), Qt::FindDirectChildrenOnly);
}

FramePacer::FramePacer(QWidget& window) : QObject(&window), window_(window) {
    frameEnd_.setSingleShot(true);
    frameEnd_.setTimerType(Qt::PreciseTimer);
    connect(&frameEnd_, &QTimer::timeout, this, &FramePacer::frameEnded);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &FramePacer::aboutToSleep);
    window_.installEventFilter(this);
}

void FramePacer::aboutToSleep() {
    if (frameDue_ && Clock::now() >= *frameDue_) {
        frameEnded();
    }
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_ || event->type() != QEvent::UpdateRequest) {
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (passing_) {
        passing_ = false;
    } else if (paintWaiting_) {
        return true;  // painted at the frame's end, with what else goes stale until then
    } else if (lastPaint_ && now - *lastPaint_ < kFrame) {
        paintWaiting_ = true;
        arm();
        return true;
    }
    lastPaint_ = now;
    arm();  // the timers keep to the frames counted from this paint
    return false;
}

void FramePacer::frameEnded() {
    frameDue_.reset();
    const bool changed = runDue(Clock::now());
    if (paintWaiting_ || changed) {
        paintWaiting_ = false;
        // What the timers made stale is painted now: the request their changes posted would
        // come a frame later.
        QCoreApplication::removePostedEvents(&window_, QEvent::UpdateRequest);
        // Qt asks once and waits for the window's paint before it asks again: ask in its place.
        passing_ = true;
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&window_, &request);
        passing_ = false;
    }
    arm();
}

bool FramePacer::runDue(Clock::time_point now) {
    bool ran = false;
    // A timeout may start or stop timers, this one among them: look again after each.
    for (bool again = true; again;) {
        again = false;
        for (FrameTimer* timer : timers_) {
            if (timer->due_ && *timer->due_ <= now) {
                timer->due_.reset();
                timer->goOff();
                ran = again = true;
                break;
            }
        }
    }
    return ran;
}

FramePacer::Clock::time_point FramePacer::frameEndFrom(Clock::time_point time) const {
    if (!lastPaint_ || time <= *lastPaint_) {
        return time;
    }
    const auto frames = (time - *lastPaint_ + kFrame - Clock::duration(1)) / kFrame;
    return *lastPaint_ + frames * kFrame;
}

void FramePacer::arm() {
    std::optional<Clock::time_point> next;
    if (paintWaiting_ && lastPaint_) {
        next = *lastPaint_ + kFrame;
    }
    for (const FrameTimer* timer : timers_) {
        if (timer->due_) {
            const Clock::time_point end = frameEndFrom(*timer->due_);
            next = next ? std::min(*next, end) : end;
        }
    }
    frameDue_ = next;
    if (next == armedFor_ && frameEnd_.isActive()) {
        return;
    }
    armedFor_ = next;
    if (!next) {
        frameEnd_.stop();
        return;
    }
    // Rounded up, so that what is due has come when the timer goes off.
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*next + kFrameGrace - Clock::now());
    frameEnd_.start(std::max(wait, std::chrono::milliseconds(0)));
}

void FramePacer::forget(const FrameTimer* timer) {
    std::erase(timers_, timer);
    arm();
}
