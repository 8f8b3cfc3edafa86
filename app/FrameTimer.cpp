/*
 * Holds a due time and calls the timeout once it has passed. The first start() looks for the
 * window's pacer and joins its list; from then on the pacer, told of each new or cleared due time,
 * sets this timer off. Without a pacer a QTimer of its own does so.
 */
#include "app/FrameTimer.h"

#include <QTimer>
#include <QWidget>

#include <utility>

FrameTimer::FrameTimer(QWidget& widget, std::function<void()> timeout)
    : widget_(&widget), timeout_(std::move(timeout)) {}

FrameTimer::~FrameTimer() {
    if (pacer_) {
        pacer_->forget(this);
    }
    delete unpaced_;
}

void FrameTimer::start(std::chrono::milliseconds after) {
    if (!widget_) {
        return;
    }
    if (!paceLooked_) {
        // Looked for once, as a note starts its timers: the window's widgets stay in it.
        paceLooked_ = true;
        pacer_ = FramePacer::of(*widget_);
        if (pacer_) {
            pacer_->timers_.push_back(this);
        }
    }
    due_ = FramePacer::Clock::now() + after;
    if (pacer_) {
        pacer_->timerChanged();
        return;
    }
    if (!unpaced_) {
        unpaced_ = new QTimer(widget_);
        unpaced_->setSingleShot(true);
        unpaced_->setTimerType(Qt::PreciseTimer);
        QObject::connect(unpaced_, &QTimer::timeout, widget_, [this] {
            // Cleared before the timeout runs, so isActive() is already false in it and the
            // timeout may start the timer again.
            due_.reset();
            goOff();
        });
    }
    unpaced_->start(after);
}

void FrameTimer::stop() {
    if (!due_) {
        return;
    }
    due_.reset();
    if (unpaced_) {
        unpaced_->stop();
    }
    if (pacer_) {
        pacer_->timerChanged();
    }
}

void FrameTimer::goOff() {
    if (widget_) {
        timeout_();
    }
}
