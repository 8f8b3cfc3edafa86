/*
 * Checks that log lines arrive whole and in order, with control characters made visible, both in
 * the registered sinks and on standard error. Most tests log through the platform functions and
 * compare what a sink collected; one also points the process's standard error at a file for a
 * moment.
 */
#include "platform/Log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

// A formatted line is whole at every length, around the room a usual line is formatted in.
TEST(Log, FormattedLinesOfEveryLengthStayWhole) {
    // The format adds two characters, so texts of 254 to 257 give lines of 256 to 259, and the
    // empty text gives just "|7".
    for (const std::size_t length : {0UL, 1UL, 254UL, 255UL, 256UL, 257UL, 5000UL}) {
        const std::string text(length, 'x');
        LogCapture capture;
        platform::logFormat("%s|%d", text.c_str(), 7);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{text + "|7"}) << length;
    }
}

TEST(Log, RemovedSinkHearsNothing) {
    std::vector<std::string> heard;
    // The sink holds a reference to heard, so it must be removed before heard goes out of scope.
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
    // Read after the joins, when all 4 * 100 lines have been logged. A lost line changes the
    // count, a torn one its text.
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 400u);
    for (const auto& line : lines) {
        EXPECT_EQ(line, "a line that must not be torn");
    }
}

TEST(Log, ControlCharactersAreEscaped) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    // The zero byte needs the explicit length 3, or the string would end at "a". C2 9B is the
    // UTF-8 form of a C1 control, so both bytes are escaped, while C2 A0 with the same first byte
    // is kept, as is a lone C2 at the end. The C1 literal is split because "31" would otherwise be
    // read as more hex digits.
    const Case cases[] = {
        {"plain text: 1 ... 88", "plain text: 1 ... 88"},
        {"\x1b[31mred\x1b[0m", "\\x1B[31mred\\x1B[0m"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\nnew line\rback\x7F", "tab\\x09here\\x0Anew line\\x0Dback\\x7F"},
        {"\xC2\x9B"
         "31m C1 CSI",
         "\\xC2\\x9B31m C1 CSI"},
        {"caf\xC3\xA9 \xC2\xA0 kept", "caf\xC3\xA9 \xC2\xA0 kept"},  // letters and no-break space
        {"ends in \xC2", "ends in \xC2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::escapeControls(c.text), c.escaped);
    }
}

// The terminal gets the escaped line too: standard error caught in a file for the while.
TEST(Log, EscapedLinesReachStandardError) {
    char path[] = "/tmp/justkeys_log_test_XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(file, STDERR_FILENO);
    LogCapture capture;
    platform::logLine("MIDI port \x1b[31mred:out not found");
    // Flushed before the descriptor is put back, so that the line lands in the file.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Opening the path anew gives a read position of its own at the start, so no rewind is needed.
    std::ifstream written(path);
    const std::string text((std::istreambuf_iterator<char>(written)), {});
    close(file);
    unlink(path);
    EXPECT_EQ(text, "MIDI port \\x1B[31mred:out not found\n");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"MIDI port \\x1B[31mred:out not found"});
}
