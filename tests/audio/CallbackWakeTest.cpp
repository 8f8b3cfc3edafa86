#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/Generator.h"
#include "tests/audio/OutputCycles.h"
#include "tests/audio/RingState.h"
#include "tests/support/JackNoteProbe.h"
#include "tests/support/JackTestServer.h"

// The wake that the JACK output's callback gives the main thread: once at the end of a cycle
// that told it anything, however much, and never in a cycle that told it nothing.
namespace {

using audio::voices::NoteMode;
using audio::voices::NoteReport;
using audio::voices::PlayedMidi;
using Step = JackNoteProbe::Step;

constexpr unsigned char kFirstNote = 36;
constexpr int kPeriod = 64;

// The writes to the wake's eventfd since the last call: its counter adds one for each.
uint64_t writesTo(audio::voices::CallbackWake& wake) {
    uint64_t count = 0;
    return ::read(wake.fd(), &count, sizeof count) == static_cast<ssize_t>(sizeof count) ? count
                                                                                         : 0;
}

class CallbackWakeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRingState();
        setenv("JUSTKEYS_AUDIO", "jack", 1);
        ASSERT_TRUE(server_.start(44100, kPeriod)) << server_.failure();
        gen_.setup();
        ASSERT_TRUE(wake().isValid());
        ASSERT_TRUE(gen_.startGen());
        audio::voices::VoiceEngine& voices = gen_.voices();
        voices.setAttack(0.001);
        voices.setRelease(0.001);
        audio::voices::KeyFrequencies keys{};
        keys.fill(440.0);
        voices.publishKeys(keys);
        gen_.callbackMidi().setMode(NoteMode::Held);
        ASSERT_TRUE(probe_.open("notes", "justkeys:midi_in", "justkeys:out_1"));
    }

    void TearDown() override {
        probe_.close();
        gen_.stopGen();
        unsetenv("JUSTKEYS_AUDIO");
    }

    audio::voices::CallbackWake& wake() { return gen_.callbackMidi().wake(); }

    JackTestServer server_;
    Generator gen_;
    JackNoteProbe probe_;
};

TEST_F(CallbackWakeTest, AnIdleOutputWakesNoOne) {
    ASSERT_TRUE(outputCycles::waitFor(4));
    const uint64_t wakes = wake().wakesGiven();
    writesTo(wake());
    ASSERT_TRUE(outputCycles::waitFor(200));
    EXPECT_EQ(wake().wakesGiven(), wakes);
    EXPECT_EQ(writesTo(wake()), 0U);
}

// Forty note-ons in one cycle and their note-offs in the next: each cycle tells the main thread
// 40 messages, 40 events for other synthesizers and 40 reports of the engine, and wakes it with
// one write.
TEST_F(CallbackWakeTest, ACycleWakesOnceForAllItTold) {
    ASSERT_TRUE(outputCycles::waitFor(4));
    writesTo(wake());
    const uint64_t wakesBefore = wake().wakesGiven();
    const uint64_t cyclesBefore = outputCycles::count();
    std::vector<Step> plan;
    for (unsigned char n = 0; n < 40; ++n) {
        plan.push_back({0, n, {0x90, static_cast<unsigned char>(kFirstNote + n), 100}});
        plan.push_back({1, n, {0x80, static_cast<unsigned char>(kFirstNote + n), 0}});
    }
    ASSERT_TRUE(probe_.play(plan));
    ASSERT_TRUE(outputCycles::waitFor(20));  // the releases of 1 ms are over
    const uint64_t wakes = wake().wakesGiven() - wakesBefore;
    const uint64_t cycles = outputCycles::count() - cyclesBefore;

    std::size_t played = 0;
    PlayedMidi message;
    while (gen_.callbackMidi().popPlayed(message)) {
        ++played;
    }
    if (played != 80U && probe_.xruns() > 0) {
        GTEST_SKIP() << "the server missed " << probe_.xruns()
                     << " cycles, in which messages between clients may be lost: " << played
                     << " of 80 messages came";
    }
    EXPECT_EQ(played, 80U);
    EXPECT_EQ(writesTo(wake()), wakes) << "one write for each wake";
    EXPECT_LE(wakes, cycles);
    // The note-ons' cycle, the note-offs' and those in which the releases ended (their 40 ends
    // fall within two periods), not one wake for each of the 240 values pushed.
    EXPECT_GE(wakes, 2U);
    EXPECT_LE(wakes, 5U);

    std::size_t reports = 0;
    NoteReport report;
    while (gen_.voices().popReport(report)) {
        ++reports;
    }
    EXPECT_EQ(reports, 80U);
    audio::voices::NoteEvent sent;
    std::size_t events = 0;
    while (gen_.callbackMidi().popSent(sent)) {
        ++events;
    }
    EXPECT_EQ(events, 80U);

    // Taken, and nothing more told: no more wakes.
    ASSERT_TRUE(outputCycles::waitFor(100));
    EXPECT_EQ(wake().wakesGiven() - wakesBefore, wakes);
    EXPECT_EQ(writesTo(wake()), 0U);
}

// In Short mode the main thread does nothing for a note-off but mark its key up: the note-offs
// of a run of notes come with the next note-on's wake, and the last one a little later by
// itself, rather than each with a wake of its own.
TEST_F(CallbackWakeTest, ShortNotesNoteOffsComeWithTheNextWake) {
    gen_.callbackMidi().setMode(NoteMode::Short);
    ASSERT_TRUE(outputCycles::waitFor(4));
    writesTo(wake());
    const uint64_t wakesBefore = wake().wakesGiven();
    constexpr unsigned char kNotes = 10;
    std::vector<Step> plan;
    for (unsigned char n = 0; n < kNotes; ++n) {
        const auto note = static_cast<unsigned char>(kFirstNote + n);
        plan.push_back({2U * n, 0, {0x90, note, 100}});
        plan.push_back({2U * n + 1U, 0, {0x80, note, 0}});
    }
    ASSERT_TRUE(probe_.play(plan));
    // Well past the wait of the last note-off: 200 cycles of 64 frames are 290 ms.
    ASSERT_TRUE(outputCycles::waitFor(200));
    const uint64_t wakes = wake().wakesGiven() - wakesBefore;

    std::size_t offs = 0;
    std::size_t played = 0;
    PlayedMidi message;
    while (gen_.callbackMidi().popPlayed(message)) {
        ++played;
        offs += message.kind == PlayedMidi::Kind::NoteOff ? 1U : 0U;
    }
    if (played != 2U * kNotes && probe_.xruns() > 0) {
        GTEST_SKIP() << "the server missed " << probe_.xruns() << " cycles: " << played << " of "
                     << 2 * kNotes << " messages came";
    }
    EXPECT_EQ(played, 2U * kNotes);
    EXPECT_EQ(offs, std::size_t{kNotes});
    EXPECT_EQ(writesTo(wake()), wakes) << "one write for each wake";
    if (probe_.xruns() > 0) {
        GTEST_SKIP() << "the server missed " << probe_.xruns() << " cycles, whose messages "
                     << "may have come together, with fewer wakes";
    }
    // A note-on's wake each, and the last note-off's: without it, that note-off would never
    // be told.
    EXPECT_EQ(wakes, std::uint64_t{kNotes} + 1U);
}

}  // namespace
