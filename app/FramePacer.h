#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

class FrameTimer;
class QWidget;

// Paints a window at most once a frame. The repaint Qt asks for sooner than a frame after the
// window's last paint waits for that frame's end, and everything made stale meanwhile is
// painted with it: a run of notes repaints its keys, marks and last note together, not each
// change on its own. A change after a quiet frame paints at once. The window's frame timers
// (FrameTimer) go off at those frames' ends, just before their paint, so that the ends of many
// notes share one wake with each other and with the paint that shows them. What a frame's end
// brings is done when the thread next wakes for anything else, as it does for each note of a
// run, and by a timer of its own only when nothing has woken it a little after. Main thread.
class FramePacer : public QObject {
    Q_OBJECT

  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFrame{33};
    // How long past a frame's end the thread may sleep on before the pacer wakes it.
    static constexpr std::chrono::milliseconds kFrameGrace{10};

    // From now on for as long as `window`, a top-level widget, lives.
    static void pace(QWidget& window);
    // The pacer of the window `widget` is in, if that window is paced.
    static FramePacer* of(const QWidget& widget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    friend class FrameTimer;

    explicit FramePacer(QWidget& window);
    void frameEnded();
    void aboutToSleep();
    // Runs the timers due by `now`; whether any ran.
    bool runDue(Clock::time_point now);
    // The end of the first frame from `time` on, frames counted from the last paint.
    Clock::time_point frameEndFrom(Clock::time_point time) const;
    void arm();
    void timerChanged() { arm(); }
    void forget(const FrameTimer* timer);

    QWidget& window_;
    std::optional<Clock::time_point> lastPaint_;
    QTimer frameEnd_;
    std::optional<Clock::time_point> frameDue_;  // the end of the frame that brings something
    std::optional<Clock::time_point> armedFor_;
    bool paintWaiting_ = false;
    bool passing_ = false;
    std::vector<FrameTimer*> timers_;
};
