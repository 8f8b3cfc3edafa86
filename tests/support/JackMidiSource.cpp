#include "tests/support/JackMidiSource.h"

#include <jack/midiport.h>

#include <algorithm>
#include <chrono>
#include <thread>

JackMidiSource::~JackMidiSource() {
    close();
}

bool JackMidiSource::open(const std::string& clientName) {
    close();
    jack_status_t status{};
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) {
        return false;
    }
    out_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (out_ == nullptr || jack_set_process_callback(client_, process, this) != 0 ||
        jack_set_xrun_callback(client_, xrun, this) != 0 || jack_activate(client_) != 0) {
        close();
        return false;
    }
    return true;
}

// A connection JACK has made is in the graph of a later cycle, not always the next one: what
// the port played before would reach no one.
bool JackMidiSource::connectTo(const std::string& port) {
    if (client_ == nullptr) {
        return false;
    }
    const int before = jack_port_connected(out_);
    if (jack_connect(client_, jack_port_name(out_), port.c_str()) != 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (connectedInCycle_.load(std::memory_order_acquire) <= before) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void JackMidiSource::close() {
    if (client_ != nullptr) {
        // Returns once the process thread has stopped.
        jack_client_close(client_);
        client_ = nullptr;
        out_ = nullptr;
    }
}

bool JackMidiSource::send(const Message& message) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (message.empty() || message.size() > Event{}.bytes.size() ||
        head - tail_.load(std::memory_order_acquire) >= kQueueEvents) {
        return false;
    }
    Event& event = queue_[head % kQueueEvents];
    event.size = message.size();
    std::copy(message.begin(), message.end(), event.bytes.begin());
    head_.store(head + 1, std::memory_order_release);
    return true;
}

void JackMidiSource::flood(const Message& message, std::size_t perCycle) {
    std::uint32_t packed = static_cast<std::uint32_t>(std::min<std::size_t>(message.size(), 3));
    for (std::size_t i = 0; i < message.size() && i < 3; ++i) {
        packed |= static_cast<std::uint32_t>(message[i]) << (8 * (i + 1));
    }
    floodMessage_.store(packed, std::memory_order_relaxed);
    floodPerCycle_.store(perCycle, std::memory_order_release);
}

int JackMidiSource::xrun(void* self) {
    static_cast<JackMidiSource*>(self)->xruns_.fetch_add(1, std::memory_order_release);
    return 0;
}

__attribute__((noinline)) std::size_t JackMidiSource::queuedEnd() const {
    return head_.load(std::memory_order_acquire);
}

__attribute__((noinline)) void JackMidiSource::played(std::size_t tail) {
    tail_.store(tail, std::memory_order_release);
}

// JACK orders the clients of a cycle through semaphores in its shared memory, which
// ThreadSanitizer cannot see: it would take the port buffer read by the other client for a race.
__attribute__((no_sanitize("thread"))) int JackMidiSource::process(jack_nframes_t frames,
                                                                   void* self) {
    auto& source = *static_cast<JackMidiSource*>(self);
    source.connectedInCycle_.store(jack_port_connected(source.out_), std::memory_order_release);
    void* buffer = jack_port_get_buffer(source.out_, frames);
    jack_midi_clear_buffer(buffer);
    std::size_t tail = source.tail_.load(std::memory_order_relaxed);
    const std::size_t head = source.queuedEnd();
    for (; tail != head; ++tail) {
        const Event& event = source.queue_[tail % kQueueEvents];
        jack_midi_data_t* data = jack_midi_event_reserve(buffer, 0, event.size);
        if (data == nullptr) {
            break;  // the cycle's buffer is full: the rest go in the next cycle
        }
        // Byte by byte: a copy through memmove would be seen by ThreadSanitizer after all.
        for (std::size_t i = 0; i < event.size; ++i) {
            data[i] = event.bytes[i];
        }
    }
    source.played(tail);
    const std::size_t perCycle = source.floodPerCycle_.load(std::memory_order_acquire);
    const std::uint32_t packed = source.floodMessage_.load(std::memory_order_relaxed);
    const std::size_t size = packed & 0xFFU;
    std::size_t played = 0;
    for (; size != 0 && played < perCycle; ++played) {
        jack_midi_data_t* data = jack_midi_event_reserve(buffer, 0, size);
        if (data == nullptr) {
            break;
        }
        for (std::size_t i = 0; i < size; ++i) {
            data[i] = static_cast<jack_midi_data_t>(packed >> (8 * (i + 1)));
        }
    }
    source.flooded_.fetch_add(played, std::memory_order_release);
    return 0;
}
