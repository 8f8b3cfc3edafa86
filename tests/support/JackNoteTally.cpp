/*
 * Keeps a running balance of note-ons against note-offs for each channel and note, so that a
 * caller can ask which notes were left sounding. process() updates the atomic counters in on_ from
 * the JACK thread, and left() reads them without stopping it.
 */
#include "tests/support/JackNoteTally.h"

#include <jack/midiport.h>

JackNoteTally::~JackNoteTally() {
    if (client_ != nullptr) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

bool JackNoteTally::open(const std::string& clientName) {
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
    if (client_ == nullptr) {
        return false;
    }
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // Both callbacks are in place before activation. After a failure here the client stays open
    // until the destructor closes it.
    return in_ != nullptr && jack_set_process_callback(client_, process, this) == 0 &&
           jack_set_xrun_callback(client_, xrun, this) == 0 && jack_activate(client_) == 0;
}

std::string JackNoteTally::port() const {
    return in_ != nullptr ? jack_port_name(in_) : "";
}

std::vector<JackNoteTally::Left> JackNoteTally::left() const {
    std::vector<Left> notes;
    for (int channel = 0; channel < 16; ++channel) {
        for (int note = 0; note < 128; ++note) {
            const auto& slot = on_[static_cast<std::size_t>(channel)];
            // Each counter is loaded on its own, so the list is a consistent picture only while no
            // notes are arriving.
            const int32_t count =
                slot[static_cast<std::size_t>(note)].load(std::memory_order_acquire);
            // Negative counts are listed too: they mean more note-offs than note-ons.
            if (count != 0) {
                notes.push_back({channel, note, count});
            }
        }
    }
    return notes;
}

// JACK orders the clients of a cycle through semaphores in its shared memory, which
// ThreadSanitizer cannot see: it would take the port buffer written by the other client for a
// race.
__attribute__((no_sanitize("thread"))) int JackNoteTally::process(jack_nframes_t frames,
                                                                  void* self) noexcept {
    auto& tally = *static_cast<JackNoteTally*>(self);
    void* const buffer = jack_port_get_buffer(tally.in_, frames);
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        // The three-byte check also guarantees that the data bytes read below exist.
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size != 3) {
            continue;
        }
        const uint8_t kind = event.buffer[0] & 0xF0;
        // For a status byte of 0x93, kind is 0x90 and the channel index is 3.
        auto& channel = tally.on_[event.buffer[0] & 0x0F];
        // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the next branch.
        if (kind == 0x90 && event.buffer[2] != 0) {
            channel[event.buffer[1] & 0x7F].fetch_add(1, std::memory_order_release);
            tally.noteOns_.fetch_add(1, std::memory_order_release);
        } else if (kind == 0x80 || kind == 0x90) {
            channel[event.buffer[1] & 0x7F].fetch_sub(1, std::memory_order_release);
            tally.noteOffs_.fetch_add(1, std::memory_order_release);
        } else if (kind == 0xB0 && event.buffer[1] == 123) {
            // Controller 123, all notes off, clears this channel only. A note-off that still
            // follows takes its note to -1.
            for (auto& note : channel) {
                note.store(0, std::memory_order_release);
            }
            tally.allNotesOffs_.fetch_add(1, std::memory_order_release);
        }
    }
    // Counted after the cycle's events, empty cycles included: a reader that acquires the new
    // value also sees those notes.
    tally.cycles_.fetch_add(1, std::memory_order_release);
    return 0;
}

int JackNoteTally::xrun(void* self) noexcept {
    static_cast<JackNoteTally*>(self)->xruns_.fetch_add(1, std::memory_order_release);
    return 0;
}
