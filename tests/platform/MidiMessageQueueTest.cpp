/*
 * Tests a bounded queue of MIDI messages, first filled past its bound on one thread, then used by
 * a producer and a consumer at once. The messages carry a number that is read back after pop,
 * which shows which of them survived and in what order. What was lost must show in takeDropped,
 * which starts again from zero after each call.
 */
#include "platform/MidiMessageQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>

namespace {

// Splits the number over two data bytes of seven bits: 300 becomes 44 and 2, and numberOf gives
// back 44 + 128 * 2. Numbers repeat from 16384 on.
platform::MidiMessage noteOn(std::size_t i) {
    return {{0x90, static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>(i / 128 % 128)},
            3};
}

std::size_t numberOf(const platform::MidiMessage& message) {
    return message.bytes[1] + 128U * message.bytes[2];
}

TEST(MidiMessageQueue, KeepsItsBoundDropsTheOldestAndCountsThem) {
    auto queue = std::make_unique<platform::MidiMessageQueue>();
    constexpr std::size_t capacity = platform::MidiMessageQueue::kCapacity;
    for (std::size_t i = 0; i < capacity; ++i) {
        ASSERT_TRUE(queue->push(noteOn(i)));
    }
    for (std::size_t i = 0; i < 10; ++i) {
        // False means that an older message was discarded; the new one is stored all the same.
        EXPECT_FALSE(queue->push(noteOn(capacity + i)));
    }
    EXPECT_EQ(queue->takeDropped(), 10U);
    EXPECT_EQ(queue->takeDropped(), 0U);
    for (std::size_t i = 10; i < capacity + 10; ++i) {  // the first ten made room
        const auto message = queue->pop();
        ASSERT_TRUE(message);
        EXPECT_EQ(numberOf(*message), i);
        EXPECT_EQ(message->size, 3);
    }
    EXPECT_FALSE(queue->pop());
    EXPECT_TRUE(queue->push(noteOn(1)));  // room again once taken
    EXPECT_EQ(queue->takeDropped(), 0U);
}

// RtMidi's thread and the main thread at once: every message comes out once, in order, or is
// counted as dropped.
TEST(MidiMessageQueue, AProducerAndAConsumerAtOnceLoseNothingUncounted) {
    auto queue = std::make_unique<platform::MidiMessageQueue>();
    constexpr std::size_t sent = 16384 - 1;  // numbers fit the two data bytes
    std::thread producer([&] {
        for (std::size_t i = 0; i < sent; ++i) {
            queue->push(noteOn(i));
        }
    });
    std::size_t taken = 0;
    std::size_t last = 0;
    bool ordered = true;
    std::uint64_t dropped = 0;
    // Ends once each sent message is taken or counted, so an uncounted loss would keep it running.
    while (taken + dropped < sent) {
        if (const auto message = queue->pop()) {
            // Greater, not greater by one: dropped messages leave gaps. The first message taken
            // may have any number.
            ordered = ordered && (taken == 0 || numberOf(*message) > last);
            last = numberOf(*message);
            ++taken;
        }
        dropped += queue->takeDropped();
    }
    producer.join();
    EXPECT_TRUE(ordered);
    // The loop may also end above sent, which a message both taken and counted would cause.
    EXPECT_EQ(taken + dropped, sent);
    EXPECT_FALSE(queue->pop());
}

}  // namespace
