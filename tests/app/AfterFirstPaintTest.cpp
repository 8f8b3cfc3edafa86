#include "app/AfterFirstPaint.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "tests/app/OffscreenApp.h"

namespace {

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
        if (c.shown) {
            window.update();  // a later paint runs nothing
        }
        QTest::qWait(100);
        EXPECT_EQ(runs, 1) << (c.shown ? "shown" : "never shown");
    }
}

}  // namespace
