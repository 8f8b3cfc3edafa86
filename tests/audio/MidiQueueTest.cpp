#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/Generator.h"
#include "platform/MidiInput.h"
#include "tests/audio/RingState.h"
#include "tests/support/JackNoteProbe.h"
#include "tests/support/JackTestServer.h"

// MIDI from a MIDI thread into the voices on a back end other than JACK (here the null output,
// with the MIDI input on a JACK client of its own): the output's callback plays the MIDI
// queue at the start of each slice while it runs, and the main thread is told afterwards;
// while it does not run the queue is the main thread's.
namespace {

using audio::voices::NoteMode;
using audio::voices::NoteReport;
using audio::voices::PlayedMidi;
using Clock = std::chrono::steady_clock;

class MidiQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRingState();
        setenv("JUSTKEYS_AUDIO", "null", 1);
        gen_.setup();
        gen_.voices().setAttack(0.001);
        audio::voices::KeyFrequencies keys{};
        keys.fill(440.0);
        gen_.voices().publishKeys(keys);
    }
    void TearDown() override {
        gen_.stopGen();
        unsetenv("JUSTKEYS_AUDIO");
    }

    // What the callback told the main thread, once `count` messages were told or after five
    // seconds.
    std::vector<PlayedMidi> played(std::size_t count) {
        std::vector<PlayedMidi> all;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        PlayedMidi one;
        while (all.size() < count && Clock::now() < deadline) {
            while (gen_.callbackMidi().popPlayed(one)) {
                all.push_back(one);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return all;
    }

    int startedReports() {
        int started = 0;
        NoteReport report;
        while (gen_.voices().popReport(report)) {
            started += report.kind == NoteReport::Kind::Started ? 1 : 0;
        }
        return started;
    }

    Generator gen_;
};

// A controller on JACK, the MIDI input's handler queueing as the window's does.
TEST_F(MidiQueueTest, ANoteFromTheMidiThreadReachesTheVoicesAndTheMainThreadIsTold) {
    JackTestServer server;
    ASSERT_TRUE(server.start(44100, 256)) << server.failure();
    platform::MidiInput input;
    platform::MidiMessageQueue& queue = gen_.midiQueue();
    ASSERT_TRUE(input.open(
        {[&queue](platform::MidiNoteOn on) {
             queue.push(
                 {{0x90, static_cast<uint8_t>(on.note), static_cast<uint8_t>(on.velocity)}, 3});
         },
         [&queue](platform::MidiNoteOff off) {
             queue.push({{0x80, static_cast<uint8_t>(off.note), 0}, 3});
         },
         {},
         {},
         {}}));
    JackNoteProbe controller;
    ASSERT_TRUE(controller.open("controller", "justkeys-midi:justkeys", ""));

    // Not running: the queue waits for the main thread.
    EXPECT_FALSE(gen_.outputTakesMidi());
    ASSERT_TRUE(controller.play({{0, 0, {0x90, 40, 90}}}));
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::optional<platform::MidiMessage> waiting;
    while (!waiting && Clock::now() < deadline) {
        waiting = queue.pop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(waiting.has_value());
    EXPECT_EQ(waiting->bytes, (std::array<uint8_t, 3>{0x90, 40, 90}));

    struct Case {
        NoteMode mode;
        bool voiced;
        int started;
    };
    for (const Case c : {Case{NoteMode::Held, true, 1}, Case{NoteMode::Short, false, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        gen_.callbackMidi().setMode(c.mode);
        ASSERT_TRUE(gen_.startGen());
        EXPECT_TRUE(gen_.outputTakesMidi());
        ASSERT_TRUE(controller.play({{0, 0, {0x90, 40, 90}}, {1, 0, {0x80, 40, 0}}}));
        const std::vector<PlayedMidi> told = played(2);
        ASSERT_EQ(told.size(), 2U);
        EXPECT_EQ(told[0].kind, PlayedMidi::Kind::NoteOn);
        EXPECT_EQ(told[0].key, 4);
        EXPECT_EQ(told[0].value, 90);
        EXPECT_EQ(told[0].voiced, c.voiced);
        EXPECT_TRUE(told[0].started);  // its voice, or in Short mode its short note
        EXPECT_EQ(told[1].kind, PlayedMidi::Kind::NoteOff);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the engine's report
        EXPECT_EQ(startedReports(), c.started);
        EXPECT_FALSE(queue.pop().has_value());
        EXPECT_TRUE(gen_.stopGen());
        EXPECT_FALSE(gen_.outputTakesMidi());
    }
}

// The queue's consumer changes at every start and stop while a MIDI thread fills it: every
// message is played once, in order, by the callback or by the main thread. Run under
// ThreadSanitizer too.
TEST_F(MidiQueueTest, TheConsumerChangesHandsWithStartAndStop) {
    constexpr int kMessages = 20000;
    constexpr int kCodes = 40 * 127;  // key and velocity tell the message's number
    gen_.callbackMidi().setMode(NoteMode::Short);
    platform::MidiMessageQueue& queue = gen_.midiQueue();
    std::atomic<bool> done{false};
    // The MIDI thread keeps at most so many messages ahead of what the main thread has taken, so
    // that no queue on the way fills however slowly the main thread or the cycles run.
    constexpr int kAhead = 256;
    std::atomic<int> taken{0};
    std::thread midiThread([&] {
        for (int n = 0; n < kMessages; ++n) {
            while (n - taken.load() >= kAhead) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            const int code = n % kCodes;
            queue.push({{0x90, static_cast<uint8_t>(36 + code / 127),
                         static_cast<uint8_t>(1 + code % 127)},
                        3});
            if (n % 16 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        done.store(true);
    });
    std::vector<int> codes;
    int mainTook = 0;
    const auto take = [&](const platform::MidiMessage& m) {
        codes.push_back((m.bytes[1] - 36) * 127 + m.bytes[2] - 1);
        taken.store(static_cast<int>(codes.size()));
        ++mainTook;
    };
    const auto takePlayed = [&] {
        PlayedMidi one;
        while (gen_.callbackMidi().popPlayed(one)) {
            codes.push_back(one.key * 127 + one.value - 1);
        }
        taken.store(static_cast<int>(codes.size()));
    };
    for (int round = 0; !done.load() || round % 2 == 1; ++round) {
        if (round % 2 == 0) {
            ASSERT_TRUE(gen_.startGen());
            for (int i = 0; i < 5; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                takePlayed();
            }
        } else {
            ASSERT_TRUE(gen_.stopGen());
            takePlayed();
            for (int i = 0; i < 5; ++i) {
                while (const auto message = queue.pop()) {
                    take(*message);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    midiThread.join();
    while (const auto message = queue.pop()) {
        take(*message);
    }
    EXPECT_EQ(queue.takeDropped(), 0U);
    EXPECT_EQ(gen_.callbackMidi().takeDropped(), 0U);
    ASSERT_EQ(codes.size(), static_cast<std::size_t>(kMessages));
    int outOfOrder = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        outOfOrder += codes[i] == static_cast<int>(i % kCodes) ? 0 : 1;
    }
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_GT(mainTook, 0);
    EXPECT_LT(mainTook, kMessages);
}

}  // namespace
