#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <cstdlib>

#include "app/GlueAll.h"
#include "app/InstrumentWindow.h"
#include "app/KeyButton.h"
#include "tests/app/WholeProcess.h"

// The window on xcb, on an X server of the test's own, while its keyboard layout changes.
namespace {

using namespace std::chrono_literals;
using wholeProcess::Child;
using wholeProcess::VirtualDisplay;

QString keyCap(GlueAll& glue, int row, int tag) {
    return static_cast<KeyButton*>(glue.key(row, tag))->keyCap();
}

TEST(KeyLabels, FollowTheKeyboardLayoutWhileTheWindowRuns) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start\n" << VirtualDisplay::output();
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Without a session bus libdbus would launch one through the X server, and keep what it
    // allocated for it to the end: the window needs none here.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    int argc = 1;
    char name[] = "justkeys_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    InstrumentWindow window;
    GlueAll glue(window);

    struct Layout {
        const char* name;
        const char* row2Key5;  // where US has Y
        const char* row4Key0;  // where US has Z
        const char* row3Key9;  // where US has ;
    };
    const Layout layouts[] = {{"us", "Y", "Z", ";"}, {"de", "Z", "Y", "Ö"}, {"us", "Y", "Z", ";"}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        Child setxkbmap({"setxkbmap", "-display", display.name(), layout.name});
        ASSERT_EQ(setxkbmap.wait(60s), 0) << "setxkbmap failed";
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return keyCap(glue, 2, 5) == QString::fromUtf8(layout.row2Key5);
        })) << keyCap(glue, 2, 5).toStdString();
        EXPECT_EQ(keyCap(glue, 4, 0), QString::fromUtf8(layout.row4Key0));
        EXPECT_EQ(keyCap(glue, 3, 9), QString::fromUtf8(layout.row3Key9));
    }
}

}  // namespace
