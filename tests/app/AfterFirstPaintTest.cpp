#include "app/AfterFirstPaint.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include "tests/app/OffscreenApp.h"

namespace {

// Counts the paints of a window.
class PaintCount final : public QObject {
  public:
    explicit PaintCount(QWidget& window) : window_(window) { window_.installEventFilter(this); }
    ~PaintCount() override { window_.removeEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        count += watched == &window_ && event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }

  private:
    QWidget& window_;
};

// The step runs once, after the paint it waited for, or after the fallback when no paint comes.
TEST(AfterFirstPaint, RunsOnceAfterThePaintOrTheFallback) {
    offscreenApp();
    struct Case {
        bool shown;
        int fallbackMilliseconds;
    };
    for (const Case c : {Case{true, 60'000}, Case{false, 50}}) {
        QWidget window;
        bool painted = false;
        int runs = 0;
        afterFirstPaint(
            window,
            [&] {
                painted = window.testAttribute(Qt::WA_WState_Visible) && window.isVisible();
                ++runs;
            },
            c.fallbackMilliseconds);
        if (c.shown) {
            window.show();
            EXPECT_EQ(runs, 0) << "not before the window was painted";
        }
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 5000);
        EXPECT_EQ(painted, c.shown);
        if (c.shown) {  // a later paint runs nothing
            PaintCount paints(window);
            window.update();
            EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 5000));
        }
        // The watch goes with its filter and its fallback's timer: nothing is left to run it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.children().isEmpty(); }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(runs, 1) << (c.shown ? "shown" : "never shown");
    }
}

}  // namespace
