#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "app/InstrumentControllers.h"
#include "app/InstrumentWindow.h"
#include "app/status/StatusMessages.h"
#include "platform/AlsaErrors.h"
#include "tests/support/LogCapture.h"

// Start-up where no sound server answers: the status area names the back ends asked and why
// each gave no output, and the terminal gets the instrument's own lines, each once.
namespace {

// No server of the user's or of another test is found: names that no one runs.
const bool noServers = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "justkeys-no-server", 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/justkeys-no-server", 1);
    platform::routeAlsaErrorsToLog();  // as the executable does
    return true;
}();

TEST(NoSoundServer, TheStatusAreaNamesTheBackEndsAskedAndWhyEachFailed) {
    int argc = 1;
    char name[] = "justkeys_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    struct Case {
        const char* setting;
        const char* begins;  // the message, from its start
        std::vector<const char*> named;
        std::vector<const char*> unnamed;
    };
    const Case cases[] = {
        {"jack", "No sound output: JACK: no server running", {}, {"PulseAudio", "ALSA"}},
        {"pulse", "No sound output: PulseAudio: no server running", {}, {"JACK", "ALSA"}},
        {"alsa", "No sound output: ALSA: ", {}, {"JACK", "PulseAudio"}},
        {"",
         "No sound output: JACK: no server running; PulseAudio: no server running; ALSA: ",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("JUSTKEYS_AUDIO=") + c.setting);
        setenv("JUSTKEYS_AUDIO", c.setting, 1);
        InstrumentWindow window;
        InstrumentControllers controllers(window);
        std::ostringstream libraries;
        std::streambuf* const cerr = std::cerr.rdbuf(libraries.rdbuf());
        LogCapture log;
        controllers.startUp();
        // As the executable opens them: where they fail, RtMidi's errors are ours to tell.
        controllers.midi().openMidiInput();
        controllers.midiOutput().openMidiOutput();
        std::cerr.rdbuf(cerr);
        const StatusMessages& messages = window.messages();
        if (!QTest::qWaitFor([&] { return messages.has(MessageKind::OutputUnavailable); })) {
            ADD_FAILURE() << "no message of a missing output; a device of this machine may "
                             "answer: "
                          << messages.shownText().toStdString();
            continue;
        }
        const std::string shown = messages.shownText().toStdString();
        EXPECT_TRUE(shown.starts_with(c.begins)) << shown;
        for (const char* part : c.named) {
            EXPECT_NE(shown.find(part), std::string::npos) << shown;
        }
        for (const char* part : c.unnamed) {
            EXPECT_EQ(shown.find(part), std::string::npos) << shown;
        }
        EXPECT_EQ(libraries.str(), "") << "the libraries printed to the terminal themselves";
        const std::vector<std::string> lines = log.lines();
        const std::set<std::string> distinct(lines.begin(), lines.end());
        EXPECT_EQ(distinct.size(), lines.size()) << "a line came twice";
        controllers.midiOutput().closeMidiOutput();
        controllers.midi().closeMidiInput();
    }
}

}  // namespace
