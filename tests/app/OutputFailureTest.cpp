#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/InstrumentFixture.h"

using Lines = std::vector<std::string>;

// A JACK output asked for, and no JACK server to be had: set before the window starts up.
namespace {
const bool noJackServer = [] {
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "justkeys-no-server", 1);
    return true;
}();
}  // namespace

TEST_F(InstrumentTest, WhenStartingFailsKeysGoOnLoggingNotRunning) {
    click(Instrument::ui().startAll);
    const Lines lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "In GlueAll startAll, gen startGen returned NO.");
    EXPECT_FALSE(glue::running);
    for (int press = 0; press < 2; ++press) {
        log.clear();
        click(Instrument::row(3).key(9));
        EXPECT_EQ(log.lines(), Lines{"output unit not running"});
    }
    EXPECT_EQ(glue::lastNote, 22.0);
}
