// Main-thread MidiOutput::send to the message in the destination's port, on the JACK output's
// own MIDI port (justkeys:midi_out), through a private JACK server on the dummy driver
// (44100 Hz) at periods of 64 and 256 frames. Each of 200 messages is sent at a random time of
// its cycle; a client connected to the port notes the frame it arrived at. Prints min/median/max
// in frames after the send, and in cycles after the send's cycle.
// Usage: build/debug/bench/midi_out_latency (needs jackd).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/Generator.h"
#include "platform/MidiOutput.h"
#include "tests/support/JackMidiSink.h"
#include "tests/support/JackTestServer.h"

namespace {

constexpr int kMessages = 200;

void print(const char* what, int period, std::vector<int64_t> values) {
    std::sort(values.begin(), values.end());
    std::printf("period %4d, %-24s min %4lld, median %4lld, max %4lld\n", period, what,
                static_cast<long long>(values.front()),
                static_cast<long long>(values[values.size() / 2]),
                static_cast<long long>(values.back()));
}

bool measureAt(int period) {
    JackTestServer server;
    if (!server.start(44100, period)) {
        std::fprintf(stderr, "jackd did not start\n");
        return false;
    }
    Generator gen;
    gen.setup();
    platform::MidiOutput output;
    JackMidiSink sink;
    if (!gen.startGen() || !output.open() || !sink.open("latency") ||
        !output.connectTo(sink.port())) {
        std::fprintf(stderr, "the output, its MIDI port or the sink did not open\n");
        return false;
    }
    std::mt19937 random(static_cast<unsigned>(period));
    const double periodUs = 1e6 * period / 44100.0;
    std::uniform_int_distribution<int> pause(0, static_cast<int>(periodUs));
    std::vector<uint64_t> sentAt;
    for (int n = 0; n < kMessages; ++n) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random) + 2000));
        sentAt.push_back(sink.frameNow());
        const auto note = static_cast<uint8_t>(36 + n % 40);
        if (!output.send(std::vector<uint8_t>{0x90, note, 100})) {
            return false;
        }
    }
    const auto events = sink.waitFor(kMessages, 10000);
    if (events.size() != kMessages) {
        std::fprintf(stderr, "%zu of %d messages arrived\n", events.size(), kMessages);
        return false;
    }
    std::vector<int64_t> frames;
    std::vector<int64_t> cycles;
    for (std::size_t n = 0; n < events.size(); ++n) {
        const auto arrived = static_cast<int64_t>(events[n].cycleStart + events[n].frame);
        const auto sent = static_cast<int64_t>(sentAt[n]);
        frames.push_back(arrived - sent);
        cycles.push_back(arrived / period - sent / period);
    }
    print("frames after the send:", period, frames);
    print("cycles after its cycle:", period, cycles);
    std::fflush(stdout);
    return gen.stopGen();
}

}  // namespace

// Each period in a process of its own, as the instrument is one per process.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("MidiOutput::send to the event in the destination's port, 44100 Hz\n");
        std::fflush(stdout);
        for (const char* period : {"64", "256"}) {
            const std::string command = std::string(argv[0]) + " " + period;
            if (std::system(command.c_str()) != 0) {
                return 1;
            }
        }
        return 0;
    }
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    return measureAt(std::atoi(argv[1])) ? 0 : 1;
}
