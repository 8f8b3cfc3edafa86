/*
 * Calls take_ on the main thread when the wake's descriptor becomes readable, or from a short
 * timer when there is no valid one; both paths meet in woken, which queues itself again while
 * take_ reports more.
 */
#include "app/CallbackWatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <utility>

CallbackWatch::CallbackWatch(audio::voices::CallbackWake& wake, std::function<bool()> take,
                             QObject* parent)
    : QObject(parent), wake_(wake), take_(std::move(take)) {
    if (wake_.isValid()) {
        notifier_ = new QSocketNotifier(wake_.fd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &CallbackWatch::woken);
    } else {
        fallback_ = new QTimer(this);
        fallback_->setInterval(kFallbackMilliseconds);
        connect(fallback_, &QTimer::timeout, this, &CallbackWatch::woken);
        fallback_->start();
    }
}

CallbackWatch::~CallbackWatch() {
    delete notifier_;  // while its descriptor is open
}

void CallbackWatch::woken() {
    wake_.take();  // first: a wake given from here on comes again
    if (take_() && !againPosted_) {
        // At most one repeat waits in the queue, so wakes during a flood do not each start a chain
        // of their own.
        againPosted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                againPosted_ = false;
                woken();
            },
            Qt::QueuedConnection);
    }
}
