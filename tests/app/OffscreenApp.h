#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

// One QApplication per test process on the offscreen platform, made by the first test that
// needs widgets and destroyed after the last test, while Qt's own statics still live.
class OffscreenAppEnvironment : public ::testing::Environment {
  public:
    static QApplication*& app() {
        static QApplication* instance = nullptr;
        return instance;
    }
    void TearDown() override {
        delete app();
        app() = nullptr;
    }
};

inline const ::testing::Environment* const kOffscreenAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new OffscreenAppEnvironment);

inline QApplication& offscreenApp() {
    static int argc = 1;
    static char name[] = "justkeys-test";
    static char* argv[] = {name, nullptr};
    if (OffscreenAppEnvironment::app() == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        OffscreenAppEnvironment::app() = new QApplication(argc, argv);
    }
    return *OffscreenAppEnvironment::app();
}
