#include "app/AfterFirstPaint.h"

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {

class FirstPaintWatch final : public QObject {
  public:
    FirstPaintWatch(QWidget& window, std::function<void()> then)
        : QObject(&window), window_(window), then_(std::move(then)) {
        window_.installEventFilter(this);
    }

    // Once: from the first paint's end, or from the fallback.
    void run() {
        if (!then_) {
            return;
        }
        window_.removeEventFilter(this);
        const std::function<void()> then = std::move(then_);
        then_ = nullptr;
        deleteLater();
        then();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint) {
            // The paint has not happened yet: it is this event. Queued, the step runs once
            // the whole window was painted and handed to the screen.
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return false;
    }

  private:
    QWidget& window_;
    std::function<void()> then_;
};

}  // namespace

void afterFirstPaint(QWidget& window, std::function<void()> then, int fallbackMilliseconds) {
    auto* const watch = new FirstPaintWatch(window, std::move(then));
    QTimer::singleShot(fallbackMilliseconds, watch, [watch] { watch->run(); });
}
