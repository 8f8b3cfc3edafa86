#pragma once

#include <QApplication>

#include <cstdlib>
#include <memory>

// One QApplication per test process on the offscreen platform, made by the first test that
// needs widgets and kept until the process exits.
inline QApplication& offscreenApp() {
    static int argc = 1;
    static char name[] = "justkeys-test";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}
