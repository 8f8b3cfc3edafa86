#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/voices/ForwardedNotes.h"
#include "midiout/ChannelBend.h"
#include "midiout/MidiMessages.h"

// The notes the callback sends on, by the bytes and frames each cycle gets, with a cycle's
// buffer of a chosen size.
namespace {

using audio::voices::ForwardedNotes;
using audio::voices::ForwardSettings;
using audio::voices::ForwardTuning;
using Bytes = std::vector<uint8_t>;

struct Written {
    uint32_t frame;
    Bytes bytes;
    friend bool operator==(const Written&, const Written&) = default;
};

void PrintTo(const Written& written, std::ostream* out) {
    *out << "frame " << written.frame << ":";
    for (const uint8_t byte : written.bytes) {
        *out << ' ' << static_cast<int>(byte);
    }
}

// A cycle's port that takes `room` bytes.
class CycleOut final : public platform::MidiCycleOut {
  public:
    explicit CycleOut(std::size_t room = 4096) : room_(room) {}
    bool write(uint32_t frame, const uint8_t* bytes, std::size_t size) noexcept override {
        if (size > room_) {
            return false;
        }
        room_ -= size;
        written.push_back({frame, Bytes(bytes, bytes + size)});
        return true;
    }
    bool tuningWritten() const noexcept override { return false; }
    std::vector<Written> written;

  private:
    std::size_t room_;
};

Bytes bytesOf(const midiout::ShortMessage& message) {
    return {message.bytes.begin(),
            message.bytes.begin() + static_cast<std::ptrdiff_t>(message.size)};
}

Bytes tuningOf(std::vector<midiout::KeyTuning> keys) {
    return midiout::singleNoteTuning(midiout::kAllDevices, 0, keys);
}

void use(ForwardedNotes& notes, ForwardTuning tuning, CycleOut& out) {
    ForwardSettings settings;
    settings.open = true;
    settings.tuning = tuning;
    settings.prepared = true;
    const auto control = audio::voices::settingsControl(settings);
    notes.control(control.data(), control.size(), out);
}

constexpr uint8_t kChordNote = audio::voices::kNoKey;

// A chord's note: its tuning and note-on at its frame, a new tuning as it glides, its note-off.
TEST(ForwardedNotes, AChordsNoteIsTunedRetunedAndEndedAtItsFrames) {
    ForwardedNotes notes;
    CycleOut out;
    use(notes, ForwardTuning::Mts, out);
    notes.useCycle(&out);
    ASSERT_TRUE(notes.noteOn(7, kChordNote, 64, 327.5, 90, 12));
    ASSERT_TRUE(notes.retune(7, 329.0, 30));
    ASSERT_TRUE(notes.noteOff(7, 50));
    EXPECT_FALSE(notes.noteOff(7, 51)) << "ended already";
    const std::vector<Written> expected{
        {12, tuningOf({{64, midiout::tuningWordFor(327.5)}})},
        {12, bytesOf(midiout::noteOn(ForwardedNotes::kNoteChannel, 64, 90))},
        {30, tuningOf({{64, midiout::tuningWordFor(329.0)}})},
        {50, bytesOf(midiout::noteOff(ForwardedNotes::kNoteChannel, 64))}};
    EXPECT_EQ(out.written, expected);
}

// In pitch bend per channel two notes take two channels; the wheel bends both there.
TEST(ForwardedNotes, APitchBendBendsEveryNoteSentOn) {
    ForwardedNotes notes;
    CycleOut out;
    use(notes, ForwardTuning::PitchBend, out);
    notes.useCycle(&out);
    ASSERT_TRUE(notes.noteOn(1, kChordNote, 60, 262.0, 100, 0));
    ASSERT_TRUE(notes.noteOn(2, kChordNote, 64, 327.5, 100, 0));
    out.written.clear();
    const double ratio = std::exp2(2.0 / 12.0);
    notes.bend(ratio, 20);
    ASSERT_EQ(out.written.size(), 2U);
    for (const Written& written : out.written) {
        EXPECT_EQ(written.frame, 20U);
        EXPECT_EQ(written.bytes[0] & 0xF0, 0xE0);
    }
    EXPECT_NE(out.written[0].bytes[0], out.written[1].bytes[0]) << "each on a channel of its own";
    const midiout::BentNote first = midiout::bentNoteFor(262.0);
    EXPECT_EQ(out.written[0].bytes,
              bytesOf(midiout::pitchBend(out.written[0].bytes[0] & 0x0F,
                                         midiout::bendOnto(262.0 * ratio, first.note, 48))));
}

// A note-off that finds the cycle's buffer full goes out first in the next cycle; a change of
// tuning mode ends every note before it applies.
TEST(ForwardedNotes, NoteOffsWithoutRoomGoOutFirstInTheNextCycle) {
    ForwardedNotes notes;
    CycleOut first;
    use(notes, ForwardTuning::None, first);
    notes.useCycle(&first);
    ASSERT_TRUE(notes.noteOn(1, 3, 40, 110.0, 100, 5));
    ASSERT_TRUE(notes.noteOn(2, 4, 41, 120.0, 100, 6));
    notes.useCycle(nullptr);
    CycleOut full(0);
    notes.useCycle(&full);
    EXPECT_TRUE(notes.noteOff(1, 9));
    EXPECT_TRUE(full.written.empty());
    notes.useCycle(nullptr);
    CycleOut next;
    notes.useCycle(&next);
    use(notes, ForwardTuning::Mts, next);
    const std::vector<Written> expected{{0, bytesOf(midiout::noteOff(1, 40))},
                                        {0, bytesOf(midiout::noteOff(1, 41))}};
    EXPECT_EQ(next.written, expected);
    EXPECT_EQ(notes.sounding(), 0);
}

// Until the window's MIDI output says it is open, and in a cycle without a port, the main
// thread sends the notes.
TEST(ForwardedNotes, WithoutAPortOrAnOpenOutputTheMainThreadSendsThem) {
    ForwardedNotes notes;
    CycleOut out;
    notes.useCycle(&out);
    EXPECT_FALSE(notes.noteOn(1, 0, 36, 22.0, 100, 0)) << "not open";
    use(notes, ForwardTuning::Mts, out);
    notes.useCycle(nullptr);
    EXPECT_FALSE(notes.noteOn(1, 0, 36, 22.0, 100, 0)) << "no port";
    EXPECT_TRUE(out.written.empty());
}

}  // namespace
