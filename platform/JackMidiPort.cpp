#include "platform/JackMidiPort.h"

#include <jack/midiport.h>

#include "platform/JackServer.h"
#include "platform/Threads.h"

namespace platform {

// The shutdown callback sets it from a context that must be async-signal-safe.
static_assert(std::atomic<bool>::is_always_lock_free);

JackMidiPort::~JackMidiPort() {
    if (client_ == nullptr || gone()) {
        // libjack keeps a lost server's client in its own table; closing it would call into it.
        return;
    }
    // Deactivated first: the process and notification threads are stopped before the port goes.
    jack_deactivate(client_);
    jack_client_close(client_);
}

bool JackMidiPort::open(const std::string& clientName, const std::string& portName,
                        MessageHandler handler, std::string& error) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    jack_client_t* client = jackServer::openQuietly(clientName.c_str());
    if (client == nullptr) {
        error = "no JACK server answers";
        return false;
    }
    jack_port_t* port =
        jack_port_register(client, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (port == nullptr) {
        jack_client_close(client);
        error = "the JACK port could not be made";
        return false;
    }
    handler_ = std::move(handler);
    // Set before activation: the process callback may run as soon as jack_activate starts it.
    port_ = port;
    jack_set_process_callback(client, &JackMidiPort::process, this);
    jack_on_shutdown(client, &JackMidiPort::onShutdown, this);
    if (jack_activate(client) != 0) {
        jack_client_close(client);
        port_ = nullptr;
        error = "the JACK client could not be activated";
        return false;
    }
    client_ = client;
    return true;
}

// Audio thread (JACK's process thread).
int JackMidiPort::process(jack_nframes_t frames, void* self) noexcept {
    auto& port = *static_cast<JackMidiPort*>(self);
    void* buffer = jack_port_get_buffer(port.port_, frames);
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, buffer, i) == 0 && port.handler_) {
            port.handler_(event.buffer, event.size);
        }
    }
    return 0;
}

// On libjack's notification thread, which requires it to be async-signal-safe: it only sets
// the flag (a lock-free atomic), and the owner logs the loss from the main thread.
void JackMidiPort::onShutdown(void* self) noexcept {
    static_cast<JackMidiPort*>(self)->gone_.store(true, std::memory_order_release);
}

}  // namespace platform
