/*
 * Collects incoming MIDI events from a JACK process callback and hands them to the test thread
 * through a queue of fixed-size slots. process() copies each event out of the port buffer, and
 * waitFor() drains the queue into received_, which grows over the life of the object.
 */
#include "tests/support/JackMidiSink.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <thread>

JackMidiSink::~JackMidiSink() {
    if (client_ != nullptr) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

bool JackMidiSink::open(const std::string& clientName) {
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
    if (client_ == nullptr) {
        return false;
    }
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // Set before activation, since cycles may begin as soon as the client is active.
    jack_set_process_callback(client_, process, this);
    return in_ != nullptr && jack_activate(client_) == 0;
}

std::string JackMidiSink::port() const {
    return in_ != nullptr ? jack_port_name(in_) : "";
}

std::vector<JackMidiSink::Event> JackMidiSink::waitFor(std::size_t count, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Slot slot;
    while (true) {
        while (queue_->pop(slot)) {
            received_.push_back(
                {std::vector<uint8_t>(slot.bytes.begin(), slot.bytes.begin() + slot.size),
                 slot.frame, slot.cycleStart});
        }
        // The count covers earlier calls too: after two events have been returned, waitFor(3)
        // needs just one more. On a timeout the shorter list is returned.
        if (received_.size() >= count || std::chrono::steady_clock::now() > deadline) {
            return received_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int JackMidiSink::process(jack_nframes_t frames, void* self) noexcept {
    auto& sink = *static_cast<JackMidiSink*>(self);
    void* const buffer = jack_port_get_buffer(sink.in_, frames);
    const uint32_t count = jack_midi_get_event_count(buffer);
    const jack_nframes_t cycleStart = jack_last_frame_time(sink.client_);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, buffer, i) != 0) {
            continue;
        }
        Slot slot;
        // Longer events are cut to the slot: one of 300 bytes keeps its first 256.
        slot.size = static_cast<uint32_t>(std::min(event.size, slot.bytes.size()));
        slot.frame = event.time;
        slot.cycleStart = cycleStart;
        std::copy_n(event.buffer, slot.size, slot.bytes.begin());
        sink.queue_->push(slot);
    }
    return 0;
}
