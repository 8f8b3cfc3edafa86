#pragma once

#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

#include "app/FramePacer.h"

class QWidget;

// A single-shot timer for a change of the looks: it goes off at the end of the first frame of
// the window its widget is in from its time on, just before that frame's paint. The window is
// the one the widget was in when the timer was first started. In a window no pacer paces it goes
// off at its time. Main thread.
class FrameTimer {
  public:
    // `timeout` runs while `widget` lives, and never after either is gone.
    FrameTimer(QWidget& widget, std::function<void()> timeout);
    ~FrameTimer();
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // Starts it anew, to go off `after` from now.
    void start(std::chrono::milliseconds after);
    void stop();
    bool isActive() const { return due_.has_value(); }

  private:
    friend class FramePacer;

    void goOff();

    QPointer<QWidget> widget_;
    std::function<void()> timeout_;
    std::optional<FramePacer::Clock::time_point> due_;
    bool paceLooked_ = false;
    QPointer<FramePacer> pacer_;
    QPointer<QTimer> unpaced_;  // in a window no pacer paces
};
