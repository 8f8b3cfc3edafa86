#include "app/FramePacer.h"
#include "app/FrameTimer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "tests/app/OffscreenApp.h"

namespace {

using namespace std::chrono_literals;

// A child that shows a number, and notes the number each paint showed.
class Counter : public QWidget {
  public:
    using QWidget::QWidget;
    int value = 0;
    std::vector<int> painted;
    std::function<void()> atNextPaint;

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter(this).fillRect(rect(), value % 2 == 0 ? Qt::white : Qt::black);
        painted.push_back(value);
        if (atNextPaint) {
            std::exchange(atNextPaint, nullptr)();
        }
    }
};

// When the window's repaints went ahead, in milliseconds since the window was made. Installed
// before the pacer, so that it sees only the repaints the pacer let through.
class RepaintTimes : public QObject {
  public:
    explicit RepaintTimes(QWidget& window) {
        clock.start();
        window.installEventFilter(this);
    }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) {
            times.push_back(clock.elapsed());
        }
        return false;
    }
    QElapsedTimer clock;
    std::vector<qint64> times;
};

class FramePacerTest : public ::testing::Test {
  protected:
    FramePacerTest() {
        window.resize(200, 100);
        counter->setGeometry(10, 10, 50, 50);
        FramePacer::pace(window);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
    }

    QApplication& app = offscreenApp();
    QWidget window;
    RepaintTimes repaints{window};
    Counter* counter = new Counter(&window);
};

constexpr qint64 kFrameMs = FramePacer::kFrame.count();

// Changes come faster than frames: the window paints at most once a frame, and its last paint
// shows the last change.
TEST_F(FramePacerTest, ChangesFasterThanFramesPaintOnceAFrameAndTheLastIsShown) {
    QElapsedTimer changing;
    changing.start();
    int changes = 0;
    while (changing.elapsed() < 6 * kFrameMs) {
        counter->value = ++changes;
        counter->update();
        QApplication::processEvents();
    }
    const qint64 changedFor = changing.elapsed();
    QTRY_VERIFY(!counter->painted.empty() && counter->painted.back() == changes);

    ASSERT_GE(repaints.times.size(), 2U);
    for (std::size_t i = 1; i < repaints.times.size(); ++i) {
        // Half a frame spare: the pacer's clock and this one are read a few calls apart.
        EXPECT_GE(repaints.times[i] - repaints.times[i - 1], kFrameMs / 2) << "repaint " << i;
    }
    EXPECT_LE(counter->painted.size(), static_cast<std::size_t>(changedFor / kFrameMs + 3))
        << changes << " changes in " << changedFor << " ms";
}

// A change after a quiet frame is painted in the same turn of the event loop, not a frame
// later.
TEST_F(FramePacerTest, AChangeAfterAQuietFramePaintsAtOnce) {
    QTRY_VERIFY(repaints.times.empty() ||
                repaints.clock.elapsed() - repaints.times.back() > kFrameMs);
    const std::size_t before = counter->painted.size();
    counter->value = 7;
    counter->update();
    QApplication::processEvents();
    ASSERT_EQ(counter->painted.size(), before + 1);
    EXPECT_EQ(counter->painted.back(), 7);
}

// Timers due within one frame go off together at its end, none before its time, and the one
// paint that follows shows what they changed.
TEST_F(FramePacerTest, TimersDueInAFrameGoOffTogetherJustBeforeItsPaint) {
    struct Went {
        qint64 at = -1;
        std::size_t paintsBefore = 0;
    };
    const std::chrono::milliseconds afters[] = {1ms, 5ms, 9ms};
    std::vector<Went> went(std::size(afters));
    std::vector<std::unique_ptr<FrameTimer>> timers;
    QElapsedTimer since;
    std::size_t paintsBefore = 0;
    // Started in a paint, from which the frames count: all are due well before its frame ends.
    counter->atNextPaint = [&] {
        since.start();
        paintsBefore = counter->painted.size();
        for (std::size_t i = 0; i < went.size(); ++i) {
            timers.push_back(std::make_unique<FrameTimer>(*counter, [&, i] {
                went[i] = {since.elapsed(), counter->painted.size()};
                counter->value = static_cast<int>(i) + 100;
                counter->update();
            }));
            timers.back()->start(afters[i]);
        }
    };
    counter->update();
    QTRY_COMPARE(timers.size(), went.size());
    EXPECT_TRUE(timers.back()->isActive());
    QTRY_VERIFY(!timers.back()->isActive());
    QApplication::processEvents();
    for (std::size_t i = 0; i < went.size(); ++i) {
        // The clock started a little after the pacer's, within the same paint.
        EXPECT_GE(went[i].at, FramePacer::kFrame.count() - 1)
            << "timer " << i << " before the frame's end";
        EXPECT_EQ(went[i].paintsBefore, paintsBefore) << "timer " << i << " waited for a paint";
        EXPECT_FALSE(timers[i]->isActive());
    }
    ASSERT_EQ(counter->painted.size(), paintsBefore + 1) << "one paint for all of them";
    EXPECT_EQ(counter->painted.back(), 102);
}

// Stopped, restarted or gone, a timer goes off at most once, at its last start's time; in a
// window no pacer paces it goes off all the same.
TEST_F(FramePacerTest, ATimerGoesOffOnceForItsLastStartOrNotAtAll) {
    QWidget unpaced;
    for (QWidget* widget : {static_cast<QWidget*>(counter), &unpaced}) {
        SCOPED_TRACE(widget == counter ? "paced" : "unpaced");
        int stoppedWent = 0;
        int restartedWent = 0;
        int goneWent = 0;
        FrameTimer stopped(*widget, [&] { ++stoppedWent; });
        FrameTimer restarted(*widget, [&] { ++restartedWent; });
        auto gone = std::make_unique<FrameTimer>(*widget, [&] { ++goneWent; });
        QElapsedTimer since;
        since.start();
        stopped.start(1ms);
        restarted.start(1ms);
        gone->start(1ms);
        stopped.stop();
        EXPECT_FALSE(stopped.isActive());
        restarted.start(3 * FramePacer::kFrame);
        gone.reset();
        QTRY_COMPARE(restartedWent, 1);
        EXPECT_GE(since.elapsed(), 3 * FramePacer::kFrame.count());
        QTest::qWait(static_cast<int>(FramePacer::kFrame.count()));
        EXPECT_EQ(restartedWent, 1);
        EXPECT_EQ(stoppedWent, 0);
        EXPECT_EQ(goneWent, 0);
    }
}

}  // namespace
