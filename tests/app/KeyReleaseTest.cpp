#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/OutputLimiter.h"
#include "tests/app/WholeProcess.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"

// The built instrument under Xvfb on the test's JACK server, a held note played from outside
// with a real key press and release of the X server: the note ends as the key comes up.
namespace {

using namespace std::chrono_literals;
using wholeProcess::Child;
using wholeProcess::readFile;
using wholeProcess::VirtualDisplay;

constexpr int kRate = 44100;
// A period of 11.6 ms: the window's event loop has at least that to take a release, while one
// that waits 30 ms ends its note at least 18 ms late here still.
constexpr int kPeriod = 512;
constexpr int kReleaseFrames = kRate * 150 / 1000;  // the Sound box's release by default
constexpr uint8_t kKeycodeE = 26;                   // row 2's third key

// Runs a command to its end; its exit status.
int run(const std::vector<std::string>& command) {
    Child child(command);
    return child.wait(60s);
}

struct ConnectionFree {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Whether the X server has the key down now, as a round trip to it tells.
bool keyDown(xcb_connection_t* connection, uint8_t keycode) {
    std::unique_ptr<xcb_query_keymap_reply_t, decltype(&std::free)> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr), &std::free);
    return keymap && (keymap->keys[keycode / 8] & (1U << (keycode % 8))) != 0;
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A _NET_WM_PING to `window`'s client, answered on the root window, where the test stands in
// for a window manager. The client takes its X events in order on its main thread, and hands a
// key event to its widgets before it takes the next batch: once a second ping sent after the
// first one's answer is answered too, the main thread has taken every event the X server queued
// for it before the first. That is when the instrument can be asked to have acted, however long
// a busy machine kept its main thread waiting.
class Pinger {
  public:
    Pinger(xcb_connection_t* connection, xcb_window_t window)
        : connection_(connection),
          window_(window),
          root_(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root),
          protocols_(atomNamed(connection, "WM_PROTOCOLS")),
          ping_(atomNamed(connection, "_NET_WM_PING")) {
        // The client answers to the root window's structure listeners and its window manager;
        // the test listens as the first, and leaves the redirection to the second.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }

    // Sends a ping; true once its answer came, false if none came while `waiting` was true.
    template <typename Waiting>
    bool roundTrip(Waiting waiting) {
        const uint32_t serial = ++serial_;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window_;
        message.type = protocols_;
        message.data.data32[0] = ping_;
        message.data.data32[1] = serial;  // the timestamp, echoed back
        message.data.data32[2] = window_;
        xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
        pollfd connectionFd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        while (waiting()) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event,
                                                                                       &std::free);
                if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) {
                    continue;
                }
                const auto& answer = *reinterpret_cast<xcb_client_message_event_t*>(event);
                if (answer.window == root_ && answer.data.data32[0] == ping_ &&
                    answer.data.data32[1] == serial) {
                    return true;
                }
            }
            if (xcb_connection_has_error(connection_) != 0) {
                return false;
            }
            poll(&connectionFd, 1, 10);
        }
        return false;
    }

  private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_window_t root_;
    xcb_atom_t protocols_;
    xcb_atom_t ping_;
    uint32_t serial_ = 0;
};

TEST(KeyRelease, AReleasedKeyEndsItsHeldNoteWithinOnePeriod) {
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start\n" << VirtualDisplay::output();
    JackTestServer server;
    ASSERT_TRUE(server.start(kRate, kPeriod)) << server.failure();
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    const std::unique_ptr<xcb_connection_t, ConnectionFree> x(
        xcb_connect(display.name().c_str(), nullptr));
    ASSERT_EQ(xcb_connection_has_error(x.get()), 0) << "no connection to the X server";

    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    // The instrument's settings, autosave and log go to places of the test's own, never the
    // user's nor another test run's.
    const std::string own = testing::TempDir() + "justkeys_key_release_" + std::to_string(getpid());
    setenv("XDG_CONFIG_HOME", (own + "_config").c_str(), 1);
    setenv("XDG_DATA_HOME", (own + "_data").c_str(), 1);
    const std::string logPath = own + ".log";
    const auto outputs = [&] {
        return VirtualDisplay::output() + "justkeys said:\n" + readFile(logPath);
    };
    Child instrument({JUSTKEYS_EXECUTABLE}, logPath);
    ASSERT_TRUE(instrument.started());
    Child search({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^justkeys"});
    const std::string window = search.receive(60s);
    ASSERT_FALSE(window.empty()) << outputs();
    Pinger pinger(x.get(), static_cast<xcb_window_t>(std::stoul(window)));
    ASSERT_EQ(run({"xdotool", "windowfocus", "--sync", window}), 0) << outputs();
    // Start, Held mode, and a fast key repeat, so that the key repeats while it is held.
    ASSERT_EQ(run({"xdotool", "key", "--clearmodifiers", "F5", "ctrl+2"}), 0) << outputs();
    ASSERT_EQ(run({"xset", "r", "rate", "200", "50"}), 0);
    ASSERT_TRUE(recorder.connectTo("justkeys", 20000)) << outputs();

    ASSERT_EQ(run({"xdotool", "keydown", "e"}), 0);
    // The note's onset, within ten seconds of frames.
    int64_t onset = -1;
    const int64_t pressedBy = recorder.framesSeen();
    while (onset < 0 && recorder.framesSeen() < pressedBy + 10 * kRate) {
        ASSERT_TRUE(recorder.recordUntil(recorder.framesSeen() + kPeriod)) << outputs();
        recorder.take();
        onset = capture::firstAbove(recorder.left(), 0.01F);
    }
    ASSERT_GE(onset, 0) << "the key played nothing\n" << outputs();
    // Half a second of the key's repeats.
    ASSERT_TRUE(recorder.recordUntil(onset + kRate / 2));

    Child keyUp({"xdotool", "keyup", "e"});
    ASSERT_TRUE(keyUp.started());
    // The key came up after the server answered the last query that had it down, and so after
    // the frame that was to come then.
    int64_t releasedAfter = recorder.framesSeen();
    const int64_t releasing = releasedAfter;
    for (int64_t before = releasedAfter; keyDown(x.get(), kKeycodeE);
         before = recorder.framesSeen()) {
        releasedAfter = before;
        ASSERT_LT(before, releasing + 10 * kRate) << "the key did not come up";
    }
    // The frame by which the instrument had taken the release.
    const int xrunsBefore = recorder.xruns();
    const auto inTime = [&] { return recorder.framesSeen() < releasing + 10 * kRate; };
    ASSERT_TRUE(pinger.roundTrip(inTime) && pinger.roundTrip(inTime))
        << "the instrument's window answered no ping\n"
        << outputs();
    const int64_t taken = recorder.framesSeen();
    ASSERT_TRUE(recorder.recordUntil(taken + kReleaseFrames + kRate / 2));
    recorder.take();
    const int64_t end = capture::lastAbove(recorder.left(), 0.0F);
    ASSERT_GT(end, releasedAfter) << "the note ended before the key came up\n" << outputs();
    const int64_t late = end - taken - kReleaseFrames;
    std::cout << "the note ended " << end - releasedAfter - kReleaseFrames
              << " frames past the key's release and its own, " << late
              << " past the instrument's taking it, which was " << taken - releasedAfter
              << " frames after the release\n";
    // The release began with the period after the one the instrument took it in, or the next
    // one, and is heard after the output limiter's look-ahead.
    const auto heard = static_cast<int64_t>(1 + platform::OutputLimiter::delayFrames(kRate));
    if (late > kPeriod + heard && recorder.xruns() > xrunsBefore) {
        GTEST_SKIP() << "the server missed " << recorder.xruns() - xrunsBefore
                     << " cycles while the key came up, and the release may have waited for them";
    }
    EXPECT_LE(late, kPeriod + heard) << outputs();
    EXPECT_NE(readFile(logPath).find("voice note on with freq = 286.000000, velocity 100\n"),
              std::string::npos)
        << "played as a held note\n"
        << outputs();
    EXPECT_EQ(keyUp.wait(60s), 0);
}

}  // namespace
