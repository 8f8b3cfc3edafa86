/*
 * Checks which note events NoteModes sends for key presses, releases, controllers and mode
 * changes, with a recording sink in place of the voice engine. A test drives the modes and then
 * compares the recorded kinds, ids and frames with the expected ones, in order. Changing the mode
 * sends an event of its own, so tests that compare whole lists clear the recording between setMode
 * and the steps they check.
 */
#include <gtest/gtest.h>

#include <vector>

#include "audio/voices/NoteModes.h"

namespace audio::voices {
namespace {

struct Recorder final : NoteSink {
    bool send(const NoteEvent& event) noexcept override {
        if (full) {
            return false;
        }
        events.push_back(event);
        return true;
    }
    std::vector<NoteEvent> events;
    bool full = false;
};

using Kind = NoteEvent::Kind;

struct NoteModesTest : ::testing::Test {
    std::vector<Kind> kinds() const {
        std::vector<Kind> out;
        for (const NoteEvent& event : sink.events) {
            out.push_back(event.kind);
        }
        return out;
    }
    Recorder sink;
    // Built on `sink`, so it must stay declared below it. The 1 comes back in the top four bits of
    // a note's id, which HeldSoundsFromPressToRelease checks.
    NoteModes modes{sink, 1};
};

TEST_F(NoteModesTest, ShortModeLeavesTheVoicesAlone) {
    EXPECT_FALSE(modes.keyDown(1, 0, 100));
    modes.keyUp(1, 0);
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(NoteModesTest, HeldSoundsFromPressToRelease) {
    modes.setMode(NoteMode::Held);
    sink.events.clear();
    EXPECT_TRUE(modes.keyDown(2, 3, 90, 5));
    EXPECT_TRUE(modes.sounding(2, 3));
    modes.keyUp(2, 3, 9);
    ASSERT_EQ(kinds(), (std::vector<Kind>{Kind::On, Kind::Off}));
    EXPECT_EQ(sink.events[0].key, keyIndex(2, 3));
    EXPECT_EQ(sink.events[0].velocity, 90);
    EXPECT_EQ(sink.events[0].frame, 5U);
    EXPECT_EQ(sink.events[1].id, sink.events[0].id);
    EXPECT_EQ(sink.events[1].frame, 9U);
    EXPECT_EQ(sink.events[0].id >> 28, 1U);
    EXPECT_FALSE(modes.sounding(2, 3));
}

TEST_F(NoteModesTest, KeysOffTheKeyboardAndVelocitiesOutOfRange) {
    modes.setMode(NoteMode::Held);
    sink.events.clear();
    EXPECT_FALSE(modes.keyDown(0, 0, 100));
    EXPECT_FALSE(modes.keyDown(5, 0, 100));
    EXPECT_FALSE(modes.keyDown(1, 10, 100));
    EXPECT_FALSE(modes.keyDown(1, -1, 100));
    EXPECT_TRUE(sink.events.empty());
    // Velocities are brought into 1 to 127: 0 becomes 1, so the press still starts a note, and 300
    // becomes 127.
    modes.keyDown(4, 9, 0);
    modes.keyDown(1, 0, 300);
    EXPECT_EQ(sink.events[0].key, kKeyCount - 1);
    EXPECT_EQ(sink.events[0].velocity, 1);
    EXPECT_EQ(sink.events[1].velocity, 127);
}

TEST_F(NoteModesTest, LatchTogglesWithEachPress) {
    modes.setMode(NoteMode::Latch);
    sink.events.clear();
    modes.keyDown(1, 0, 100);
    modes.keyUp(1, 0);
    modes.keyDown(1, 4, 100);
    modes.keyUp(1, 4);
    EXPECT_TRUE(modes.sounding(1, 0));
    // The key-ups above sent nothing, so this second press is what ends the note, with an Off that
    // carries the id of the first press.
    modes.keyDown(1, 0, 100);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::On, Kind::On, Kind::Off}));
    EXPECT_EQ(sink.events[2].id, sink.events[0].id);
    EXPECT_FALSE(modes.sounding(1, 0));
    EXPECT_TRUE(modes.sounding(1, 4));
}

TEST_F(NoteModesTest, SustainPedalHoldsReleasedNotesUntilItLifts) {
    modes.setMode(NoteMode::Held);
    sink.events.clear();
    modes.keyDown(1, 0, 100);
    modes.controlChange(NoteModes::kSustainController, 127);
    modes.keyUp(1, 0);
    modes.keyDown(1, 1, 100);  // held through the pedal's lift
    modes.keyDown(1, 2, 100);
    modes.keyUp(1, 2);
    modes.keyDown(1, 2, 100);  // struck again while sustained: the old note makes way
    modes.keyUp(1, 2);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::On, Kind::On, Kind::On, Kind::Off, Kind::On}));
    sink.events.clear();
    // The lift ends only notes whose keys are up: key 0 and the second note of key 2. Key 1 is
    // still down and sounds on.
    modes.controlChange(NoteModes::kSustainController, 0);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::Off, Kind::Off}));
    EXPECT_TRUE(modes.sounding(1, 1));
    EXPECT_FALSE(modes.sounding(1, 0));
    EXPECT_FALSE(modes.sounding(1, 2));
}

TEST_F(NoteModesTest, AllNotesOffAndSilenceEndEveryNote) {
    for (const NoteMode mode : {NoteMode::Held, NoteMode::Latch}) {
        modes.setMode(mode);
        modes.keyDown(1, 0, 100);
        modes.keyDown(3, 5, 100);
        sink.events.clear();
        modes.controlChange(NoteModes::kAllNotesOffController, 0);
        modes.keyDown(1, 0, 100);
        modes.silence();
        EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::ReleaseAll, Kind::On, Kind::Silence}));
        EXPECT_FALSE(modes.sounding(1, 0));
        EXPECT_FALSE(modes.sounding(3, 5));
        // Lets both keys go and returns to Short, so the next mode starts with no key down and by
        // a real change of mode.
        modes.keyUp(1, 0);
        modes.keyUp(3, 5);
        modes.setMode(NoteMode::Short);
    }
}

TEST_F(NoteModesTest, ChangingTheModeSilencesAndAnEndedNoteFreesItsKey) {
    modes.setMode(NoteMode::Latch);
    modes.keyDown(1, 0, 100);
    sink.events.clear();
    modes.setMode(NoteMode::Held);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::Silence}));
    modes.setMode(NoteMode::Latch);
    modes.keyDown(1, 0, 100);
    // The last event recorded is the On just sent, so this is that note's id. If its key were not
    // freed, the next press would count as the latch's second and send Off.
    modes.noteEnded(sink.events.back().id);  // stolen, say: the next press starts it again
    sink.events.clear();
    modes.keyDown(1, 0, 100);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::On}));
}

TEST_F(NoteModesTest, AFullSinkChangesNothing) {
    modes.setMode(NoteMode::Latch);
    // Filled only after the mode has changed. The refused press must not count as the latch's
    // first, or the retry would end a note that never started.
    sink.full = true;
    EXPECT_FALSE(modes.keyDown(1, 0, 100));
    EXPECT_FALSE(modes.sounding(1, 0));
    sink.full = false;
    EXPECT_TRUE(modes.keyDown(1, 0, 100));
    EXPECT_TRUE(modes.sounding(1, 0));
}

}  // namespace
}  // namespace audio::voices
