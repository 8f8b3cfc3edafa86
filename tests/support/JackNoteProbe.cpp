/*
 * Plays a timed plan of MIDI messages from one client's callback and notes in another client's
 * callback where sound starts. play() sorts the plan, hands it over by setting armed_, and sleeps
 * until playProcess() clears the flag. hearProcess() runs whether or not a plan is armed and
 * publishes its finds through onsetCount_. Both callbacks count from jack_last_frame_time, so a
 * played time can be subtracted from a heard one.
 */
#include "tests/support/JackNoteProbe.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <thread>

JackNoteProbe::~JackNoteProbe() {
    close();
}

bool JackNoteProbe::open(const std::string& name, const std::string& midiPort,
                         const std::string& audioPort) {
    close();
    jack_status_t status{};
    out_ = jack_client_open((name + "-out").c_str(), JackNoStartServer, &status);
    in_ = jack_client_open((name + "-in").c_str(), JackNoStartServer, &status);
    if (out_ == nullptr || in_ == nullptr) {
        close();
        return false;
    }
    midiOut_ = jack_port_register(out_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    audioIn_ = jack_port_register(in_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // The order matters: callbacks are set before activation, and connections come after it
    // because JACK connects only ports of active clients. The first failure skips the rest.
    const bool opened =
        midiOut_ != nullptr && audioIn_ != nullptr &&
        jack_set_process_callback(out_, playProcess, this) == 0 &&
        jack_set_process_callback(in_, hearProcess, this) == 0 &&
        jack_set_xrun_callback(in_, xrun, this) == 0 && jack_activate(out_) == 0 &&
        jack_activate(in_) == 0 &&
        (midiPort.empty() || jack_connect(out_, jack_port_name(midiOut_), midiPort.c_str()) == 0) &&
        (audioPort.empty() || hear(audioPort));
    playsInto_.store(opened && !midiPort.empty());
    if (!opened) {
        close();
    }
    return opened;
}

bool JackNoteProbe::hear(const std::string& audioPort) {
    const bool connected =
        in_ != nullptr && jack_connect(in_, audioPort.c_str(), jack_port_name(audioIn_)) == 0;
    // Set only once connected, as playProcess() holds a plan back while this flag is up and the
    // input has no connection.
    if (connected) {
        hears_.store(true);
    }
    return connected;
}

void JackNoteProbe::close() {
    // Each returns once its process thread has stopped.
    if (out_ != nullptr) {
        jack_client_close(out_);
        out_ = nullptr;
    }
    if (in_ != nullptr) {
        jack_client_close(in_);
        in_ = nullptr;
    }
    // Both callbacks have stopped by now. Dropping a plan that was still armed lets play() accept
    // a new one after the next open().
    armed_.store(false);
    playsInto_.store(false);
    hears_.store(false);
}

uint32_t JackNoteProbe::period() const {
    return out_ != nullptr ? jack_get_buffer_size(out_) : 0;
}

bool JackNoteProbe::play(std::vector<Step> steps, int timeoutMs) {
    // A plan that timed out may still be armed, and its steps then belong to the callback.
    if (out_ == nullptr || armed_.load(std::memory_order_acquire)) {
        return false;
    }
    steps_ = std::move(steps);
    // The callback only walks forward through the steps, and JACK takes the events of a buffer in
    // ascending frame order. A stable sort keeps messages of one frame as given.
    std::stable_sort(steps_.begin(), steps_.end(), [](const Step& a, const Step& b) {
        return a.cycle != b.cycle ? a.cycle < b.cycle : a.frame < b.frame;
    });
    // Indexed like the sorted steps, not the caller's order. A step that is never played keeps -1.
    playedAt_.assign(steps_.size(), -1);
    next_ = 0;
    cycle_ = 0;
    // The release store publishes the plain fields set above to the callback, so it must come
    // last.
    armed_.store(true, std::memory_order_release);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (armed_.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The plan stays armed here, so the callback may still be using steps_ and playedAt_.
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int64_t JackNoteProbe::heardAfter(int64_t onset, int64_t playedAt) const {
    const int64_t after = onset - playedAt;
    const auto frames = static_cast<int64_t>(period());
    // With a period of 256 and a late cycle reported, a distance of 600 becomes 88. Real delays of
    // a period or more are shortened as well.
    return xruns() == 0 || frames == 0 ? after : after % frames;
}

int JackNoteProbe::xrun(void* self) {
    static_cast<JackNoteProbe*>(self)->xruns_.fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

std::vector<int64_t> JackNoteProbe::onsets() const {
    // Entries below the published count are not written again, so they can be copied while the
    // callback appends more.
    const std::size_t count = onsetCount_.load(std::memory_order_acquire);
    return {onsets_.begin(), onsets_.begin() + static_cast<std::ptrdiff_t>(count)};
}

// JACK orders the clients of a cycle through semaphores in its shared memory, which
// ThreadSanitizer cannot see: it would take the port buffer read by the other client for a race.
__attribute__((no_sanitize("thread"))) int JackNoteProbe::playProcess(jack_nframes_t frames,
                                                                      void* self) {
    auto& probe = *static_cast<JackNoteProbe*>(self);
    void* buffer = jack_port_get_buffer(probe.midiOut_, frames);
    // Needed in idle cycles too, or the buffer could still hold old events.
    jack_midi_clear_buffer(buffer);
    if (!probe.armed_.load(std::memory_order_acquire)) {
        return 0;
    }
    // Returning before cycle_ advances pauses the plan instead of skipping steps, also when a
    // connection is lost midway.
    if ((probe.playsInto_.load() && jack_port_connected(probe.midiOut_) == 0) ||
        (probe.hears_.load() && jack_port_connected(probe.audioIn_) == 0)) {
        return 0;  // what it played would reach no one, or be heard by no one
    }
    const auto cycleStart = static_cast<int64_t>(jack_last_frame_time(probe.out_));
    while (probe.next_ < probe.steps_.size() && probe.steps_[probe.next_].cycle == probe.cycle_) {
        const Step& step = probe.steps_[probe.next_];
        // A step at or past the end of the period is not played, yet next_ still moves on so that
        // the plan can finish.
        if (step.frame < frames) {
            // Program change and channel pressure have one data byte.
            const std::size_t size = (step.bytes[0] & 0xE0) == 0xC0 ? 2 : 3;
            // A full buffer gives null, and the step is passed over with its time left at -1.
            if (jack_midi_data_t* data = jack_midi_event_reserve(buffer, step.frame, size)) {
                // Byte by byte: a copy through memmove would be seen by ThreadSanitizer after all.
                data[0] = step.bytes[0];
                data[1] = step.bytes[1];
                if (size == 3) {
                    data[2] = step.bytes[2];
                }
                probe.playedAt_[probe.next_] = cycleStart + step.frame;
            }
        }
        ++probe.next_;
    }
    ++probe.cycle_;
    // cycle_ has already advanced: with a last step in cycle 5, the plan ends after cycle 7, when
    // cycle_ is 8. An empty plan ends in its first cycle.
    if (probe.next_ == probe.steps_.size() &&
        (probe.steps_.empty() || probe.cycle_ > probe.steps_.back().cycle + kSettleCycles)) {
        // Hands the steps and playedAt_ back to the main thread, so nothing may touch them after
        // this.
        probe.armed_.store(false, std::memory_order_release);
    }
    return 0;
}

__attribute__((no_sanitize("thread"))) int JackNoteProbe::hearProcess(jack_nframes_t frames,
                                                                      void* self) {
    auto& probe = *static_cast<JackNoteProbe*>(self);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(probe.audioIn_, frames));
    const auto cycleStart = static_cast<int64_t>(jack_last_frame_time(probe.in_));
    std::size_t count = probe.onsetCount_.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < frames; ++i) {
        // The run of zeros carries over from cycle to cycle. It starts at kQuietFrames, so the
        // very first sound counts as an onset.
        if (in[i] == 0.0f) {
            ++probe.quiet_;
            continue;
        }
        // A nonzero sample after 255 zeros continues the old sound, after 256 it begins a new one.
        // Once the array is full, further onsets are dropped.
        if (probe.quiet_ >= kQuietFrames && count < kOnsetCapacity) {
            probe.onsets_[count++] = cycleStart + i;
        }
        probe.quiet_ = 0;
    }
    probe.onsetCount_.store(count, std::memory_order_release);
    return 0;
}
