#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

class RtMidiOut;

namespace platform {

// The instrument's MIDI output port "justkeys", which synthesizers connect to: on JACK MIDI when
// a JACK server answers (as "justkeys-midi-out:justkeys"), otherwise on the ALSA sequencer. It
// can also connect itself to one existing destination port. It sends whole messages, each as
// it is given (a System Exclusive message from F0 to F7 in one piece). Main thread only.
class MidiOutput {
  public:
    MidiOutput();
    ~MidiOutput();
    MidiOutput(const MidiOutput&) = delete;
    MidiOutput& operator=(const MidiOutput&) = delete;

    // False, with one log line, when the port cannot be opened.
    bool open();
    bool isOpen() const { return out_ != nullptr; }
    // "JACK" or "ALSA" once open, "" before.
    const std::string& apiName() const { return apiName_; }

    // The existing ports ours can play into, by the names connectTo() takes.
    std::vector<std::string> destinationPorts();
    // Connects one destination port, replacing the one connected before. Under JACK this
    // re-creates our port, so connections that others made to it are dropped.
    bool connectTo(const std::string& portName);
    void disconnect();
    const std::string& connectedPort() const { return connectedPort_; }

    // Sends one complete message. False, with one log line, when it cannot be sent or the port
    // is not open; an empty message is sent as nothing.
    bool send(std::span<const uint8_t> message);

  private:
    struct Callbacks;

    bool reopenVirtualPort();
    bool failed(const std::string& what);

    const std::thread::id ownerThread_;
    std::string apiName_;
    std::string connectedPort_;
    bool destinationOpen_ = false;
    std::string lastError_;
    std::unique_ptr<RtMidiOut> out_;
};

}  // namespace platform
