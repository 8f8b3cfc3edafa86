#include "platform/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/LogCapture.h"

TEST(Log, LinesReachSinksAsWritten) {
    LogCapture capture;
    platform::logLine("In Stack - pop, stack is empty.");
    platform::logFormat("gen render called with freq = %f", 440.0);
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"In Stack - pop, stack is empty.",
                                        "gen render called with freq = 440.000000"}));
}

TEST(Log, RemovedSinkHearsNothing) {
    std::vector<std::string> heard;
    const int handle =
        platform::addLogSink([&](const std::string& line) { heard.push_back(line); });
    platform::logLine("first");
    platform::removeLogSink(handle);
    platform::logLine("second");
    EXPECT_EQ(heard, std::vector<std::string>{"first"});
}

TEST(Log, LinesFromManyThreadsStayWhole) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 100; ++i) {
                platform::logLine("a line that must not be torn");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 400u);
    for (const auto& line : lines) {
        EXPECT_EQ(line, "a line that must not be torn");
    }
}
