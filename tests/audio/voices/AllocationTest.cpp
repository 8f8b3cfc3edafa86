// Proves that the audio thread's side of the voice engine and the note modes allocate nothing:
// this executable counts every heap allocation while a test arms the count.
#include <gtest/gtest.h>

#include <vector>

#include "audio/voices/NoteModes.h"
#include "audio/voices/VoiceEngine.h"
#include "tests/support/MallocCounter.h"

namespace audio::voices {
namespace {

// Hands each event straight to the engine and returns its answer, so NoteModes learns at once
// whether the event was taken.
struct EngineSink final : NoteSink {
    explicit EngineSink(VoiceEngine& target) : engine(target) {}
    bool send(const NoteEvent& event) noexcept override { return engine.inject(event); }
    VoiceEngine& engine;
};

TEST(VoicesAllocationTest, RenderingEventsAndReportsAllocateNothing) {
    auto engine = VoiceEngine::create();
    ASSERT_TRUE(engine->prepare(96000.0));
    EngineSink sink(*engine);
    NoteModes modes(sink, 2);
    std::vector<float> left(256);
    std::vector<float> right(256);
    KeyFrequencies frequencies{};
    frequencies.fill(330.0);

    // Creating and preparing the engine and sizing both buffers come before this line, because
    // their allocations must not enter the count.
    test_support::armMallocCount();
    engine->publishKeys(frequencies);
    modes.setMode(NoteMode::Held);
    for (int round = 0; round < 200; ++round) {
        engine->setTimbre(static_cast<Timbre>(round % kTimbreCount));
        engine->setVolume(10.0 + round % 30);
        engine->push({NoteEvent::Kind::On, static_cast<uint8_t>(round % kKeyCount), 100, 3,
                      static_cast<uint32_t>(1000 + round)});
        // A key pressed in one round is released 13 rounds later: round 0 presses row 1, key 0,
        // and round 13 releases row 1 + 16 % 4 = 1, key 20 % 10 = 0. The pedal changes every ten
        // rounds, so releases fall both while it is down and while it is up.
        modes.keyDown(1 + round % 4, round % 10, 90, static_cast<uint32_t>(round % 256));
        modes.controlChange(NoteModes::kSustainController, round % 20 < 10 ? 127 : 0, 10);
        modes.keyUp(1 + (round + 3) % 4, (round + 7) % 10, 200);
        if (round % 17 == 0) {
            frequencies[static_cast<std::size_t>(round % kKeyCount)] = round % 2 ? 20000.0 : 500.0;
            engine->publishKeys(frequencies);
        }
        if (round % 50 == 49) {
            modes.silence(30);
        }
        engine->render(left.data(), right.data(), 256);
        NoteReport report;
        while (engine->popReport(report)) {
            modes.noteEnded(report.id);
        }
    }
    // The count is disarmed before the comparison, so a failure message built by the test library
    // stays out of it.
    EXPECT_EQ(test_support::disarmMallocCount(), 0);
}

}  // namespace
}  // namespace audio::voices
