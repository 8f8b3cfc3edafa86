#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/OutgoingMidi.h"

class RtMidiOut;

namespace platform {

namespace jackServer {
struct OutputMidiOut;
}

// The instrument's MIDI output port "justkeys", which synthesizers connect to. While the audio
// output is on JACK it is the output's own MIDI output port ("justkeys:midi_out"), written in
// the output's cycle at the frame 0 after the message was sent; otherwise a port of RtMidi's: on
// JACK MIDI when a JACK server answers (as "justkeys-midi-out:justkeys"), else on the ALSA
// sequencer. It can also connect itself to one existing destination port. It sends whole
// messages, each as it is given (a System Exclusive message from F0 to F7 in one piece).
// Main thread, every member (asserted in debug builds).
class MidiOutput {
  public:
    // The longest message send() takes on the output's port; RtMidi's take any.
    static constexpr std::size_t kLongestMessage = OutgoingMidi::kLongestMessage;

    MidiOutput();
    ~MidiOutput();
    MidiOutput(const MidiOutput&) = delete;
    MidiOutput& operator=(const MidiOutput&) = delete;

    // False, with one log line, when the port cannot be opened.
    bool open();
    // False also once the JACK server of the output's port went away (see followOutput()).
    bool isOpen() const;
    // "JACK" or "ALSA" once open, "" before.
    const std::string& apiName() const { return apiName_; }
    // The port's full name as other clients see it: "justkeys:midi_out" on the output's port,
    // "justkeys-midi-out:justkeys" on RtMidi's JACK, "justkeys" on the ALSA sequencer; "" when
    // not open.
    std::string portName() const;

    // The existing ports ours can play into, by the names connectTo() takes.
    std::vector<std::string> destinationPorts();
    // Connects one destination port, replacing the one connected before. On the output's port
    // connections that others made stay; under RtMidi's JACK this re-creates our port, so
    // they are dropped.
    bool connectTo(const std::string& portName);
    void disconnect();
    const std::string& connectedPort() const { return connectedPort_; }

    // Follows the audio output's JACK client: takes its MIDI output port once there is one (in
    // place of RtMidi's), lets it go once its server went away and takes the next client's, or
    // goes back to RtMidi's once the output left JACK with the server running; the destination
    // connected is connected again (logged as open() and connectTo() log). True when the port
    // changed.
    bool followOutput();

    // Sends one complete message. False, with one log line, when it cannot be sent, is longer
    // than kLongestMessage on the output's port, or the port is not open (none once its
    // server went away: followOutput() tells); an empty message is sent as nothing. On the
    // output's port a full queue refuses it: one line for a run of them, and one with their
    // count once there is room again.
    bool send(std::span<const uint8_t> message);
    // A control message for the audio output's callback, which sends MIDI of its own on the
    // output's port (what its notes need to know): in its place among the messages sent, and
    // delivered as they are. On RtMidi's port there is no callback: true, and nothing is sent.
    bool sendControl(std::span<const uint8_t> message);
    // Whether a message sent now finds room: false while the output's queue is full or the
    // port is not open.
    bool hasRoom() const;
    // Waits until every message sent on the output's port has been read by the ports it plays
    // into, at most `limit` (RtMidi's port sends at once), so that a destination let go or a
    // port closed right after loses none of them. False, with one log line, when the time ran
    // out: the server stalls.
    bool deliver(std::chrono::milliseconds limit);

  private:
    struct Callbacks;

    bool openRtMidi();
    void takeOutputPort(const jackServer::OutputMidiOut& midiOut);
    const jackServer::OutputMidiOut* outputPort() const;
    bool connectOnOutput(const jackServer::OutputMidiOut& midiOut, const std::string& portName);
    bool sendOnOutput(const jackServer::OutputMidiOut& midiOut, std::span<const uint8_t> message,
                      bool control = false);
    bool reopenVirtualPort();
    bool failed(const std::string& what);

    const std::thread::id ownerThread_;
    std::string apiName_;
    std::string connectedPort_;
    bool destinationOpen_ = false;
    std::string lastError_;
    std::unique_ptr<RtMidiOut> out_;  // RtMidi's port, when not on the output's
    uint64_t outputGeneration_ = 0;   // the output's port in use (jackServer's count), or 0
    bool lostOnJack_ = false;         // the output's port went away with its server
    uint64_t refused_ = 0;            // messages the full queue refused since it had room
};

}  // namespace platform
