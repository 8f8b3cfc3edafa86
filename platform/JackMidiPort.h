#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// A JACK client with one MIDI input port, on libjack itself. RtMidi's JACK input unregisters its
// port while its client is still active, which races libjack's notification thread as the graph
// changes (a crash now and then, on closing or on connecting a source); this client is
// deactivated before it is closed, keeps its port as sources connect to it, and is let go
// without a call into it once its server went away.
// Main thread, every member but gone(); the handler runs on JACK's process thread.
class JackMidiPort {
  public:
    // One channel or system message as it came: `size` bytes at `bytes`.
    using MessageHandler = std::function<void(const uint8_t* bytes, std::size_t size)>;

    JackMidiPort() = default;
    ~JackMidiPort();
    JackMidiPort(const JackMidiPort&) = delete;
    JackMidiPort& operator=(const JackMidiPort&) = delete;

    // Opens client `clientName` with input port `portName` and activates it; false, with the
    // reason in `error`, when no server answers or the port cannot be made. The handler must
    // return quickly and allocate nothing.
    bool open(const std::string& clientName, const std::string& portName, MessageHandler handler,
              std::string& error);
    // True once the server went away; the client is then never called into again. Nothing is
    // logged as it goes (libjack's shutdown callback may only set a flag): the owner tells it
    // when it notices. Any thread.
    bool gone() const { return gone_.load(std::memory_order_acquire); }

    // The client while it is open and its server has not gone away, else null; sources are
    // listed and connected through it (jackServer).
    jack_client_t* client() const { return gone() ? nullptr : client_; }
    // Our port's full name, or empty before open.
    std::string portName() const { return port_ != nullptr ? jack_port_name(port_) : ""; }

  private:
    static int process(jack_nframes_t frames, void* self) noexcept;
    static void onShutdown(void* self) noexcept;

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    MessageHandler handler_;
    std::atomic<bool> gone_{false};
};

}  // namespace platform
