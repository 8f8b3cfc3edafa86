/*
 * Plays 440 Hz through the generator into a JACK test server, records the result and measures its
 * start, length and pitch. SetUp starts the server, the generator and the recorder in that order,
 * as each needs what came before. Each test notes its place in the recording, plays a note,
 * records past its end and hands the stretch to soundIn, whose Sound is compared with frame counts
 * worked out from the rate. Short notes come from a render call or a MIDI note-on, held ones from
 * On and Off events. A short note spoilt by missed server cycles leads to a skip instead of a
 * failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/Generator.h"
#include "audio/voices/NoteEvent.h"
#include "tests/audio/RingState.h"
#include "tests/support/JackNoteProbe.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"

// The output at the JACK server's own rate: the short notes of the ring keep their pitch and
// length through the conversion, and the held notes sound as long as they are held.
namespace {

using audio::voices::NoteEvent;

// Also the tolerance on a note's length: 256 frames are about 5.3 ms at 48000 Hz and 2.7 ms at
// 96000 Hz.
constexpr uint32_t kPeriod = 256;
constexpr float kHeard = 1e-3f;  // quieter is the converter's ringing or the release's tail

// A start of -1 means that nothing louder than kHeard was found; the other two fields say nothing
// then.
struct Sound {
    int64_t start = -1;  // frame of the recording
    int64_t length = 0;
    double frequency = 0.0;
};

// The sound recorded from frame `from` on.
Sound soundIn(const JackRecorder& recorder, std::size_t from, double rate) {
    const std::vector<float> left(recorder.left().begin() + static_cast<long>(from),
                                  recorder.left().end());
    Sound sound;
    const int64_t first = capture::firstAbove(left, kHeard);
    if (first < 0) {
        return sound;
    }
    // The search ran on a copy that begins at `from`, so the offset is added back to give a frame
    // of the whole recording.
    sound.start = static_cast<int64_t>(from) + first;
    // Both ends count, hence the 1: first frame 10 and last frame 19 make 10 frames. A silent gap
    // between them is counted as well.
    sound.length = capture::lastAbove(left, kHeard) - first + 1;
    // The pitch is taken from 20 ms to 120 ms after the start, clear of the onset and of the end
    // of a 160 ms note. At 48000 Hz that is frames 960 to 5760 of the sound.
    const auto begin = static_cast<std::size_t>(first) + static_cast<std::size_t>(rate / 50);
    sound.frequency =
        capture::frequency(left, begin, begin + static_cast<std::size_t>(rate / 10), rate);
    return sound;
}

class DeviceRateTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        resetRingState();
        setenv("JUSTKEYS_AUDIO", "jack", 1);
        ASSERT_TRUE(server.start(GetParam(), kPeriod)) << server.failure();
        gen.setup();
        ASSERT_TRUE(gen.startGen());
        ASSERT_TRUE(recorder.open());
        ASSERT_TRUE(recorder.connectTo("justkeys"));
        // Four cycles, 1024 frames, pass before a test marks its place in the recording.
        recorder.recordUntil(4 * kPeriod);
    }
    void TearDown() override { gen.stopGen(); }

    // Declared first, so destroyed last, after the generator and the recorder that are its
    // clients.
    JackTestServer server;
    Generator gen;
    JackRecorder recorder;
};

// Two empty classes over one fixture, so that short and held notes can each have their own list of
// rates.
class ShortNoteAtRate : public DeviceRateTest {};
class HeldNoteAtRate : public DeviceRateTest {};

TEST_P(ShortNoteAtRate, KeepsItsPitchAndItsLength) {
    const auto rate = static_cast<uint32_t>(GetParam());
    EXPECT_EQ(gen.outputStatus().sampleRate, rate);
    const std::size_t from = recorder.left().size();
    const int64_t rendered = recorder.framesSeen();
    const int xruns = recorder.xruns();
    gen.render(440.0);
    // The note's start, however late a busy machine let the ring take it, then its 160 ms and
    // more: the whole note, wherever it begins.
    Sound sound;
    // Records one period at a time until the note is heard, and gives up after 10 seconds' worth
    // of frames.
    while (sound.start < 0 && recorder.framesSeen() < rendered + 10 * rate) {
        ASSERT_TRUE(recorder.recordUntil(recorder.framesSeen() + kPeriod));
        sound = soundIn(recorder, from, rate);
    }
    ASSERT_GE(sound.start, 0);
    ASSERT_TRUE(recorder.recordUntil(sound.start + rate * 3 / 10));
    // Measured again, because the look that found the start may have ended in the middle of the
    // note.
    sound = soundIn(recorder, from, rate);
    // 7056 frames at 44100 Hz: 160 ms.
    const double length = 0.160 * rate;
    const bool same = recorder.left() == recorder.right();
    // The same limits as in the expectations below, tried first: at 48000 Hz, 7680 frames give or
    // take 256. A note outside them is skipped only if the server missed cycles since it was asked
    // for, and fails otherwise.
    const bool kept = std::abs(sound.frequency - 440.0) <= 1.0 &&
                      std::abs(static_cast<double>(sound.length) - length) <= kPeriod && same;
    if (!kept && recorder.xruns() > xruns) {
        GTEST_SKIP() << "the server missed " << recorder.xruns() - xruns
                     << " cycles while the note played, which leave gaps no client played";
    }
    EXPECT_NEAR(sound.frequency, 440.0, 1.0);
    EXPECT_NEAR(static_cast<double>(sound.length), length, kPeriod);
    EXPECT_TRUE(same);
}

// The ring's samples of a short note from MIDI, read in the callback, go through the same
// conversion.
TEST_P(ShortNoteAtRate, FromMidiKeepsItsPitchAndItsLength) {
    const auto rate = static_cast<uint32_t>(GetParam());
    audio::voices::KeyFrequencies keys{};
    keys.fill(440.0);
    gen.voices().publishKeys(keys);
    gen.callbackMidi().setMode(audio::voices::NoteMode::Short);
    JackNoteProbe probe;
    ASSERT_TRUE(probe.open("notes", "justkeys:midi_in", ""));
    // A cycle the server skipped may lose the note-on or leave a gap in the recording: the
    // note is played again then, three times in all.
    const double length = 0.160 * rate;
    // The loop has no condition of its own. It goes round again only from the first or second
    // play, so a third play ends in the skip, a failed assertion or the break.
    for (int plays = 1;; ++plays) {
        const int xruns = recorder.xruns();
        const std::size_t from = recorder.left().size();
        // Only a note-on is sent, since in Short mode the note ends by itself.
        ASSERT_TRUE(probe.play({{0, 100, {0x90, 36, 100}}}));
        ASSERT_TRUE(recorder.recordUntil(recorder.framesSeen() + rate / 2));
        const Sound sound = soundIn(recorder, from, rate);
        audio::voices::PlayedMidi played;
        const bool told = gen.callbackMidi().popPlayed(played);
        const auto offset = static_cast<std::ptrdiff_t>(from);
        // Compares just this play's frames. This form of std::equal needs the right channel to be
        // at least as long as the left.
        const bool same = std::equal(recorder.left().begin() + offset, recorder.left().end(),
                                     recorder.right().begin() + offset);
        const bool kept = sound.start >= 0 && std::abs(sound.frequency - 440.0) <= 1.0 &&
                          std::abs(static_cast<double>(sound.length) - length) <= kPeriod && same &&
                          told && played.started;
        const int late = recorder.xruns() - xruns;
        if (!kept && late > 0) {
            if (plays < 3) {
                std::printf("%d late cycles while the note played: played again\n", late);
                continue;
            }
            GTEST_SKIP() << "the server missed cycles in each of three notes (" << late
                         << " in the last), which lose messages or leave gaps no client played";
        }
        ASSERT_GE(sound.start, 0);
        EXPECT_NEAR(sound.frequency, 440.0, 1.0);
        EXPECT_NEAR(static_cast<double>(sound.length), length, kPeriod);
        EXPECT_TRUE(same);
        ASSERT_TRUE(told);
        EXPECT_TRUE(played.started);
        break;
    }
}

TEST_P(HeldNoteAtRate, LastsAsLongAsItIsHeld) {
    const auto rate = static_cast<uint32_t>(GetParam());
    audio::voices::KeyFrequencies keys{};
    // The other keys stay at zero; the events below play key 0.
    keys[0] = 440.0;
    auto& voices = gen.voices();
    voices.setAttack(0.001);
    voices.setRelease(0.001);
    voices.publishKeys(keys);

    const std::size_t from = recorder.left().size();
    const int64_t pressed = recorder.framesSeen();
    ASSERT_TRUE(voices.push({NoteEvent::Kind::On, 0, 127, 0, 1}));
    recorder.recordUntil(pressed + rate * 7 / 10);
    // Read again instead of taken as pressed plus 700 ms, because the recording may have run past
    // the frame asked for.
    const int64_t released = recorder.framesSeen();
    ASSERT_TRUE(voices.push({NoteEvent::Kind::Off, 0, 0, 0, 1}));
    recorder.recordUntil(released + rate / 5);

    const Sound sound = soundIn(recorder, from, rate);
    ASSERT_GE(sound.start, 0);
    EXPECT_NEAR(sound.frequency, 440.0, 1.0);
    const auto held = static_cast<double>(released - pressed);
    // The events may take effect up to a period apart from the frames noted, and the 1 ms release
    // adds its own: at 48000 Hz, 256 + 48 = 304 frames.
    EXPECT_NEAR(static_cast<double>(sound.length), held, kPeriod + 0.001 * rate);
    std::printf("held %.0f frames at %u Hz, sounded %lld\n", held, rate,
                static_cast<long long>(sound.length));
}

// Neither rate is 44100 Hz, so both runs put the ring's samples through the conversion.
INSTANTIATE_TEST_SUITE_P(Rates, ShortNoteAtRate, ::testing::Values(48000, 96000));
INSTANTIATE_TEST_SUITE_P(Rates, HeldNoteAtRate, ::testing::Values(44100, 48000));

}  // namespace
