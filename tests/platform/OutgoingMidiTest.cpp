// The JACK output's queue of outgoing MIDI, cycle by cycle: what a new connection holds back
// until the server's graph has it, and what it does not.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/OutgoingMidi.h"

namespace {

using Bytes = std::vector<uint8_t>;
using platform::OutgoingMidi;

// A cycle's port with room for every message.
class CycleOut final : public platform::MidiCycleOut {
  public:
    bool write(uint32_t /*frame*/, const uint8_t* bytes, std::size_t size) noexcept override {
        written.emplace_back(bytes, bytes + size);
        return true;
    }
    bool tuningWritten() const noexcept override { return false; }
    std::vector<Bytes> written;
};

class OutgoingMidiTest : public ::testing::Test {
  protected:
    void send(const Bytes& message) {
        ASSERT_EQ(queue_->push(message), OutgoingMidi::Sent::Queued);
    }
    // One cycle; `connected` as the server's graph of that cycle has the port.
    std::vector<Bytes> cycle(bool connected) {
        CycleOut out;
        queue_->writeCycle(out, connected);
        return out.written;
    }

    std::unique_ptr<OutgoingMidi> queue_ = std::make_unique<OutgoingMidi>();
};

const Bytes kBendRange{0xB0, 101, 0};
const Bytes kNoteOn{0x90, 69, 100};

// The fault this holds off: a destination's bend ranges sent as it was connected went out in
// a cycle whose graph did not have the connection yet, and its notes played out of tune.
TEST_F(OutgoingMidiTest, AfterAConnectionMessagesWaitForACycleThatHasIt) {
    queue_->awaitConnection();
    send(kBendRange);
    send(kNoteOn);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(cycle(false).empty());
    }
    EXPECT_EQ(queue_->delivered(), 0u) << "held messages are not delivered";
    EXPECT_EQ(cycle(true), (std::vector<Bytes>{kBendRange, kNoteOn}));
    cycle(true);
    EXPECT_EQ(queue_->delivered(), 2u);

    // Shown once, the connection holds nothing more back: a port left unconnected later is
    // written to as before.
    send(kNoteOn);
    EXPECT_EQ(cycle(false), std::vector<Bytes>{kNoteOn});
}

TEST_F(OutgoingMidiTest, WithoutAConnectionMadeNothingWaits) {
    send(kNoteOn);
    EXPECT_EQ(cycle(false), std::vector<Bytes>{kNoteOn});
}

// A destination gone before its connection showed does not hold the port's messages for ever.
TEST_F(OutgoingMidiTest, AConnectionThatNeverShowsHoldsForABoundedNumberOfCycles) {
    queue_->awaitConnection();
    send(kNoteOn);
    uint32_t held = 0;
    while (cycle(false).empty() && held <= OutgoingMidi::kCyclesAwaitingConnection) {
        ++held;
    }
    EXPECT_EQ(held + 1, OutgoingMidi::kCyclesAwaitingConnection);
    EXPECT_FALSE(queue_->awaitsConnection());
}

TEST_F(OutgoingMidiTest, EachNewConnectionIsAwaitedAgain) {
    queue_->awaitConnection();
    send(kBendRange);
    EXPECT_EQ(cycle(true), std::vector<Bytes>{kBendRange});
    queue_->awaitConnection();
    send(kNoteOn);
    EXPECT_TRUE(queue_->awaitsConnection());
    EXPECT_TRUE(cycle(false).empty());
    EXPECT_EQ(cycle(true), std::vector<Bytes>{kNoteOn});
}

}  // namespace
