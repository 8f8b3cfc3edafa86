#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/MidiMap.h"
#include "platform/MidiInput.h"
#include "tests/support/JackMidiSource.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/LogCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A MIDI controller on the test's JACK server, playing into one port.
class Controller {
  public:
    explicit Controller(const std::string& target) {
        connected_ = out_.open("controller") && out_.connectTo(target);
    }
    bool connected() const { return connected_; }
    void send(const std::vector<Bytes>& messages) {
        for (const Bytes& message : messages) {
            out_.send(message);
        }
    }

  private:
    JackMidiSource out_;
    bool connected_ = false;
};

// The instrument's MIDI side as the window wires it: note-ons handed over from RtMidi's thread,
// mapped to keys on the receiving thread.
class MidiPlay : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start(44100, 256)) << server_.failure();
        ASSERT_TRUE(openInput());
    }

    bool openInput() {
        return input_.open([this](platform::MidiNoteOn noteOn) {
            std::lock_guard lock(mutex_);
            received_.push_back(noteOn);
            arrived_.notify_all();
        });
    }

    // The keys played by the first `count` note-ons to arrive, or fewer after ten seconds.
    std::vector<KeyPosition> keysOfNoteOns(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(10),
                          [&] { return received_.size() >= count; });
        std::vector<KeyPosition> keys;
        for (const auto& noteOn : received_) {
            if (const auto key = map_.keyForNoteOn(noteOn.note, noteOn.velocity)) {
                keys.push_back(*key);
            }
        }
        received_.clear();
        return keys;
    }

    JackTestServer server_;
    MidiMap map_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<platform::MidiNoteOn> received_;
    // A controller playing into the input, which goes after the input: libjack's notification
    // thread walks a client's ports without a lock when the server's graph changes (as when a
    // client leaves), so RtMidi's closing of the input's port at that moment crashed now and
    // then.
    Controller& controller() { return controller_.emplace("justkeys-midi:justkeys"); }
    std::optional<Controller> controller_;
    platform::MidiInput input_;
};

TEST_F(MidiPlay, OpensItsPortOnJack) {
    EXPECT_EQ(input_.apiName(), "JACK");
    Controller& controller = this->controller();
    EXPECT_TRUE(controller.connected());
}

TEST_F(MidiPlay, NoteOnsOnAnyChannelPlayTheirKeys) {
    Controller& controller = this->controller();
    ASSERT_TRUE(controller.connected());
    controller.send({{0x90, 36, 100},
                     {0x91, 45, 1},
                     {0x95, 46, 127},
                     {0x9F, 55, 64},
                     {0x90, 56, 64},
                     {0x90, 65, 64},
                     {0x90, 66, 64},
                     {0x90, 75, 64}});
    EXPECT_EQ(
        keysOfNoteOns(8),
        (std::vector<KeyPosition>{{1, 0}, {1, 9}, {2, 0}, {2, 9}, {3, 0}, {3, 9}, {4, 0}, {4, 9}}));
}

TEST_F(MidiPlay, NoteOffsOtherMessagesAndNotesOutsideTheMapPlayNothing) {
    Controller& controller = this->controller();
    ASSERT_TRUE(controller.connected());
    LogCapture log;
    controller.send({
        {0x90, 40, 0},     // note-on with velocity 0: a note-off
        {0x80, 41, 64},    // note-off
        {0xB0, 7, 100},    // control change
        {0xC0, 5},         // program change
        {0xE0, 0, 64},     // pitch bend
        {0xA0, 42, 50},    // key pressure
        {0x90, 35, 100},   // below the first note
        {0x90, 76, 100},   // above the fortieth
        {0x9A, 127, 100},  // the highest note
        {0x90, 50, 80},    // plays, and shows that everything before it has arrived
    });
    // The velocity-0 note-on and the three notes outside the map arrive as note-ons.
    EXPECT_EQ(keysOfNoteOns(5), (std::vector<KeyPosition>{{2, 4}}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_F(MidiPlay, FollowsTheFirstNote) {
    ASSERT_TRUE(map_.setFirstNote(60));
    Controller& controller = this->controller();
    ASSERT_TRUE(controller.connected());
    controller.send({{0x90, 36, 100}, {0x90, 60, 100}, {0x90, 99, 100}, {0x90, 100, 100}});
    EXPECT_EQ(keysOfNoteOns(4), (std::vector<KeyPosition>{{1, 0}, {4, 9}}));
}

TEST_F(MidiPlay, ConnectsToASourceAndNotesWhenItGoes) {
    auto keyboard = std::make_unique<JackMidiSource>();
    ASSERT_TRUE(keyboard->open("keyboard"));
    const auto sources = input_.sourcePorts();
    ASSERT_NE(std::find(sources.begin(), sources.end(), "keyboard:out"), sources.end());

    LogCapture log;
    ASSERT_TRUE(input_.connectTo("keyboard:out"));
    EXPECT_EQ(input_.connectedPort(), "keyboard:out");
    EXPECT_TRUE(input_.checkConnection());
    keyboard->send({0x90, 47, 100});
    EXPECT_EQ(keysOfNoteOns(1), (std::vector<KeyPosition>{{2, 1}}));

    keyboard.reset();
    EXPECT_FALSE(input_.checkConnection());
    EXPECT_TRUE(input_.checkConnection());
    EXPECT_EQ(input_.connectedPort(), "");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"MIDI input connected to keyboard:out",
                                                     "MIDI port keyboard:out disappeared"}));

    // The instrument's own port plays on.
    Controller& controller = this->controller();
    ASSERT_TRUE(controller.connected());
    controller.send({{0x90, 75, 100}});
    EXPECT_EQ(keysOfNoteOns(1), (std::vector<KeyPosition>{{4, 9}}));
}

TEST_F(MidiPlay, ConnectingToAnUnknownPortFails) {
    LogCapture log;
    EXPECT_FALSE(input_.connectTo("nowhere:out"));
    EXPECT_FALSE(input_.connectTo(""));
    EXPECT_EQ(input_.connectedPort(), "");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"MIDI port nowhere:out not found",
                                                     "MIDI port  not found"}));
}

// Quitting after the server was killed crashed in libjack as RtMidi closed its port: the input
// of a lost server is let go without a call into it, and opens on the next server.
TEST_F(MidiPlay, TheInputOfAServerThatWentAwayIsLetGoAndOpensOnTheNext) {
    LogCapture log;
    server_.stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (input_.isOpen() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(input_.isOpen());
    // libjack's shutdown callback, which must be async-signal-safe, only flagged the loss: the
    // main thread tells it, as it next uses the input.
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    EXPECT_EQ(input_.sourcePorts(), std::vector<std::string>{});
    EXPECT_FALSE(input_.connectTo("keyboard:out"));
    EXPECT_EQ(input_.apiName(), "");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"MIDI input: the JACK server went away",
                                                     "MIDI input port justkeys closed",
                                                     "MIDI input is not open"}));

    ASSERT_TRUE(server_.start(44100, 256)) << server_.failure();
    ASSERT_TRUE(openInput());
    EXPECT_EQ(input_.apiName(), "JACK");
    Controller& controller = this->controller();
    ASSERT_TRUE(controller.connected());
    controller.send({{0x90, 75, 100}});
    EXPECT_EQ(keysOfNoteOns(1), (std::vector<KeyPosition>{{4, 9}}));
}

}  // namespace
