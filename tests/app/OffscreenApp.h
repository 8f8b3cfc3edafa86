#pragma once

#include <QApplication>

#include <cstdlib>

// One QApplication per test process on the offscreen platform, made by the first test that
// needs widgets. It is never destroyed: at static destruction Qt's own statics may be gone
// already, and the process ends right after.
inline QApplication& offscreenApp() {
    static int argc = 1;
    static char name[] = "justkeys-test";
    static char* argv[] = {name, nullptr};
    static QApplication* const app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}
