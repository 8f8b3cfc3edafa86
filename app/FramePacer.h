#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

class QWidget;

// Paints a window at most once a frame. The repaint Qt asks for sooner than a frame after the
// window's last paint waits for that frame's end, and everything made stale meanwhile is
// painted with it: a run of notes repaints its keys, marks and last note together, not each
// change on its own. A change after a quiet frame paints at once. Main thread.
class FramePacer : public QObject {
  public:
    static constexpr std::chrono::milliseconds kFrame{33};

    // From now on for as long as `window`, a top-level widget, lives.
    static void pace(QWidget& window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit FramePacer(QWidget& window);
    void paintDeferred();

    QWidget& window_;
    QElapsedTimer sinceLastPaint_;
    QTimer frameEnd_;
    bool passing_ = false;
};
