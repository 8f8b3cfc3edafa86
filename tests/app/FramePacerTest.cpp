#include "app/FramePacer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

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

  protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter(this).fillRect(rect(), value % 2 == 0 ? Qt::white : Qt::black);
        painted.push_back(value);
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

}  // namespace
