#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "audio/Generator.h"
#include "audio/ShortNote.h"
#include "audio/voices/NoteEvent.h"
#include "platform/OutputLimiter.h"
#include "tests/audio/OutputCycles.h"
#include "tests/audio/RingState.h"
#include "tests/support/JackNoteProbe.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"

// MIDI into the JACK output's own port "justkeys:midi_in", read in the output's cycle: in Held
// mode a note-on starts its voice at the note-on's own frame of the same cycle, in Short mode
// its short note.
namespace {

using audio::voices::NoteMode;
using audio::voices::NoteReport;
using audio::voices::PlayedMidi;
using Step = JackNoteProbe::Step;

constexpr unsigned char kFirstNote = 36;
// A voice's first sample is 0.0 (its attack begins at nothing), so sound is heard one frame
// after the note-on's own, and the output limiter's look-ahead later.
const int64_t kFirstSampleHeard = 1 + platform::OutputLimiter::delayFrames(44100);

// Whether a note heard `heardAfter` frames after its note-on (JackNoteProbe::heardAfter) started
// at the note-on's own frame: kFirstSampleHeard frames, or that within a period once the server
// was late, which the look-ahead outlasts at a period of 64.
bool startsAtItsFrame(const JackNoteProbe& probe, int64_t heardAfter) {
    const auto period = static_cast<int64_t>(probe.period());
    return heardAfter == kFirstSampleHeard ||
           (probe.xruns() > 0 && period > 0 && heardAfter == kFirstSampleHeard % period);
}

class JackMidiIn : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRingState();
        setenv("JUSTKEYS_AUDIO", "jack", 1);
    }

    // The output on a server of `period` frames, every key at 440 Hz, short ramps so that
    // notes a few cycles apart begin in silence.
    void start(int period, NoteMode mode) {
        ASSERT_TRUE(server_.start(44100, period)) << server_.failure();
        gen_.setup();
        ASSERT_TRUE(gen_.startGen());
        audio::voices::VoiceEngine& voices = gen_.voices();
        voices.setAttack(0.001);
        voices.setRelease(0.001);
        audio::voices::KeyFrequencies keys{};
        keys.fill(440.0);
        voices.publishKeys(keys);
        gen_.callbackMidi().setMode(mode);
        ASSERT_TRUE(probe_.open("notes", "justkeys:midi_in", "justkeys:out_1"));
    }

    void TearDown() override {
        probe_.close();
        gen_.stopGen();
    }

    std::vector<NoteReport> startedReports() {
        std::vector<NoteReport> started;
        NoteReport report;
        while (gen_.voices().popReport(report)) {
            if (report.kind == NoteReport::Kind::Started) {
                started.push_back(report);
            }
        }
        return started;
    }

    std::vector<PlayedMidi> played() {
        std::vector<PlayedMidi> all;
        PlayedMidi one;
        while (gen_.callbackMidi().popPlayed(one)) {
            all.push_back(one);
        }
        return all;
    }

    // What one play of a plan gave: the onsets heard, the voices started and the messages the
    // main thread was told of; `lost` says why no play came whole.
    struct Played {
        std::vector<int64_t> onsets;
        std::vector<NoteReport> started;
        std::vector<PlayedMidi> messages;
        std::string lost;
    };

    // Plays `plan` until it gives `onsets` onsets, `started` voices started and `messages`
    // messages told. A cycle the server skipped loses the messages played in it: the
    // plan is played again then, three times in all, each from silence.
    Played playWhole(const std::vector<Step>& plan, std::size_t onsets, std::size_t started,
                     std::size_t messages) {
        Played heard;
        for (int plays = 1;; ++plays) {
            const uint64_t xruns = probe_.xruns();
            const std::size_t heardBefore = probe_.onsets().size();
            if (!probe_.play(plan)) {
                ADD_FAILURE() << "the plan was not played through";
                return heard;
            }
            heard.onsets = probe_.onsets();
            heard.onsets.erase(heard.onsets.begin(),
                               heard.onsets.begin() + static_cast<std::ptrdiff_t>(heardBefore));
            heard.started = startedReports();
            heard.messages = played();
            if (heard.onsets.size() == onsets && heard.started.size() == started &&
                heard.messages.size() == messages) {
                return heard;
            }
            // The server tells of a late cycle afterwards, on a thread of its client's.
            outputCycles::waitFor(8);
            const uint64_t late = probe_.xruns() - xruns;
            if (late == 0) {
                return heard;
            }
            if (plays == 3) {
                heard.lost = "the server missed cycles in each of three plays (" +
                             std::to_string(late) +
                             " in the last), in which messages between clients were lost: " +
                             std::to_string(heard.onsets.size()) + " of " + std::to_string(onsets) +
                             " notes heard";
                return heard;
            }
            std::printf("%zu of %zu notes heard after %llu late cycles: played again\n",
                        heard.onsets.size(), onsets, static_cast<unsigned long long>(late));
            gen_.voices().push({audio::voices::NoteEvent::Kind::Silence, 0, 0, 0, 0});
            outputCycles::waitFor(8);  // the silence reaches the probe
        }
    }

    JackTestServer server_;
    Generator gen_;
    JackNoteProbe probe_;
};

TEST_F(JackMidiIn, NotesStartAtTheirOwnFrames) {
    constexpr int kPeriod = 256;
    constexpr uint32_t kCyclesApart = 6;  // the note, its release and a silence between
    constexpr int kNotes = 50;
    start(kPeriod, NoteMode::Held);
    std::mt19937 random(20261222);
    std::uniform_int_distribution<uint32_t> frameOf(0, kPeriod - 1);
    std::vector<Step> plan;
    for (int n = 0; n < kNotes; ++n) {
        const auto note = static_cast<unsigned char>(kFirstNote + n % 40);
        const uint32_t cycle = static_cast<uint32_t>(n) * kCyclesApart;
        plan.push_back({cycle, frameOf(random), {0x90, note, 100}});
        plan.push_back({cycle + 1, 0, {0x80, note, 0}});
    }
    const auto notes = static_cast<std::size_t>(kNotes);
    const Played heard = playWhole(plan, notes, notes, 2 * notes);
    if (!heard.lost.empty()) {
        GTEST_SKIP() << heard.lost;
    }
    const std::vector<int64_t>& onsets = heard.onsets;
    const std::vector<NoteReport>& started = heard.started;
    ASSERT_EQ(onsets.size(), static_cast<std::size_t>(kNotes));
    ASSERT_EQ(started.size(), static_cast<std::size_t>(kNotes));
    int64_t sawJitter = 0;
    for (int n = 0; n < kNotes; ++n) {
        const auto i = static_cast<std::size_t>(n);
        const int64_t playedAt = probe_.playedAt()[2 * i];
        const int64_t heardAfter = probe_.heardAfter(onsets[i], playedAt);
        EXPECT_EQ(heardAfter, kFirstSampleHeard) << "note " << n;
        // The engine's own frames run with the server's, but for whole cycles that a server
        // kept from the processor skipped (its clock moves on by a period no client rendered).
        const auto engineFrames = static_cast<int64_t>(started[i].frame - started[0].frame);
        const int64_t skipped = playedAt - probe_.playedAt()[0] - engineFrames;
        EXPECT_GE(skipped, 0) << "note " << n;
        EXPECT_EQ(skipped % kPeriod, 0) << "note " << n << ": " << skipped << " frames apart";
        sawJitter |= heardAfter - kFirstSampleHeard;
    }
    EXPECT_EQ(sawJitter, 0);

    // The main thread hears of each note afterwards, and need not start it again.
    int startedNoteOns = 0;
    for (const PlayedMidi& message : heard.messages) {
        EXPECT_TRUE(message.voiced);
        startedNoteOns += message.kind == PlayedMidi::Kind::NoteOn && message.started ? 1 : 0;
    }
    EXPECT_EQ(startedNoteOns, kNotes);
}

TEST_F(JackMidiIn, AChordOfFortyStartsOnOneFrame) {
    constexpr int kPeriod = 256;
    start(kPeriod, NoteMode::Held);
    std::vector<Step> plan;
    for (unsigned char note = kFirstNote; note < kFirstNote + 40; ++note) {
        plan.push_back({0, 137, {0x90, note, 100}});
        plan.push_back({2, 0, {0x80, note, 0}});
    }
    plan.push_back({8, 0, {0xB0, 123, 0}});
    ASSERT_TRUE(probe_.play(plan));

    const std::vector<int64_t> onsets = probe_.onsets();
    ASSERT_EQ(onsets.size(), 1U);
    EXPECT_EQ(probe_.heardAfter(onsets[0], probe_.playedAt()[0]), kFirstSampleHeard);
    const std::vector<NoteReport> started = startedReports();
    ASSERT_EQ(started.size(), 40U);
    for (const NoteReport& report : started) {
        EXPECT_EQ(report.frame, started[0].frame);
    }
}

class JackShortMidiIn : public JackMidiIn, public ::testing::WithParamInterface<int> {};

// In Short mode a note-on plays its key's short note at its own frame of the same cycle, the
// very samples of the note the main thread renders into the ring for that key; the main thread
// is told afterwards that it started, and at what frequency.
TEST_P(JackShortMidiIn, AShortNoteStartsAtItsFrameAsTheRingsNote) {
    const int period = GetParam();
    start(period, NoteMode::Short);
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.connectTo("justkeys"));
    const auto apart = static_cast<uint32_t>(0.25 * 44100 / period) + 1;  // a note is 160 ms
    const uint32_t frames[] = {0, static_cast<uint32_t>(period / 2 + 3),
                               static_cast<uint32_t>(period - 1)};
    std::vector<Step> plan;
    for (uint32_t n = 0; n < 3; ++n) {
        plan.push_back({n * apart, frames[n], {0x90, kFirstNote + 12, 90}});
    }
    plan.push_back({3 * apart, 0, {0x80, kFirstNote + 12, 0}});
    const Played told = playWhole(plan, 3, 0, 4);
    if (!told.lost.empty()) {
        GTEST_SKIP() << told.lost;
    }
    const std::vector<int64_t>& onsets = told.onsets;
    ASSERT_EQ(onsets.size(), 3U);
    for (std::size_t n = 0; n < 3; ++n) {
        const int64_t heardAfter = probe_.heardAfter(onsets[n], probe_.playedAt()[n]);
        EXPECT_TRUE(startsAtItsFrame(probe_, heardAfter))
            << "note " << n << " at frame " << frames[n] << ": " << heardAfter;
    }
    EXPECT_TRUE(told.started.empty());  // no voice
    const std::vector<PlayedMidi>& messages = told.messages;
    ASSERT_EQ(messages.size(), 4U);
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(messages[n].kind, n < 3 ? PlayedMidi::Kind::NoteOn : PlayedMidi::Kind::NoteOff);
        EXPECT_EQ(messages[n].key, 12);
        EXPECT_FALSE(messages[n].voiced);
        EXPECT_EQ(messages[n].started, n < 3);
        EXPECT_EQ(messages[n].frequency, n < 3 ? 440.0 : 0.0);
    }

    // The key's note rendered into the ring, after the others.
    const int64_t before = recorder.framesSeen();
    gen_.render(440.0);
    const bool overtaken = renderOvertaken(static_cast<uint32_t>(period));
    ASSERT_TRUE(recorder.recordUntil(before + 2 * audio::kShortNoteLength + 8 * period));
    recorder.take();
    const std::vector<float>& left = recorder.left();
    const std::vector<std::size_t> heard = capture::onsets(left, JackNoteProbe::kQuietFrames);
    if (heard.size() != 4U && recorder.xruns() > 0) {
        GTEST_SKIP() << "the server missed cycles, which may leave gaps in what was recorded";
    }
    if (heard.size() != 4U && overtaken) {
        GTEST_SKIP() << "the output overtook the main thread's render of the ring's note, "
                     << "which a busy machine held up longer than a slice: a gap in the note";
    }
    ASSERT_EQ(heard.size(), 4U);
    // Each note's first sample is 0.0, a frame before it is heard; within float rounding.
    const std::size_t ringNote = heard[3] - 1;
    for (std::size_t n = 0; n < 3; ++n) {
        const int64_t differs =
            capture::firstDifference(left, heard[n] - 1, ringNote, audio::kShortNoteLength, 1e-6f);
        if (differs >= 0 && recorder.xruns() > 0) {
            GTEST_SKIP() << "the server missed cycles, which may leave gaps in what was recorded";
        }
        if (differs >= 0 && overtaken) {
            GTEST_SKIP() << "the output overtook the main thread's render of the ring's note, "
                         << "which a busy machine held up longer than a slice: a gap in the note";
        }
        EXPECT_EQ(differs, -1) << "note " << n;
    }
    // In a late cycle the recorder may read the output's ports while the output writes them,
    // one channel before the other.
    if (recorder.right() != left && recorder.xruns() > 0) {
        GTEST_SKIP() << "the server missed " << recorder.xruns()
                     << " cycles, in which the two channels may be recorded apart";
    }
    EXPECT_EQ(recorder.right(), left);
}

INSTANTIATE_TEST_SUITE_P(Periods, JackShortMidiIn, ::testing::Values(64, 256));

}  // namespace
