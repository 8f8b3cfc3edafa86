#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/voices/KeySnapshot.h"
#include "audio/voices/Level.h"
#include "audio/voices/NoteEvent.h"
#include "audio/voices/Timbre.h"
#include "audio/voices/Voice.h"
#include "facts/InstrumentFacts.h"
#include "platform/SpscQueue.h"

namespace audio::voices {

// Held notes on the audio thread: a fixed pool of voices, fed by note events and by the key
// frequencies that the main thread publishes, rendered at the device's rate and added to the
// slice that the short notes fill. Events take effect at their own frame within the slice.
//
// Integration, per output:
//   main thread: engine.prepare(rate) before the output starts; engine.publishKeys(...) after
//   every change of the keyboard; engine.push(event) for every key event; engine.popReport(...)
//   when the callback's wake (CallbackMidi::wake) says a slice pushed some, to show keys
//   pressed while they sound.
//   audio thread, in the callback: engine.inject(event) for MIDI read in the callback, then
//   engine.render(left, right, frames) after the short notes are copied and before the limiter.
class VoiceEngine {
  public:
    static constexpr uint32_t kPolyphony = 64;    // notes sounding at once; more steal the oldest
    static constexpr uint32_t kFadingSpare = 16;  // voices that stolen notes fade out on
    static constexpr uint32_t kPoolSize = kPolyphony + kFadingSpare;
    static constexpr std::size_t kQueueCapacity = 1024;
    // Room for the reports of four slices full of events, should the main thread fall behind.
    static constexpr std::size_t kReportCapacity = 4096;
    static constexpr uint32_t kMaxEventsPerSlice = 512;  // more wait for the next slice
    static constexpr double kStealSeconds = 0.003;
    static constexpr double kDefaultAttackSeconds = facts::kAttack.defaultValue / 1000.0;
    static constexpr double kDefaultReleaseSeconds = facts::kRelease.defaultValue / 1000.0;
    static constexpr double kDefaultGlideSeconds = facts::kGlide.defaultValue / 1000.0;
    static constexpr double kMinRampSeconds = facts::kAttack.lowest / 1000.0;
    static constexpr double kMaxRampSeconds = facts::kAttack.highest / 1000.0;

    // Main thread: allocates the pool and the queues, before any output starts.
    static std::unique_ptr<VoiceEngine> create();

    // Silences every voice, forgets queued events and sets the rate the voices render at.
    // False, with one log line, for a rate that is not finite or outside 8000 ... 384000 Hz.
    // Main thread, while no render runs.
    bool prepare(double sampleRate) noexcept;
    double sampleRate() const noexcept { return sampleRate_; }

    // Settings, read at the start of each slice. The times are clamped to 1 ms ... 10 s (the
    // glide to 0 ... 10 s, 0 jumping); a timbre applies to notes started after it; the volume
    // (5 ... 50, as the short notes') scales every voice, ramped over a block. Any thread.
    void setAttack(double seconds) noexcept;
    void setRelease(double seconds) noexcept;
    void setGlide(double seconds) noexcept;
    void setTimbre(Timbre timbre) noexcept;
    void setVolume(double volume) noexcept;
    // The volume last set. Any thread.
    double volume() const noexcept { return volume_.load(std::memory_order_relaxed); }
    // Every voice sounds its frequency times `ratio` (a pitch bend), from the next slice; a
    // ratio that is not a positive finite number is refused. Any thread.
    void setBend(double ratio) noexcept;

    // False when the queue is full. Main thread (the queue's single producer; MIDI read in the
    // callback goes through inject).
    bool push(const NoteEvent& event) noexcept;
    // Main thread (the single writer of the snapshot).
    void publishKeys(const KeyFrequencies& frequencies) noexcept { keys_.publish(frequencies); }
    // The keys as last published, when newer than `seen`: for the audio thread's other readers.
    // Audio thread.
    bool readKeys(KeyFrequencies& out, uint64_t& seen) const noexcept {
        return keys_.readIfNewer(out, seen);
    }
    // False when no report waits. Main thread.
    bool popReport(NoteReport& out) noexcept { return reports_.pop(out); }
    // Reports lost because the main thread did not take them in time. Any thread.
    uint64_t droppedReports() const noexcept {
        return droppedReports_.load(std::memory_order_relaxed);
    }
    // How many reports were ever pushed: a change tells that the main thread has some to take.
    // Audio thread.
    std::size_t reportsPushed() const noexcept { return reports_.pushed(); }

    // An event of the slice about to be rendered, from MIDI read in the callback itself; false
    // when the slice holds kMaxEventsPerSlice already. Audio thread, before render.
    bool inject(const NoteEvent& event) noexcept;
    // Adds frames of every voice to left and right (right may be null). Audio thread.
    void render(float* left, float* right, uint32_t frames) noexcept;

  private:
    VoiceEngine() = default;

    void takeEvents() noexcept;
    void takeSettings() noexcept;
    void retune() noexcept;
    void apply(const NoteEvent& event, uint64_t frame) noexcept;
    void startNote(const NoteEvent& event, uint64_t frame) noexcept;
    Voice* freeVoice(uint64_t frame) noexcept;
    void renderSpan(uint32_t from, uint32_t to, uint64_t blockFrame) noexcept;
    void report(const NoteReport& report) noexcept;

    // Main thread to audio thread.
    platform::SpscQueue<NoteEvent, kQueueCapacity> mainEvents_;
    KeySnapshot keys_;
    std::atomic<double> attackSeconds_{kDefaultAttackSeconds};
    std::atomic<double> releaseSeconds_{kDefaultReleaseSeconds};
    std::atomic<double> glideSeconds_{kDefaultGlideSeconds};
    std::atomic<uint8_t> timbre_{static_cast<uint8_t>(Timbre::Sine)};
    std::atomic<double> volume_{kDefaultVolume};
    std::atomic<double> bend_{1.0};
    // Audio thread to main thread.
    platform::SpscQueue<NoteReport, kReportCapacity> reports_;
    std::atomic<uint64_t> droppedReports_{0};

    // Audio thread only (and prepare, while no render runs).
    double sampleRate_ = facts::kRingSampleRate;
    std::array<Voice, kPoolSize> voices_{};
    std::array<NoteEvent, kMaxEventsPerSlice> events_{};
    uint32_t eventCount_ = 0;
    KeyFrequencies frequencies_{};
    uint64_t keysSeen_ = 0;
    uint64_t framesDone_ = 0;
    uint64_t notesStarted_ = 0;
    double attackFrames_ = 0.0;
    double releaseFrames_ = 0.0;
    double glideFrames_ = 0.0;
    double bendRatio_ = 1.0;
    const TimbreTable* timbreTable_ = nullptr;
    double gain_ = 0.0;        // volume * kVoiceShare, as the last block ended
    double targetGain_ = 0.0;  // the same, for this slice
    std::array<double, Voice::kBlockFrames> mix_{};
};

}  // namespace audio::voices
