#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/WholeProcess.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"

// The built instrument as a user meets it: an X server, a JACK server, the executable, and
// Start and a key pressed from outside the process.
namespace {

using namespace std::chrono_literals;
using wholeProcess::Child;
using wholeProcess::readFile;
using wholeProcess::VirtualDisplay;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// What the driver says to the test starts with this.
const std::string kSaid = "press_keys: ";

TEST(WholeProcess, StartAndAKeyPressedFromOutsideSoundThroughJack) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start\n" << VirtualDisplay::output();
    JackTestServer server;
    ASSERT_TRUE(server.start(44100, 256)) << server.failure();
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());

    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    // The instrument's settings, autosave and log go to places of the test's own, never the
    // user's nor another test run's.
    const std::string own =
        testing::TempDir() + "justkeys_whole_process_" + std::to_string(getpid());
    setenv("XDG_CONFIG_HOME", (own + "_config").c_str(), 1);
    setenv("XDG_DATA_HOME", (own + "_data").c_str(), 1);
    const std::string logPath = own + ".log";
    const auto outputs = [&] {
        return VirtualDisplay::output() + "justkeys said:\n" + readFile(logPath);
    };
    Child driver({"dbus-run-session", "--", "/usr/bin/python3", JUSTKEYS_PRESS_KEYS_SCRIPT,
                  JUSTKEYS_EXECUTABLE, logPath});
    ASSERT_TRUE(driver.started());
    ASSERT_EQ(driver.receive(60s, kSaid), "started") << outputs();

    // The instrument's JACK client exists once its output runs.
    ASSERT_TRUE(recorder.connectTo("justkeys", 10000)) << outputs();
    // A cycle the server missed may leave a gap in the recording, or the output may play the
    // note's place before its samples are in: a note heard wrong while the server told xruns
    // is pressed again, up to three presses, and the test skips when the third was spoiled too.
    for (int press = 1;; ++press) {
        recorder.take();
        const int64_t before = recorder.framesSeen();
        const int xruns = recorder.xruns();
        driver.send("press");
        ASSERT_EQ(driver.receive(20s, kSaid), "pressed") << outputs();
        ASSERT_TRUE(recorder.recordUntil(before + 44100)) << outputs();
        recorder.take();

        const auto from = static_cast<std::ptrdiff_t>(before);
        const std::vector<float> left(recorder.left().begin() + from, recorder.left().end());
        const std::vector<float> right(recorder.right().begin() + from, recorder.right().end());
        const int64_t onset = capture::firstAbove(left, 0.01F);
        ASSERT_GE(onset, 0) << "nothing was heard\n" << outputs();
        // Inside the note's 100 ms sustain, past the 10 ms attack.
        const auto begin = static_cast<std::size_t>(onset) + 600;
        const std::size_t end = begin + 3500;
        ASSERT_LE(end, left.size());
        const double heardLeft = capture::frequency(left, begin, end, 44100.0);
        const double heardRight = capture::frequency(right, begin, end, 44100.0);
        const int missed = recorder.xruns() - xruns;
        const bool right660 =
            std::fabs(heardLeft - 660.0) <= 2.0 && std::fabs(heardRight - 660.0) <= 2.0;
        if (right660 || missed == 0) {
            EXPECT_NEAR(heardLeft, 660.0, 2.0);
            EXPECT_NEAR(heardRight, 660.0, 2.0);
            break;
        }
        if (press == 3) {
            driver.send("quit");
            static_cast<void>(driver.receive(30s, kSaid));
            GTEST_SKIP() << "the server missed " << missed << " cycles as the third press played, "
                         << "heard at " << heardLeft << " Hz: a gap, not the note's pitch";
        }
        std::printf("the server missed %d cycles, heard at %.2f Hz: pressed again\n", missed,
                    heardLeft);
    }

    // Row 2's first two keys by their places: Q on a US layout, Z where a French one has it.
    driver.send("type");
    ASSERT_EQ(driver.receive(20s, kSaid), "typed") << outputs();
    // Row 2's third key, held for two seconds under a fast repeat, plays once.
    driver.send("hold");
    ASSERT_EQ(driver.receive(20s, kSaid), "held") << outputs();

    driver.send("quit");
    EXPECT_EQ(driver.receive(30s, kSaid), "exit 0") << outputs();
    EXPECT_EQ(driver.wait(30s), 0) << outputs();
    const std::string log = readFile(logPath);
    EXPECT_NE(log.find("In GlueAll startAll, gen startGen returned YES.\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("gen render called with freq = 660.000000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("gen render called with freq = 242.000000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("gen render called with freq = 264.000000\n"), std::string::npos) << log;
    EXPECT_EQ(occurrences(log, "gen render called with freq = 286.000000\n"), 1U) << log;
    // Quitting stops the output before the process ends.
    EXPECT_NE(log.find("In GlueAll stopAll, gen stopGen returned YES.\n"), std::string::npos)
        << log;
}

}  // namespace
