#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/JackServer.h"
#include "platform/OutgoingMidi.h"

// The JACK output's cycles as the tests see them: counted by the queue of its MIDI output port,
// which each cycle writes out. Main thread, while the output holds a client.
namespace outputCycles {

inline uint64_t count() {
    const auto* midiOut = platform::jackServer::outputMidiOut();
    return midiOut != nullptr ? midiOut->queue->cycles() : 0;
}

// Waits until the output has run `more` cycles from now; false if it did not within 10 s.
inline bool waitFor(uint64_t more) {
    const uint64_t until = count() + more;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count() < until) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits until the output's cycles have stopped: a server suspended with SIGSTOP starts no cycle,
// but one already under way, or already signalled to our client, still runs. Still for twenty
// periods of `periodFrames` at 44.1 kHz is stopped; false if they ran on for 10 s.
inline bool waitUntilStopped(uint32_t periodFrames) {
    using Clock = std::chrono::steady_clock;
    const auto still = std::chrono::microseconds(20ull * periodFrames * 1'000'000 / 44100);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    uint64_t seen = count();
    auto since = Clock::now();
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (const uint64_t now = count(); now != seen) {
            seen = now;
            since = Clock::now();
        } else if (Clock::now() - since >= still) {
            return true;
        }
    }
    return false;
}

}  // namespace outputCycles
