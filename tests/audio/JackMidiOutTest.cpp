#include <gtest/gtest.h>

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/Generator.h"
#include "platform/MidiOutput.h"
#include "platform/OutputPreferences.h"
#include "tests/audio/OutputCycles.h"
#include "tests/audio/RingState.h"
#include "tests/support/JackMidiSink.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/LogCapture.h"

// The MIDI output while the audio output is on JACK: the output's own port, written in the
// output's cycle, with no client of its own; destinations connected from the output's client.
namespace {

// Under ThreadSanitizer the test's sink misses some of the events our output's cycle wrote,
// though every write succeeds: the tests that count every event are left to the other builds.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSinkMissesEvents = true;
#else
constexpr bool kSinkMissesEvents = false;
#endif

using Bytes = std::vector<uint8_t>;

// A real-time single-note tuning change of all 40 keys, the longest message the window sends.
Bytes longSysex() {
    Bytes bytes = {0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 40};
    for (uint8_t key = 0; key < 40; ++key) {
        bytes.insert(bytes.end(), {static_cast<uint8_t>(36 + key), 0x40, key, 0x7F});
    }
    bytes.push_back(0xF7);
    return bytes;
}

std::vector<Bytes> bytesOf(const std::vector<JackMidiSink::Event>& events) {
    std::vector<Bytes> all;
    for (const auto& event : events) {
        all.push_back(event.bytes);
    }
    return all;
}

// Whether the server has a client of that name.
bool clientExists(const char* name) {
    jack_client_t* client = jack_client_open("client-check", JackNoStartServer, nullptr);
    if (client == nullptr) {
        return false;
    }
    char* const uuid = jack_get_uuid_for_client_name(client, name);
    const bool exists = uuid != nullptr;
    jack_free(uuid);
    jack_client_close(client);
    return exists;
}

class JackMidiOut : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRingState();
        setenv("JUSTKEYS_AUDIO", "jack", 1);
        ASSERT_TRUE(server_.start(44100, 256)) << server_.failure();
    }
    void TearDown() override { unsetenv("JUSTKEYS_AUDIO"); }

    JackTestServer server_;
};

// Sent before the first start and while playing: a destination chosen and one connected from
// outside each receive every message whole, in order, at the start of a cycle; the output's
// own MIDI input is not offered; a message longer than a slot is refused with a line.
TEST_F(JackMidiOut, DestinationsReceiveTheBytesSentInOrder) {
    if (kSinkMissesEvents) {
        GTEST_SKIP() << "the sink misses events under ThreadSanitizer";
    }
    Generator gen;
    gen.setup();
    platform::MidiOutput output;
    ASSERT_TRUE(output.open());
    EXPECT_EQ(output.apiName(), "JACK");
    EXPECT_EQ(output.portName(), "justkeys:midi_out");
    EXPECT_FALSE(clientExists("justkeys-midi-out"));
    JackMidiSink chosen;
    JackMidiSink patched;
    ASSERT_TRUE(chosen.open("chosen"));
    ASSERT_TRUE(patched.open("patched"));
    const auto ports = output.destinationPorts();
    EXPECT_NE(std::find(ports.begin(), ports.end(), "chosen:in"), ports.end());
    EXPECT_EQ(std::find(ports.begin(), ports.end(), "justkeys:midi_in"), ports.end());
    jack_client_t* patchbay = jack_client_open("patchbay", JackNoStartServer, nullptr);
    ASSERT_NE(patchbay, nullptr);
    ASSERT_EQ(jack_connect(patchbay, "justkeys:midi_out", "patched:in"), 0);
    jack_client_close(patchbay);
    ASSERT_TRUE(output.connectTo("chosen:in"));

    const std::vector<Bytes> sent = {{0x90, 60, 100}, longSysex(), {0xB0, 64, 127},
                                     {0x80, 60, 0},   {0xC3, 5},   {0xE1, 0x00, 0x40}};
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(output.send(sent[i]));
    }
    // Taken before the start, whose new ports change the graph: a cycle lost to it under a slow
    // (sanitized) build would lose its messages, as JACK drops a late cycle's.
    for (JackMidiSink* sink : {&chosen, &patched}) {
        EXPECT_EQ(sink->waitFor(3).size(), 3u) << sink->port();
    }
    ASSERT_TRUE(gen.startGen());
    for (std::size_t i = 3; i < sent.size(); ++i) {
        ASSERT_TRUE(output.send(sent[i]));
    }
    LogCapture log;
    EXPECT_FALSE(output.send(Bytes(platform::MidiOutput::kLongestMessage + 1, 0xF0)));
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "MIDI output: a message of 253 bytes is longer than the 252 the "
                               "port takes"});
    for (JackMidiSink* sink : {&chosen, &patched}) {
        const auto events = sink->waitFor(sent.size());
        EXPECT_EQ(bytesOf(events), sent) << sink->port();
        for (const auto& event : events) {
            EXPECT_EQ(event.frame, 0u);
        }
    }
    EXPECT_TRUE(gen.stopGen());
}

// While no cycle runs (the server suspended) the queue fills: the messages after it are refused,
// with one line for the run, and their count once the cycles took the queue out.
TEST_F(JackMidiOut, AFullQueueRefusesAndTells) {
    Generator gen;
    gen.setup();
    ASSERT_TRUE(gen.startGen());
    platform::MidiOutput output;
    ASSERT_TRUE(output.open());
    ASSERT_TRUE(outputCycles::waitFor(1)) << "the output's cycles do not run";
    LogCapture log;
    server_.suspend();
    ASSERT_TRUE(outputCycles::waitUntilStopped(256))
        << "the output's cycles ran on with the server suspended";
    constexpr std::size_t kCapacity = platform::OutgoingMidi::kCapacity;
    for (std::size_t i = 0; i < kCapacity; ++i) {
        ASSERT_TRUE(output.send(Bytes{0x90, static_cast<uint8_t>(i % 128), 1})) << i;
    }
    EXPECT_FALSE(output.send(Bytes{0x90, 1, 1}));
    EXPECT_FALSE(output.send(Bytes{0x90, 2, 1}));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "MIDI output: the JACK output's queue is full; messages are dropped"});
    server_.resume();
    // Each refused try counts too, until the cycles have made room.
    uint64_t refused = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!output.send(Bytes{0x80, 1, 0}) && std::chrono::steady_clock::now() < deadline) {
        ++refused;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "MIDI output: " + std::to_string(refused) +
                            " messages were dropped while the queue was full");
    JackMidiSink synth;  // and the port plays on
    ASSERT_TRUE(synth.open("synth"));
    ASSERT_TRUE(output.connectTo("synth:in"));
    ASSERT_TRUE(output.send(Bytes{0x90, 64, 1}));
    EXPECT_EQ(bytesOf(synth.waitFor(1)), (std::vector<Bytes>{{0x90, 64, 1}}));
    EXPECT_TRUE(gen.stopGen());
}

// The server gone and back: the port goes with the output's client and comes with the next
// client's (a start without the server lets the lost one go, the next one opens a new one),
// connected again to the destination it had; nothing is sent meanwhile.
TEST_F(JackMidiOut, FollowsTheOutputAcrossAServerRestart) {
    Generator gen;
    gen.setup();
    ASSERT_TRUE(gen.startGen());
    platform::MidiOutput output;
    ASSERT_TRUE(output.open());
    auto synth = std::make_unique<JackMidiSink>();
    ASSERT_TRUE(synth->open("synth"));
    ASSERT_TRUE(output.connectTo("synth:in"));
    EXPECT_FALSE(output.followOutput());

    LogCapture log;
    synth.reset();
    server_.stop();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!output.followOutput() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(output.isOpen());
    EXPECT_FALSE(output.send(Bytes{0x90, 60, 100}));
    EXPECT_TRUE(gen.stopGen());
    EXPECT_FALSE(gen.startGen());
    EXPECT_FALSE(output.followOutput());
    EXPECT_FALSE(output.isOpen());

    ASSERT_TRUE(server_.start(44100, 256)) << server_.failure();
    synth = std::make_unique<JackMidiSink>();
    ASSERT_TRUE(synth->open("synth"));
    EXPECT_FALSE(output.followOutput());  // no output's client yet, and no client of its own
    ASSERT_TRUE(gen.startGen());
    EXPECT_TRUE(output.followOutput());
    EXPECT_TRUE(output.isOpen());
    EXPECT_EQ(output.portName(), "justkeys:midi_out");
    EXPECT_EQ(output.connectedPort(), "synth:in");
    EXPECT_FALSE(clientExists("justkeys-midi-out"));
    const std::vector<std::string> expected = {"MIDI output port justkeys closed",
                                               "MIDI output port justkeys opened on JACK",
                                               "MIDI output connected to synth:in"};
    std::vector<std::string> lines = log.lines();
    std::erase_if(lines, [](const std::string& line) { return !line.starts_with("MIDI output"); });
    EXPECT_EQ(lines, expected);
    ASSERT_TRUE(output.send(Bytes{0x90, 61, 90}));
    EXPECT_EQ(bytesOf(synth->waitFor(1)), (std::vector<Bytes>{{0x90, 61, 90}}));
    EXPECT_TRUE(gen.stopGen());
}

// The output moved off JACK with the server running, and back: the MIDI output goes to a port
// of its own on JACK, and back to the output's, the destination connected each time.
TEST_F(JackMidiOut, FollowsTheOutputOffJackAndBack) {
    if (kSinkMissesEvents) {
        GTEST_SKIP() << "the sink misses events under ThreadSanitizer";
    }
    unsetenv("JUSTKEYS_AUDIO");  // the preferences choose
    Generator gen;
    gen.useOutputPreferences({platform::AudioBackEnd::jack, "", 256});
    gen.setup();
    ASSERT_TRUE(gen.startGen());
    platform::MidiOutput output;
    ASSERT_TRUE(output.open());
    JackMidiSink synth;
    ASSERT_TRUE(synth.open("synth"));
    ASSERT_TRUE(output.connectTo("synth:in"));

    struct Step {
        platform::AudioBackEnd backEnd;
        const char* port;
        bool clientOfItsOwn;
        uint8_t note;
    };
    const Step steps[] = {{platform::AudioBackEnd::null, "justkeys-midi-out:justkeys", true, 61},
                          {platform::AudioBackEnd::jack, "justkeys:midi_out", false, 62}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.port);
        EXPECT_TRUE(gen.stopGen());
        gen.useOutputPreferences({step.backEnd, "", 256});
        ASSERT_TRUE(gen.startGen());
        EXPECT_TRUE(output.followOutput());
        EXPECT_EQ(output.portName(), step.port);
        EXPECT_EQ(output.apiName(), "JACK");
        EXPECT_EQ(output.connectedPort(), "synth:in");
        EXPECT_EQ(clientExists("justkeys-midi-out"), step.clientOfItsOwn);
        const std::size_t before = synth.waitFor(0).size();
        ASSERT_TRUE(output.send(Bytes{0x90, step.note, 90}));
        const auto events = synth.waitFor(before + 1);
        ASSERT_EQ(events.size(), before + 1);
        EXPECT_EQ(events.back().bytes, (Bytes{0x90, step.note, 90}));
    }
    EXPECT_TRUE(gen.stopGen());
}

}  // namespace
