// Proves that the real-time path allocates nothing: the allocations made on a thread that the
// output's slice hook marked as the audio thread are counted, through malloc and its kin (the
// operators new and C libraries alike), while notes are rendered and slices pumped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>

#include "audio/Generator.h"
#include "audio/Pump.h"
#include "audio/voices/ForwardedNotes.h"
#include "audio/voices/NoteEvent.h"
#include "model/NearestKeyMap.h"
#include "platform/AudioOutput.h"
#include "platform/MidiOutput.h"
#include "record/Recorder.h"
#include "tests/audio/OutputClosedFirst.h"
#include "tests/audio/RingState.h"
#include "tests/support/JackNoteProbe.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/MallocCounter.h"

namespace {

std::atomic<long> slicesMarked{0};

void markAudioThread(const float*, const float*, uint32_t) noexcept {
    test_support::markThisThread();
    slicesMarked.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

namespace {

class RealTimeAllocation : public ::testing::TestWithParam<const char*> {};

TEST_P(RealTimeAllocation, NothingIsAllocatedOnTheAudioThread) {
    JackTestServer server;
    OutputClosedFirst closedFirst;
    if (std::string(GetParam()) == "jack") {
        ASSERT_TRUE(server.start(44100, 64)) << server.failure();
    }
    resetRingState();
    setenv("JUSTKEYS_AUDIO", GetParam(), 1);
    Generator gen;
    gen.setup();
    slicesMarked = 0;
    test_support::resetMarkedThreadAllocations();
    // On JACK the output's cycle also writes what the MIDI output sends: a note and a tuning.
    const bool jack = std::string(GetParam()) == "jack";
    platform::MidiOutput midi;
    ASSERT_TRUE(!jack || midi.open());
    const std::vector<uint8_t> tuning(168, 0x10);
    platform::setSliceHookForTests(markAudioThread);
    ASSERT_TRUE(gen.startGen());
    for (int note = 0; note < 20; ++note) {
        gen.render(220.0 + 10.0 * note);
        if (jack) {
            EXPECT_TRUE(midi.send(std::vector<uint8_t>{0x90, 60, 100}));
            EXPECT_TRUE(midi.send(tuning));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gen.stopGen());
    platform::setSliceHookForTests(nullptr);
    unsetenv("JUSTKEYS_AUDIO");
    EXPECT_GT(slicesMarked.load(), 20);
    EXPECT_EQ(test_support::markedThreadAllocations(), 0);
}

INSTANTIATE_TEST_SUITE_P(OnEachOutput, RealTimeAllocation, ::testing::Values("null", "jack"));

class RealTimeAllocationAtRate : public ::testing::TestWithParam<int> {};

// Held notes of the richest timbre, short notes converted to the device's rate and a recorder
// on the tap, all at once.
TEST_P(RealTimeAllocationAtRate, TheVoicesTheConversionAndTheTapAllocateNothing) {
    using audio::voices::NoteEvent;
    JackTestServer server;
    OutputClosedFirst closedFirst;
    ASSERT_TRUE(server.start(GetParam(), 64)) << server.failure();
    resetRingState();
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    Generator gen;
    gen.setup();
    record::Recorder recorder(1 << 18);
    const auto path = std::filesystem::temp_directory_path() /
                      ("justkeys-allocation-" + std::to_string(getpid()) + "-" +
                       std::to_string(GetParam()) + ".wav");
    std::filesystem::remove(path);
    ASSERT_TRUE(recorder.start(path.string(),
                               {record::FileType::Wav, record::SampleFormat::Int24, GetParam()}));
    gen.setRecordingTap(&recorder);
    audio::voices::KeyFrequencies keys{};
    for (std::size_t key = 0; key < keys.size(); ++key) {
        keys[key] = 110.0 * (1.0 + static_cast<double>(key) / 8.0);
    }
    auto& voices = gen.voices();
    voices.setTimbre(audio::voices::Timbre::Harmonics16);
    voices.publishKeys(keys);
    slicesMarked = 0;
    test_support::resetMarkedThreadAllocations();
    platform::setSliceHookForTests(markAudioThread);
    ASSERT_TRUE(gen.startGen());
    for (uint32_t note = 0; note < 40; ++note) {
        const auto key = static_cast<uint8_t>(note);
        voices.push({NoteEvent::Kind::On, key, 100, 0, note + 1});
        if (note >= 8) {
            voices.push({NoteEvent::Kind::Off, static_cast<uint8_t>(key - 8), 0, 0, note - 7});
        }
        gen.render(220.0 + 10.0 * note);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    voices.push({NoteEvent::Kind::Silence, 0, 0, 0, 0});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(gen.stopGen());
    platform::setSliceHookForTests(nullptr);
    gen.setRecordingTap(nullptr);
    recorder.stop();
    std::filesystem::remove(path);
    unsetenv("JUSTKEYS_AUDIO");
    EXPECT_GT(slicesMarked.load(), 100);
    EXPECT_EQ(test_support::markedThreadAllocations(), 0);
    EXPECT_GT(recorder.framesWritten(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, RealTimeAllocationAtRate, ::testing::Values(44100, 48000));

// Every key at 330 Hz, MIDI played in the callback in `mode`, and the audio thread's
// allocations counted from the next slice on.
void playAndCount(Generator& gen, audio::voices::NoteMode mode) {
    audio::voices::KeyFrequencies keys{};
    keys.fill(330.0);
    gen.voices().publishKeys(keys);
    gen.callbackMidi().setMode(mode);
    slicesMarked = 0;
    test_support::resetMarkedThreadAllocations();
    platform::setSliceHookForTests(markAudioThread);
}

// The notes go on to the MIDI output from the callback too, tuned as `tuning` says, each with
// what an unprepared destination needs.
bool forwardNotes(platform::MidiOutput& output, audio::voices::ForwardTuning tuning) {
    audio::voices::ForwardSettings settings;
    settings.open = true;
    settings.tuning = tuning;
    return output.open() && output.sendControl(audio::voices::settingsControl(settings));
}

}  // namespace

class RealTimeAllocationOfOwnMidi : public ::testing::TestWithParam<audio::voices::NoteMode> {};

// MIDI read in the JACK output's own cycle, played into the voices by the note modes there, or
// in Short mode as short notes (up to a pool full at once, which the next ones find full; and
// notes read from the samples kept of one played before).
TEST_P(RealTimeAllocationOfOwnMidi, TheOutputsOwnMidiAllocatesNothing) {
    JackTestServer server;
    OutputClosedFirst closedFirst;
    ASSERT_TRUE(server.start(44100, 64)) << server.failure();
    resetRingState();
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    Generator gen;
    gen.setup();
    playAndCount(gen, GetParam());
    ASSERT_TRUE(gen.startGen());
    platform::MidiOutput output;
    ASSERT_TRUE(forwardNotes(output, audio::voices::ForwardTuning::Mts));
    JackNoteProbe probe;
    ASSERT_TRUE(probe.open("notes", "justkeys:midi_in", "justkeys:out_1"));
    std::vector<JackNoteProbe::Step> plan;
    for (uint32_t n = 0; n < 80; ++n) {
        const auto note = static_cast<unsigned char>(36 + n % 40);
        plan.push_back({2 + n, n % 64, {0x90, note, 100}});
        plan.push_back({3 + n, 63, {0x80, note, 0}});
    }
    plan.push_back({84, 0, {0xB0, 64, 127}});
    plan.push_back({85, 0, {0xB0, 64, 0}});
    plan.push_back({86, 0, {0xB0, 123, 0}});
    // Every key sounds 330 Hz: a note alone, kept whole, and then notes that read it.
    plan.push_back({200, 5, {0x90, 40, 100}});
    plan.push_back({201, 5, {0x80, 40, 0}});
    for (uint32_t n = 0; n < 20; ++n) {
        const auto note = static_cast<unsigned char>(36 + n);
        plan.push_back({320 + n, (n * 7) % 64, {0x90, note, 100}});
        plan.push_back({321 + n, 63, {0x80, note, 0}});
    }
    ASSERT_TRUE(probe.play(plan));
    probe.close();
    EXPECT_TRUE(gen.stopGen());
    platform::setSliceHookForTests(nullptr);
    unsetenv("JUSTKEYS_AUDIO");
    EXPECT_GT(slicesMarked.load(), 80);
    EXPECT_EQ(test_support::markedThreadAllocations(), 0);
    EXPECT_FALSE(probe.onsets().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RealTimeAllocationOfOwnMidi,
    ::testing::Values(audio::voices::NoteMode::Latch, audio::voices::NoteMode::Short),
    [](const ::testing::TestParamInfo<audio::voices::NoteMode>& mode) {
        return std::string(facts::kNoteModeChoices[static_cast<std::size_t>(mode.param)].name);
    });

class RealTimeAllocationOfMaps : public ::testing::TestWithParam<facts::KeyboardMap> {};

// The nearest-key table read and chords of up to ten notes solved in the JACK output's own
// cycle, with the pedal, pitch bends and program changes among them; the map and its table
// published while it plays.
TEST_P(RealTimeAllocationOfMaps, EachMapAllocatesNothing) {
    JackTestServer server;
    OutputClosedFirst closedFirst;
    ASSERT_TRUE(server.start(44100, 64)) << server.failure();
    resetRingState();
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    Generator gen;
    gen.setup();
    MapKeyFrequencies keys{};
    for (std::size_t key = 0; key < keys.size(); ++key) {
        keys[key] = 110.0 * (1.0 + static_cast<double>(key) / 8.0);
    }
    audio::voices::KeyFrequencies published{};
    std::copy(keys.begin(), keys.end(), published.begin());
    gen.voices().publishKeys(published);
    NearestKeyMap nearest;
    nearest.rebuild(keys, 440.0, 50.0);
    facts::KeyboardMapSettings settings;
    settings.map = GetParam();
    gen.callbackMidi().setMode(audio::voices::NoteMode::Held);
    gen.callbackMidi().setKeyboardMap(settings);
    gen.callbackMidi().publishNearestKeys(nearest);
    slicesMarked = 0;
    test_support::resetMarkedThreadAllocations();
    platform::setSliceHookForTests(markAudioThread);
    ASSERT_TRUE(gen.startGen());
    platform::MidiOutput output;
    ASSERT_TRUE(forwardNotes(output, audio::voices::ForwardTuning::PitchBend));
    JackNoteProbe probe;
    ASSERT_TRUE(probe.open("notes", "justkeys:midi_in", "justkeys:out_1"));
    std::vector<JackNoteProbe::Step> plan;
    for (uint32_t n = 0; n < 80; ++n) {
        const auto note = static_cast<unsigned char>(48 + (n * 7) % 36);
        plan.push_back({2 + n, n % 64, {0x90, note, 100}});
        plan.push_back({12 + n, 63, {0x80, note, 0}});  // ten held at once
        plan.push_back({2 + n, 32, {0xE0, static_cast<unsigned char>(n), 0x40}});
    }
    plan.push_back({30, 0, {0xB0, 64, 127}});
    plan.push_back({50, 0, {0xB0, 64, 0}});
    plan.push_back({94, 0, {0xC0, 3}});
    plan.push_back({95, 0, {0xB0, 123, 0}});
    std::stable_sort(plan.begin(), plan.end(),
                     [](const auto& a, const auto& b) { return a.cycle < b.cycle; });
    ASSERT_TRUE(probe.play(plan));
    gen.callbackMidi().publishNearestKeys(nearest);
    settings.referenceHz = 442.0;
    gen.callbackMidi().setKeyboardMap(settings);
    ASSERT_TRUE(probe.play({{0, 0, {0x90, 60, 100}}, {1, 0, {0x80, 60, 0}}}));
    probe.close();
    EXPECT_TRUE(gen.stopGen());
    platform::setSliceHookForTests(nullptr);
    unsetenv("JUSTKEYS_AUDIO");
    EXPECT_GT(slicesMarked.load(), 80);
    EXPECT_EQ(test_support::markedThreadAllocations(), 0);
    EXPECT_FALSE(probe.onsets().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Maps, RealTimeAllocationOfMaps,
    ::testing::Values(facts::KeyboardMap::NearestKey, facts::KeyboardMap::HarmonicChords),
    [](const ::testing::TestParamInfo<facts::KeyboardMap>& map) {
        return std::string(facts::kKeyboardMapChoices[static_cast<std::size_t>(map.param)].name);
    });

// MIDI from a MIDI thread, through the queue that each slice of the null output plays first.
TEST(RealTimeAllocationOfMidi, TheQueuedMidiAllocatesNothing) {
    resetRingState();
    setenv("JUSTKEYS_AUDIO", "null", 1);
    Generator gen;
    gen.setup();
    playAndCount(gen, audio::voices::NoteMode::Latch);
    ASSERT_TRUE(gen.startGen());
    ASSERT_TRUE(gen.outputTakesMidi());
    std::thread midiThread([&gen] {
        for (uint8_t n = 0; n < 80; ++n) {
            const auto note = static_cast<uint8_t>(36 + n % 40);
            gen.midiQueue().push({{0x90, note, 100}, 3});
            gen.midiQueue().push({{0x80, note, 0}, 3});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        gen.midiQueue().push({{0xB0, 64, 127}, 3});
        gen.midiQueue().push({{0xB0, 123, 0}, 3});
    });
    midiThread.join();
    // A slice begun after the last push plays what is left of the queue; a busy machine gives
    // fewer slices while the messages come, so the count is waited for too.
    const long enough = std::max(21L, slicesMarked.load() + 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (slicesMarked.load() < enough && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(gen.stopGen());
    platform::setSliceHookForTests(nullptr);
    unsetenv("JUSTKEYS_AUDIO");
    EXPECT_GT(slicesMarked.load(), 20);
    EXPECT_EQ(test_support::markedThreadAllocations(), 0);
    EXPECT_FALSE(gen.midiQueue().pop().has_value());  // every message was played
    audio::voices::PlayedMidi played;
    int started = 0;
    while (gen.callbackMidi().popPlayed(played)) {
        started += played.started ? 1 : 0;
    }
    EXPECT_GT(started, 0);
}
