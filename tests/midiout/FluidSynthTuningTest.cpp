#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "audio/Generator.h"
#include "midiout/ChannelAllocator.h"
#include "midiout/ChannelBend.h"
#include "midiout/MidiMessages.h"
#include "platform/MidiOutput.h"
#include "tests/support/FluidSynthServer.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/PitchEstimate.h"

// The MIDI output drives a real synthesizer: FluidSynth on the test's own JACK server plays the
// notes, a recorder captures what it plays, and the pitch heard is checked against the
// frequency asked for, in both ways of tuning another synthesizer. The audio output is on that
// server, so the messages go out of its own MIDI port, in its cycle.
namespace {

constexpr int kRate = 48000;
constexpr int kPeriod = 256;
// General MIDI's Lead 1 (square), counted from 0: a steady tone, and the program whose samples
// TimGM6mb tunes best (untuned, its notes 55, 69 and 81 are within 0.8 cent; the organs and
// flutes are 2 to 13 cents sharp).
constexpr int kProgram = 80;
constexpr int kTuningProgram = 0;
constexpr int kTuningBank = 0;
constexpr int kVelocity = 100;
constexpr double kNoteSeconds = 1.6;
// The attack is skipped; the pitch is taken from a second of the sustained tone.
constexpr double kSkipSeconds = 0.4;
constexpr double kMeasureSeconds = 1.0;
constexpr double kToleranceCents = 2.0;

// Just intervals above middle C and A: 5/4 of 440, a 7- and 11-limit one, a low and a high.
constexpr std::array<double, 5> kFrequencies = {264.0, 440.0 * 5 / 4, 22.0 * 7 * 11, 440.0 * 7 / 16,
                                                440.0 * 11 / 4};

class FluidSynthTuning : public testing::Test {
  protected:
    void SetUp() override {
        setenv("JUSTKEYS_AUDIO", "jack", 1);
        ASSERT_TRUE(server_.start(kRate, kPeriod)) << server_.failure();
        gen_.setup();
        ASSERT_TRUE(gen_.startGen());
        ASSERT_TRUE(synth_.start());
        ASSERT_TRUE(recorder_.open());
        ASSERT_TRUE(recorder_.connectTo(synth_.audioClient()));
        ASSERT_TRUE(output_.open());
        ASSERT_EQ(output_.apiName(), "JACK");
        ASSERT_EQ(output_.portName(), "justkeys:midi_out");
        ASSERT_TRUE(output_.connectTo(synth_.midiInputPort()));
        for (int channel = 0; channel < midiout::kChannels; ++channel) {
            send(midiout::programChange(channel, kProgram));
        }
        settle(0.2);
    }

    void send(const midiout::ShortMessage& message) { ASSERT_TRUE(output_.send(message.view())); }
    void send(const midiout::RpnSequence& sequence) {
        for (const auto& message : sequence) {
            send(message);
        }
    }
    void send(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(output_.send(bytes)); }

    // Records for the given time from now on; returns the frame where that time began.
    std::size_t settle(double seconds) {
        recorder_.take();
        const std::size_t from = recorder_.left().size();
        recorder_.recordUntil(
            static_cast<int64_t>(from + static_cast<std::size_t>(seconds * kRate)));
        return from;
    }

    // Plays a note with the messages already sent, and measures its pitch from a second of its
    // sustained tone. The second is counted from when the note is first heard: a synthesizer
    // that a busy machine keeps from the processor may start it a good while after the note-on.
    double measure(int channel, int note, double expectedHz) {
        recorder_.take();
        const std::size_t start = recorder_.left().size();
        send(midiout::noteOn(channel, note, kVelocity));
        const std::size_t onset = heardFrom(start);
        const auto begin = onset + static_cast<std::size_t>(kSkipSeconds * kRate);
        const auto end = begin + static_cast<std::size_t>(kMeasureSeconds * kRate);
        recorder_.recordUntil(static_cast<int64_t>(end));
        send(midiout::noteOff(channel, note));
        settle(0.3);
        return capture::steadyFundamental(recorder_.left(), begin, end, kRate, expectedHz);
    }

    // Sends the note's messages (`prepare`: its tuning, its bend), plays the note and expects it
    // heard at `expectedHz`. In a cycle the server missed, a message may reach no one or the
    // recording may hold a gap: a note heard wrong while the server told xruns is played again
    // with its messages sent again, up to three plays, and the test skips when the third was
    // spoiled too (the caller returns when IsSkipped()).
    void expectHeardAt(const std::string& what, int channel, int note, double expectedHz,
                       const std::function<void()>& prepare = {}) {
        for (int play = 1;; ++play) {
            const int xruns = recorder_.xruns();
            if (prepare) {
                prepare();
            }
            const double heard = measure(channel, note, expectedHz);
            const double error = capture::centsBetween(heard, expectedHz);
            std::printf("%s heard at %.4f Hz: %+.3f cent\n", what.c_str(), heard, error);
            const int missed = recorder_.xruns() - xruns;
            if (std::fabs(error) < kToleranceCents || missed == 0) {
                EXPECT_LT(std::fabs(error), kToleranceCents) << what;
                return;
            }
            if (play == 3) {
                GTEST_SKIP() << "the server missed " << missed << " cycles as the third play of "
                             << what << " sounded: its messages may have reached no one, or "
                             << "the recording holds a gap";
            }
            std::printf("  the server missed %d cycles: sent and played again\n", missed);
        }
    }

    // The first frame from `from` on where the synthesizer sounds, recording as far as needed;
    // `from` itself when nothing is heard within kNoteSeconds (the measure then says so).
    std::size_t heardFrom(std::size_t from) {
        constexpr float kAudible = 0.01F;
        const std::size_t last = from + static_cast<std::size_t>(kNoteSeconds * kRate);
        std::size_t looked = from;
        while (looked < last) {
            recorder_.recordUntil(static_cast<int64_t>(std::min(looked + kPeriod, last)));
            recorder_.take();
            const std::vector<float>& left = recorder_.left();
            for (; looked < left.size() && looked < last; ++looked) {
                if (std::fabs(left[looked]) > kAudible) {
                    return looked;
                }
            }
        }
        return from;
    }

    void TearDown() override { unsetenv("JUSTKEYS_AUDIO"); }

    JackTestServer server_;
    Generator gen_;  // the audio output, whose MIDI port plays the synthesizer
    FluidSynthServer synth_;
    JackRecorder recorder_;
    platform::MidiOutput output_;
};

TEST_F(FluidSynthTuning, SingleNoteTuningPutsTheNoteOnTheFrequency) {
    // Each frequency on a note of its own, as the keyboard's keys are.
    std::vector<midiout::KeyTuning> keys;
    for (std::size_t i = 0; i < kFrequencies.size(); ++i) {
        keys.push_back({60 + static_cast<int>(i), midiout::tuningWordFor(kFrequencies[i])});
    }
    const auto tuneAll = [&] {
        send(midiout::singleNoteTuning(midiout::kAllDevices, kTuningProgram, keys));
        for (int channel = 0; channel < midiout::kChannels; ++channel) {
            send(midiout::tuningBankSelect(channel, kTuningBank));
            send(midiout::tuningProgramSelect(channel, kTuningProgram));
        }
    };
    for (std::size_t i = 0; i < kFrequencies.size(); ++i) {
        char what[64];
        std::snprintf(what, sizeof what, "MTS: %.3f Hz on note %d", kFrequencies[i], keys[i].key);
        expectHeardAt(what, 0, keys[i].key, kFrequencies[i], tuneAll);
        if (IsSkipped()) {
            return;
        }
    }
}

TEST_F(FluidSynthTuning, PitchBendPerChannelPutsTheNearestNoteOnTheFrequency) {
    midiout::ChannelAllocator channels;
    for (std::size_t i = 0; i < kFrequencies.size(); ++i) {
        const int key = static_cast<int>(i);
        const auto grant = channels.noteOn(key);
        const auto bent = midiout::bentNoteFor(kFrequencies[i]);
        const auto bendChannel = [&] {
            send(midiout::pitchBendRange(grant.channel, midiout::kDefaultBendRangeSemitones));
            send(midiout::pitchBend(grant.channel, bent.bend));
        };
        char what[96];
        std::snprintf(what, sizeof what, "Bend: %.3f Hz as note %d bend %d on channel %d",
                      kFrequencies[i], bent.note, bent.bend, grant.channel + 1);
        expectHeardAt(what, grant.channel, bent.note, kFrequencies[i], bendChannel);
        channels.noteOff(key);
        if (IsSkipped()) {
            return;
        }
    }
}

// The sound font's own tuning, for the record: an untuned A 440 on the same program.
TEST_F(FluidSynthTuning, UntunedNoteIsTheSoundFontsOwnPitch) {
    expectHeardAt("Untuned note 69", 0, 69, 440.0);
}

}  // namespace
