/*
 * Turns note events into summed audio, one slice per call of render. The setters only store
 * atomics; each slice begins by turning them into frame counts, gain and bend, then gathers and
 * sorts its events and retunes sounding voices if newer key frequencies were published. The slice
 * is then walked in blocks, each cut at the frames of its events, so that voices are drawn up to
 * an event before that event changes them. Starts, refusals and ends go back to the main thread as
 * reports stamped with a running frame count.
 */
#include "audio/voices/VoiceEngine.h"

#include <algorithm>
#include <cmath>

#include "audio/voices/Level.h"
#include "model/KeyPitch.h"
#include "platform/Log.h"

namespace audio::voices {

namespace {

double clampedSeconds(double seconds, double least) noexcept {
    // Infinity passes this test and is capped by the min below.
    if (!(seconds >= least)) {  // NaN too
        return least;
    }
    return std::min(seconds, VoiceEngine::kMaxRampSeconds);
}

}  // namespace

std::unique_ptr<VoiceEngine> VoiceEngine::create() {
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<VoiceEngine>(new VoiceEngine());
}

bool VoiceEngine::prepare(double sampleRate) noexcept {
    // Tested before anything is written, so a refused rate leaves the engine as it was.
    if (!(sampleRate >= 8000.0 && sampleRate <= 384000.0)) {
        platform::logFormat("VoiceEngine prepare refused the sample rate %f", sampleRate);
        return false;
    }
    sampleRate_ = sampleRate;
    voices_.fill(Voice{});
    NoteEvent stale;
    // Popping makes this thread the consumer of a single-consumer queue, which is why no render
    // may run meanwhile.
    while (mainEvents_.pop(stale)) {
    }
    eventCount_ = 0;
    framesDone_ = 0;
    // Needs the new sampleRate_, since the ramps are kept in frames: 0.01 s at 48000 Hz is 480.
    takeSettings();
    // Starts at the set volume, so the first block does not ramp up from an older gain.
    gain_ = targetGain_;
    return true;
}

void VoiceEngine::setAttack(double seconds) noexcept {
    attackSeconds_.store(clampedSeconds(seconds, kMinRampSeconds), std::memory_order_relaxed);
}

void VoiceEngine::setRelease(double seconds) noexcept {
    releaseSeconds_.store(clampedSeconds(seconds, kMinRampSeconds), std::memory_order_relaxed);
}

void VoiceEngine::setGlide(double seconds) noexcept {
    glideSeconds_.store(clampedSeconds(seconds, 0.0), std::memory_order_relaxed);
}

void VoiceEngine::setTimbre(Timbre timbre) noexcept {
    timbre_.store(static_cast<uint8_t>(timbre), std::memory_order_relaxed);
}

void VoiceEngine::setVolume(double volume) noexcept {
    // A refused value leaves the last good one in force.
    if (std::isfinite(volume) && volume >= 0.0) {
        volume_.store(volume, std::memory_order_relaxed);
    }
}

void VoiceEngine::setBend(double ratio) noexcept {
    if (std::isfinite(ratio) && ratio > 0.0) {
        bend_.store(ratio, std::memory_order_relaxed);
    }
}

bool VoiceEngine::push(const NoteEvent& event) noexcept {
    return mainEvents_.push(event);
}

bool VoiceEngine::inject(const NoteEvent& event) noexcept {
    if (eventCount_ >= kMaxEventsPerSlice) {
        return false;
    }
    events_[eventCount_++] = event;
    return true;
}

void VoiceEngine::takeSettings() noexcept {
    attackFrames_ = attackSeconds_.load(std::memory_order_relaxed) * sampleRate_;
    releaseFrames_ = releaseSeconds_.load(std::memory_order_relaxed) * sampleRate_;
    glideFrames_ = glideSeconds_.load(std::memory_order_relaxed) * sampleRate_;
    const uint8_t timbre = timbre_.load(std::memory_order_relaxed);
    // The setter stores its byte unchecked, so the range is tested here, before the table is
    // looked up.
    timbreTable_ = &timbreTable(timbre < kTimbreCount ? static_cast<Timbre>(timbre) : Timbre::Sine);
    targetGain_ = volume_.load(std::memory_order_relaxed) * kVoiceShare;
    bendRatio_ = bend_.load(std::memory_order_relaxed);
}

void VoiceEngine::takeEvents() noexcept {
    // The room is tested before the pop, so an event that does not fit stays queued. Injected
    // events are already in the array and so precede queued ones of the same frame.
    while (eventCount_ < kMaxEventsPerSlice && mainEvents_.pop(events_[eventCount_])) {
        ++eventCount_;
    }
    // Insertion sort by frame: stable, so events of one frame keep the order they came in.
    for (uint32_t i = 1; i < eventCount_; ++i) {
        const NoteEvent event = events_[i];
        uint32_t j = i;
        // Strictly greater, or events of equal frame would swap: an On and its Off at one frame
        // must not change places.
        while (j > 0 && events_[j - 1].frame > event.frame) {
            events_[j] = events_[j - 1];
            --j;
        }
        events_[j] = event;
    }
}

void VoiceEngine::retune() noexcept {
    for (Voice& voice : voices_) {
        if (!voice.sounding() || voice.key() >= kKeyCount) {
            continue;  // a voice of its own frequency
        }
        const double frequency = frequencies_[voice.key()];
        // Compared with the target, not the pitch of the moment, so a glide already heading there
        // is not begun again.
        if (frequency == voice.target()) {
            continue;
        }
        if (!keySounds(frequency)) {
            voice.release(releaseFrames_, NoteReport::Why::Retuned);
        } else {
            voice.glideTo(frequency, glideFrames_);
        }
    }
}

void VoiceEngine::report(const NoteReport& report) noexcept {
    // A full queue costs the report, never a wait on the audio thread.
    if (!reports_.push(report)) {
        droppedReports_.fetch_add(1, std::memory_order_relaxed);
    }
}

// Finds a voice for a new note in two passes: the first fades the oldest note if 64 are live, the
// second takes an idle voice or else the quietest fading one. The result is not null: with all 80
// voices sounding, at most 63 are still live after the steal, so at least 17 are fading.
Voice* VoiceEngine::freeVoice(uint64_t frame) noexcept {
    Voice* oldest = nullptr;
    uint32_t live = 0;
    for (Voice& voice : voices_) {
        if (voice.sounding() && voice.stage() != Voice::Stage::Fade) {
            ++live;
            if (oldest == nullptr || voice.order() < oldest->order()) {
                oldest = &voice;
            }
        }
    }
    if (live >= kPolyphony && oldest != nullptr) {
        oldest->fade(kStealSeconds * sampleRate_, NoteReport::Why::Stolen);
    }
    Voice* quietest = nullptr;
    for (Voice& voice : voices_) {
        if (!voice.sounding()) {
            return &voice;
        }
        if (voice.stage() == Voice::Stage::Fade &&
            (quietest == nullptr || voice.envelope() < quietest->envelope())) {
            quietest = &voice;
        }
    }
    // Every spare voice is still fading a stolen note: the quietest one ends now.
    report(
        {NoteReport::Kind::Ended, NoteReport::Why::Stolen, quietest->key(), quietest->id(), frame});
    // The caller starts a new note on this voice at once, so the old key and id had to be reported
    // first.
    return quietest;
}

void VoiceEngine::startNote(const NoteEvent& event, uint64_t frame) noexcept {
    double frequency = event.key < kKeyCount ? frequencies_[event.key] : NAN;
    // An event's own frequency wins over its key's. Zero, a negative number or NaN falls back to
    // the key.
    if (event.frequency > 0.0) {
        frequency = event.frequency;
    }
    // Checked before a voice is sought, so a refused note steals nothing.
    if (!keySounds(frequency)) {
        report({NoteReport::Kind::Refused, NoteReport::Why::None, event.key, event.id, frame});
        return;
    }
    Voice* voice = freeVoice(frame);
    voice->start(event.id, event.key, frequency, velocityLevel(event.velocity), *timbreTable_,
                 ++notesStarted_, attackFrames_);
    report({NoteReport::Kind::Started, NoteReport::Why::None, event.key, event.id, frame});
}

void VoiceEngine::apply(const NoteEvent& event, uint64_t frame) noexcept {
    switch (event.kind) {
        case NoteEvent::Kind::On:
            startNote(event, frame);
            break;
        case NoteEvent::Kind::Off:
            // Does not stop at the first match: if two held voices share an id, one Off releases
            // both.
            for (Voice& voice : voices_) {
                if (voice.held() && voice.id() == event.id) {
                    voice.release(releaseFrames_, NoteReport::Why::Released);
                }
            }
            break;
        case NoteEvent::Kind::Glide:
            for (Voice& voice : voices_) {
                if (voice.held() && voice.id() == event.id && keySounds(event.frequency)) {
                    voice.glideTo(event.frequency, glideFrames_);
                }
            }
            break;
        case NoteEvent::Kind::ReleaseAll:
            for (Voice& voice : voices_) {
                voice.release(releaseFrames_, NoteReport::Why::Released);
            }
            break;
        case NoteEvent::Kind::Silence:
            // Uses the short steal fade, 144 frames at 48000 Hz, however long the release is set.
            for (Voice& voice : voices_) {
                voice.fade(kStealSeconds * sampleRate_, NoteReport::Why::Silenced);
            }
            break;
    }
}

void VoiceEngine::renderSpan(uint32_t from, uint32_t to, uint64_t blockFrame) noexcept {
    // Empty when an event falls on the block's first frame or shares a frame with the one before.
    if (to <= from) {
        return;
    }
    for (Voice& voice : voices_) {
        // A bend scales every frequency: the same as a rate divided by it.
        const int32_t silentFrom =
            voice.render(mix_.data() + from, to - from, sampleRate_ / bendRatio_);
        // Negative means the voice did not end in this span. Otherwise the offset counts from the
        // span's start: block frame 4096, from 10 and offset 5 report frame 4111.
        if (silentFrom >= 0) {
            report({NoteReport::Kind::Ended, voice.why(), voice.key(), voice.id(),
                    blockFrame + from + static_cast<uint32_t>(silentFrom)});
        }
    }
}

void VoiceEngine::render(float* left, float* right, uint32_t frames) noexcept {
    // Comes first because retune and apply use the release and glide lengths set here.
    takeSettings();
    takeEvents();
    if (keys_.readIfNewer(frequencies_, keysSeen_)) {
        retune();
    }
    uint32_t next = 0;
    for (uint32_t block = 0; block < frames; block += Voice::kBlockFrames) {
        const uint32_t length = std::min(Voice::kBlockFrames, frames - block);
        const uint64_t blockFrame = framesDone_ + block;
        std::fill(mix_.begin(), mix_.begin() + length, 0.0);
        uint32_t done = 0;
        while (next < eventCount_ &&
               (events_[next].frame < block + length || block + length == frames)) {
            // The last block also takes events stamped past the slice: in a slice of 100 frames,
            // one at frame 500 takes effect at frame 99.
            const uint32_t at = std::clamp(events_[next].frame, block, block + length - 1) - block;
            renderSpan(done, at, blockFrame);
            done = std::max(done, at);
            apply(events_[next], blockFrame + done);
            ++next;
        }
        renderSpan(done, length, blockFrame);
        // The volume moves in a ramp over the block, so turning it is never a step.
        const double step = (targetGain_ - gain_) / length;
        for (uint32_t f = 0; f < length; ++f) {
            // Counting from f + 1 lands the last frame on the target: 0.2 to 0.4 over four frames
            // gives 0.25, 0.3, 0.35, 0.4.
            const auto sample = static_cast<float>((gain_ + step * (f + 1)) * mix_[f]);
            left[block + f] += sample;
            if (right != nullptr) {
                right[block + f] += sample;
            }
        }
        gain_ = targetGain_;
    }
    // With no frames the block loop never runs, so the events are applied here before the count is
    // cleared and they are lost.
    if (frames == 0) {
        for (uint32_t i = 0; i < eventCount_; ++i) {
            apply(events_[i], framesDone_);
        }
    }
    eventCount_ = 0;
    framesDone_ += frames;
}

}  // namespace audio::voices
